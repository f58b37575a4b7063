#!/usr/bin/env python3
"""Draws the client's bitmap images (the program icon, the exit menu icon, the dialog shadow, the search field's
clear button, the upgrade picture, the robot badge, the empty search picture, the default head, the file helper's
avatar and the whiteboard's cursors) into this folder. Run it again after changing a drawing; the results are kept
in the repository."""

import math
import struct
import zlib

SUPERSAMPLE = 4


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) with coordinates in [0, size); averaged over a supersampling grid."""
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = shade(x + (sx + 0.5) / SUPERSAMPLE, y + (sy + 0.5) / SUPERSAMPLE)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] / n
            if alpha > 0:
                row.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha * 255)),))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def png(pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    """An icon file of 32-bit device-independent bitmaps (bottom-up BGRA rows with an all-clear AND mask)."""
    entries = b""
    data = b""
    offset = 6 + 16 * len(images)
    for pixels in images:
        size = len(pixels)
        xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
        mask_row = ((size + 31) // 32) * 4
        mask = b"\x00" * (mask_row * size)
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        image = header + xor + mask
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        data += image
        offset += len(image)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + data


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def app_icon(size):
    s = size / 64.0

    def shade(x, y):
        u, v = x / s, y / s
        if not rounded_rect(u, v, 2, 2, 62, 62, 14):
            return (0, 0, 0, 0)
        # A white speech bubble on the blue tile.
        bubble = rounded_rect(u, v, 14, 16, 50, 42, 10)
        tail = 20 <= u <= 30 and 40 <= v <= 50 and (u - 20) <= (50 - v)
        if bubble or tail:
            return (255, 255, 255, 1)
        return (0x3D, 0x7E, 0xFF, 1)

    return render(size, shade)


def exit_icon():
    def shade(x, y):
        dx, dy = x - 8, y - 8.5
        r = math.hypot(dx, dy)
        angle = math.degrees(math.atan2(dx, -dy))
        ring = 4.8 <= r <= 6.4 and abs(angle) >= 40
        bar = abs(dx) <= 0.8 and 1.5 <= y <= 8.5
        return (0x66, 0x66, 0x66, 1) if ring or bar else (0, 0, 0, 0)

    return render(16, shade)


def shadow():
    # A white body with a soft grey edge; a BorderImage stretches its middle and keeps the 12-pixel borders.
    size = 32

    def shade(x, y):
        if rounded_rect(x, y, 10, 10, size - 10, size - 10, 4):
            return (255, 255, 255, 1)
        distance = max(10 - min(x, y, size - x, size - y), 0)
        return (0x80, 0x80, 0x80, max(0.0, 0.35 * (1 - distance / 10.0)) ** 1.5)

    return render(size, shade)


def clear_find_icon():
    # A grey disc with a white cross: the clear button at the end of a search field.
    def shade(x, y):
        dx, dy = x - 8, y - 8
        if math.hypot(dx, dy) > 7:
            return (0, 0, 0, 0)
        on_cross = abs(abs(dx) - abs(dy)) <= 1.1 and max(abs(dx), abs(dy)) <= 3.6
        return (255, 255, 255, 1) if on_cross else (0xC4, 0xC8, 0xD0, 1)

    return render(16, shade)


def upgrade_icon():
    # A blue disc with a white arrow pointing up: the picture of the download panel.
    size = 64

    def shade(x, y):
        dx, dy = x - 32, y - 32
        if math.hypot(dx, dy) > 30:
            return (0, 0, 0, 0)
        shaft = abs(dx) <= 4 and 26 <= y <= 46
        head = 14 <= y <= 28 and abs(dx) <= (y - 14) * 0.9
        return (255, 255, 255, 1) if shaft or head else (0x3D, 0x7E, 0xFF, 1)

    return render(size, shade)


def head_picture(size):
    """A neutral head and shoulders on a light blue disc."""
    c = size / 2.0

    def shade(x, y):
        if (x - c) ** 2 + (y - c) ** 2 > c * c:
            return (0, 0, 0, 0)
        head = (x - c) ** 2 + (y - size * 0.40) ** 2 <= (size * 0.17) ** 2
        body = (x - c) ** 2 / (size * 0.30) ** 2 + (y - size * 0.88) ** 2 / (size * 0.28) ** 2 <= 1
        if head or body:
            return (255, 255, 255, 1.0)
        return (168, 196, 236, 1.0)

    return render(size, shade)


def file_helper_icon(size):
    """A folder on a green disc."""
    c = size / 2.0

    def shade(x, y):
        if (x - c) ** 2 + (y - c) ** 2 > c * c:
            return (0, 0, 0, 0)
        u, v = x / size, y / size
        tab = 0.25 <= u <= 0.48 and 0.30 <= v <= 0.38
        folder = 0.25 <= u <= 0.75 and 0.36 <= v <= 0.70
        if tab or folder:
            return (255, 255, 255, 1.0)
        return (46, 170, 110, 1.0)

    return render(size, shade)


def official_badge():
    # A blue tile with a white tick: the mark beside a robot's name.
    def shade(x, y):
        if not rounded_rect(x, y, 0.5, 0.5, 15.5, 15.5, 3):
            return (0, 0, 0, 0)
        on_short = abs((y - 8.5) - (x - 4.5)) <= 1.0 and 4 <= x <= 7.5
        on_long = abs((y - 11.5) + (x - 7.5)) <= 1.0 and 7 <= x <= 12.5
        return (255, 255, 255, 1) if on_short or on_long else (0x3D, 0x7E, 0xFF, 1)

    return render(16, shade)


def search_empty():
    # A light grey magnifier on nothing: the new-contact search found nobody.
    def shade(x, y):
        dx, dy = x - 40, y - 40
        r = math.hypot(dx, dy)
        ring = 22 <= r <= 28
        handle = abs((x - y)) <= 5 and 58 <= x <= 84 and 58 <= y <= 84
        return (0xD2, 0xDB, 0xE7, 1) if ring or handle else (0, 0, 0, 0)

    return render(96, shade)


def eraser_cursor(size):
    """A square eraser outline, dark with a light rim, for the whiteboard's eraser cursors."""

    def shade(x, y):
        inner = 3 <= x < size - 3 and 3 <= y < size - 3
        rim = 1 <= x < size - 1 and 1 <= y < size - 1
        if inner:
            return (255, 255, 255, 0.35)
        if rim:
            return (40, 40, 40, 1.0)
        return (255, 255, 255, 1.0)

    return render(size, shade)


