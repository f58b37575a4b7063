#!/usr/bin/env python3
"""Draws the chat page's pictures into this folder with the shapes of make_bitmaps.py: the picker's backgrounds
and tab pictures, the tool bar, selection bar, list and drawer icons (SVG). The 100 built-in emoji, the 16 GIF
still pictures and the 16 animated GIFs are drawn from the colour emoji font by draw_emoji_pictures.cpp. Run it
from this folder after changing a drawing; the results are kept in the repository."""

import math
import os

import make_bitmaps
from make_bitmaps import png, render, rounded_rect


def flat(size, colour, border=None):
    def shade(x, y):
        if border and (x < 1 or y < 1 or x > size - 1 or y > size - 1):
            return border
        return colour
    return render(size, shade)


def tab_custom(size):
    """A star in a rounded square: the custom stickers' tab."""
    def shade(x, y):
        u, v = x / size, y / size
        if not rounded_rect(u, v, 0.08, 0.08, 0.92, 0.92, 0.18):
            return (0, 0, 0, 0)
        a = math.atan2(v - 0.5, u - 0.5)
        rr = math.hypot(u - 0.5, v - 0.5)
        star = 0.17 + 0.12 * (0.5 + 0.5 * math.cos(5 * a))
        if rr < star:
            return (255, 255, 255, 1)
        return (255, 170, 40, 1)
    return render(size, shade)


def tab_gif(size):
    """The letters of a GIF badge drawn as three bars in a rounded square: the GIF tab."""
    def shade(x, y):
        u, v = x / size, y / size
        if not rounded_rect(u, v, 0.06, 0.2, 0.94, 0.8, 0.12):
            return (0, 0, 0, 0)
        for left in (0.18, 0.44, 0.62):
            if left <= u <= left + 0.08 and 0.32 <= v <= 0.68:
                return (255, 255, 255, 1)
        if 0.62 <= u <= 0.82 and (0.32 <= v <= 0.38 or 0.47 <= v <= 0.53):
            return (255, 255, 255, 1)
        if 0.18 <= u <= 0.36 and (0.32 <= v <= 0.38 or 0.62 <= v <= 0.68):
            return (255, 255, 255, 1)
        return (61, 126, 255, 1)
    return render(size, shade)


def sticker_default(size):
    def shade(x, y):
        u, v = x / size, y / size
        if not rounded_rect(u, v, 0.05, 0.05, 0.95, 0.95, 0.12):
            return (0, 0, 0, 0)
        if abs(math.hypot(u - 0.5, v - 0.5) - 0.22) < 0.03:
            return (190, 196, 204, 1)
        return (236, 239, 243, 1)
    return render(size, shade)


def shadow_round(size, radius):
    def shade(x, y):
        inner = rounded_rect(x, y, 10, 10, size - 10, size - 10, radius)
        if inner:
            return (255, 255, 255, 1)
        cx = min(max(x, 10 + radius), size - 10 - radius)
        cy = min(max(y, 10 + radius), size - 10 - radius)
        d = math.hypot(x - cx, y - cy) - radius
        return (0, 0, 0, max(0.0, 0.25 * (1 - d / 10)))
    return render(size, shade)


# --- icons --------------------------------------------------------------------------------------------------

GREY = "#7B8794"
BLUE = "#3D7EFF"
RED = "#F25643"


def svg(body, size=24):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 24 24">\n%s\n</svg>\n'
            % (size, size, body))


def stroke(d, colour):
    return ('<path d="%s" stroke="%s" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" '
            'fill="none"/>' % (d, colour))


