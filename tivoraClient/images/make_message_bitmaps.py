#!/usr/bin/env python3
"""Draws the bitmaps of the conversation pages (the group's default head, the message bubbles, the robot's text
background) with the drawing helpers of make_bitmaps.py. Run it in this folder after changing a drawing; the
results are kept in the repository."""

from make_bitmaps import png, render, rounded_rect


def group_head(size):
    """Three small heads on a light green disc."""
    c = size / 2.0

    def shade(x, y):
        if (x - c) ** 2 + (y - c) ** 2 > c * c:
            return (0, 0, 0, 0)
        u, v = x / size, y / size
        for hx, hy, r in ((0.50, 0.36, 0.12), (0.28, 0.50, 0.10), (0.72, 0.50, 0.10)):
            if (u - hx) ** 2 + (v - hy) ** 2 <= r * r:
                return (255, 255, 255, 1.0)
        if (u - 0.5) ** 2 / 0.30 ** 2 + (v - 0.86) ** 2 / 0.26 ** 2 <= 1:
            return (255, 255, 255, 1.0)
        return (134, 204, 160, 1.0)

    return render(size, shade)


def bubble(fill, border):
    """A 36 by 36 rounded bubble with a one-pixel rim, stretched by its middle."""
    size = 36

    def shade(x, y):
        if not rounded_rect(x, y, 0.5, 0.5, size - 0.5, size - 0.5, 8):
            return (0, 0, 0, 0)
        if rounded_rect(x, y, 1.5, 1.5, size - 1.5, size - 1.5, 7):
            return fill + (1.0,)
        return border + (1.0,)

    return render(size, shade)


if __name__ == "__main__":
    with open("ico_default_head_group.png", "wb") as f:
        f.write(png(group_head(64)))
    with open("splash/bg_char_self_border.png", "wb") as f:
        f.write(png(bubble((205, 226, 255), (176, 204, 245))))
    with open("splash/bg_char_friend_border.png", "wb") as f:
        f.write(png(bubble((255, 255, 255), (226, 230, 238))))
    with open("ico_robot_txt_bg.png", "wb") as f:
        f.write(png(bubble((240, 246, 255), (200, 216, 240))))