def hand_cursor():
    """A pointing hand: a finger above a palm."""
    size = 32

    def shade(x, y):
        finger = 12 <= x < 18 and 2 <= y < 18
        palm = 8 <= x < 26 and 14 <= y < 30
        if finger or palm:
            edge = not (13 <= x < 17 and 3 <= y < 29) and not (9 <= x < 25 and 15 <= y < 29)
            return (40, 40, 40, 1.0) if edge else (255, 255, 255, 1.0)
        return (0, 0, 0, 0)

    return render(size, shade)


if __name__ == "__main__":
    with open("app_icon.png", "wb") as f:
        f.write(png(app_icon(64)))
    with open("app_icon.ico", "wb") as f:
        f.write(ico([app_icon(16), app_icon(32), app_icon(48)]))
    with open("menu/ico_exit.png", "wb") as f:
        f.write(png(exit_icon()))
    with open("splash/bg_shadow.png", "wb") as f:
        f.write(png(shadow()))
    with open("ico_clear_find.png", "wb") as f:
        f.write(png(clear_find_icon()))
    with open("ico_upgrade.png", "wb") as f:
        f.write(png(upgrade_icon()))
    with open("icon_official.png", "wb") as f:
        f.write(png(official_badge()))
    with open("ico_searchNewContact_Empty.png", "wb") as f:
        f.write(png(search_empty()))
    with open("img_head.png", "wb") as f:
        f.write(png(head_picture(279)))
    with open("ico_file_helper.png", "wb") as f:
        f.write(png(file_helper_icon(64)))
    with open("sdthcr_mouse_smalleraser.png", "wb") as f:
        f.write(png(eraser_cursor(20)))
    with open("sdthcr_mouse_bigeraser.png", "wb") as f:
        f.write(png(eraser_cursor(40)))
    with open("thcr_mouse_hand.png", "wb") as f:
        f.write(png(hand_cursor()))