GLYPHS = {
    "emoji": lambda c: '<circle cx="12" cy="12" r="9" stroke="%s" stroke-width="1.6" fill="none"/>' % c
    + '<circle cx="9" cy="10" r="1.2" fill="%s"/><circle cx="15" cy="10" r="1.2" fill="%s"/>' % (c, c)
    + stroke("M8 14.5 Q12 18 16 14.5", c),
    "image": lambda c: stroke("M4 5 H20 V19 H4 Z M4 16 L9 11 L13 15 L16 12 L20 16", c)
    + '<circle cx="15.5" cy="8.5" r="1.5" fill="%s"/>' % c,
    "clip": lambda c: stroke("M7 3 V17 H21 M3 7 H17 V21", c),
    "open": lambda c: stroke("M6 9 L12 15 L18 9", c),
    "file": lambda c: stroke("M6 3 H14 L19 8 V21 H6 Z M14 3 V8 H19", c),
    "card": lambda c: stroke("M3 5 H21 V19 H3 Z M13 10 H18 M13 14 H17", c)
    + '<circle cx="8" cy="10.5" r="2" stroke="%s" stroke-width="1.6" fill="none"/>' % c
    + stroke("M5 16 Q8 12.5 11 16", c),
    "history": lambda c: '<circle cx="12" cy="12" r="9" stroke="%s" stroke-width="1.6" fill="none"/>' % c
    + stroke("M12 7 V12 L15.5 14", c),
    "clear": lambda c: stroke("M5 7 H19 M9 7 V4 H15 V7 M7 7 L8 20 H16 L17 7 M10.5 11 V16 M13.5 11 V16", c),
    "delete": lambda c: stroke("M5 7 H19 M9 7 V4 H15 V7 M7 7 L8 20 H16 L17 7", c),
    "exit": lambda c: stroke("M6 6 L18 18 M18 6 L6 18", c),
    "calendar": lambda c: stroke("M4 6 H20 V20 H4 Z M4 10 H20 M8 3 V7 M16 3 V7", c),
    "left": lambda c: '<path d="M15 6 L8 12 L15 18 Z" fill="%s"/>' % c,
    "right": lambda c: '<path d="M9 6 L16 12 L9 18 Z" fill="%s"/>' % c,
    "down": lambda c: stroke("M6 9 L12 15 L18 9", c),
    "up": lambda c: stroke("M6 15 L12 9 L18 15", c),
    "add": lambda c: '<circle cx="12" cy="12" r="9" stroke="%s" stroke-width="1.6" fill="none" '
    'stroke-dasharray="3 2"/>' % c + stroke("M12 8 V16 M8 12 H16", c),
    "tick_on": lambda c: '<circle cx="12" cy="12" r="9" fill="%s"/>' % BLUE + stroke("M8 12 L11 15 L16 9", "#FFFFFF"),
    "tick_off": lambda c: '<circle cx="12" cy="12" r="8.5" stroke="#C5CBD3" stroke-width="1.4" fill="#FFFFFF"/>',
    "radio_off": lambda c: '<circle cx="12" cy="12" r="8.5" stroke="#C5CBD3" stroke-width="1.4" fill="none"/>',
    "remove": lambda c: '<circle cx="12" cy="12" r="8" fill="%s"/>' % c + stroke("M9 9 L15 15 M15 9 L9 15", "#FFFFFF"),
    "namecard": lambda c: '<rect x="2" y="4" width="20" height="16" rx="2" fill="#EAF1FF"/>'
    + stroke("M13 10 H18 M13 14 H17", BLUE)
    + '<circle cx="8" cy="10" r="2.2" fill="%s"/>' % BLUE + '<path d="M4.5 16.5 Q8 12 11.5 16.5 Z" fill="%s"/>' % BLUE,
    "empty_history": lambda c: '<rect x="3" y="5" width="18" height="14" rx="2" fill="#EEF1F5"/>'
    + stroke("M7 10 H17 M7 14 H13", "#B8C0CC"),
    "empty_notice": lambda c: '<path d="M4 9 L14 5 V19 L4 15 Z" fill="#EEF1F5" stroke="#B8C0CC" stroke-width="1.2"/>'
    + stroke("M17 9 Q19 12 17 15", "#B8C0CC"),
}

ICONS = [
    ("ico_chat_emoji.svg", "emoji", GREY), ("toolbar/emoj_sed.svg", "emoji", BLUE),
    ("ico_chat_image.svg", "image", GREY), ("toolbar/image_sed.svg", "image", BLUE),
    ("toolbar/clip.svg", "clip", GREY), ("toolbar/clip_sed.svg", "clip", BLUE),
    ("icon_open.svg", "open", GREY), ("icon_open_sed.svg", "open", BLUE),
    ("ico_chat_file.svg", "file", GREY), ("toolbar/file_sed.svg", "file", BLUE),
    ("ico_chat_contactcard.svg", "card", GREY), ("toolbar/card_sed.svg", "card", BLUE),
    ("ico_chat_history.svg", "history", GREY), ("toolbar/recoding_sed.svg", "history", BLUE),
    ("ico_chat_screenclear.svg", "clear", GREY), ("toolbar/clear_sed.svg", "clear", BLUE),
    ("multip/icon_delete.svg", "delete", GREY), ("multip/icon_delete_1.svg", "delete", BLUE),
    ("multip/icon_delete_2.svg", "delete", "#C5CBD3"),
    ("multip/icon_exit.svg", "exit", GREY), ("multip/icon_exit_1.svg", "exit", BLUE),
    ("ico_list_nor.svg", "tick_off", GREY),
    ("ico_list_delete_nor.svg", "remove", "#C5CBD3"), ("ico_list_delete_hover.svg", "remove", RED),
    ("image_send_name_card.svg", "namecard", BLUE),
    ("ico_chat_history_empty.svg", "empty_history", GREY),
    ("icon_calendar.svg", "calendar", GREY), ("icon_calendar_sed.svg", "calendar", BLUE),
    ("ico_triangle_left.svg", "left", GREY), ("ico_triangle_right.svg", "right", GREY),
    ("ico_groupNoticePage_empty.svg", "empty_notice", GREY), ("ico_group_add.svg", "add", GREY),
    ("ico_arrow_down.svg", "down", GREY), ("ico_arrow_up.svg", "up", GREY),
]


def write(path, data):
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    make_bitmaps.SUPERSAMPLE = 2
    write("gif/emojibg.png", png(flat(16, (255, 255, 255, 1), (221, 226, 232, 1))))
    write("gif/titel.png", png(tab_gif(48)))
    write("gif/icon_custom expression2x.png", png(tab_custom(48)))
    write("gif/gif_default.png", png(sticker_default(64)))
    write("splash/bg_shadow_raidus_10.png", png(shadow_round(64, 10)))
    for path, glyph, colour in ICONS:
        write(path, svg(GLYPHS[glyph](colour)).encode())
