#!/usr/bin/env python3
"""Writes the room windows' bitmaps into skin/ and their resource list rooms.qrc. Run from res/.

Numbers: the room window's buttons keep their resource numbers; the list icons use 9100-9399
(mod icons 9100+, status icons 9200+, ready icons 9300+), the kick button 9001-9003."""
from skin_svg import svg, write_skin

FONT = "DejaVu Sans, Verdana, Arial, sans-serif"
FACES = {
    "normal": ("#6b88aa", "#3e5676", "#2a3b52"),
    "hover": ("#86a3c4", "#52709a", "#2a3b52"),
    "pressed": ("#34495f", "#50698a", "#1c2939"),
}
GREEN = {
    "normal": ("#5aa862", "#2f6e37", "#1f4a25"),
    "hover": ("#74c27c", "#3f8a48", "#1f4a25"),
    "pressed": ("#2a5f31", "#3f7d46", "#173a1c"),
}


def face(w, h, colours, radius=4):
    top, bottom, edge = colours
    return (f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" '
            f'fill="url(#g)" stroke="{edge}"/>')


files = {}
W = 'stroke="#ffffff" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"'
GLYPHS = {
    "bold": f'<text x="12" y="17" font-family="{FONT}" font-size="14" font-weight="bold" '
    f'fill="#fff" text-anchor="middle">B</text>',
    "italic": f'<text x="12" y="17" font-family="{FONT}" font-size="14" font-style="italic" '
    f'fill="#fff" text-anchor="middle">I</text>',
    "object": f'<rect x="6" y="6" width="12" height="11" rx="1" {W}/><circle cx="10" cy="10" '
    f'r="1.4" fill="#fff"/>',
    "drivers": f'<circle cx="9" cy="8" r="3" {W}/><path d="M3.5 19 C3.5 14 14.5 14 14.5 19" {W}/>'
    f'<circle cx="16.5" cy="9" r="2.4" {W}/><path d="M15.5 14.3 C19 14 20.5 16 20.5 18.5" {W}/>',
    "kick": f'<circle cx="10" cy="8" r="3" {W}/><path d="M4.5 19 C4.5 14 15.5 14 15.5 19" {W}/>'
    f'<path d="M17 6 L21 10 M21 6 L17 10" stroke="#ffb0a8" stroke-width="2" '
    f'stroke-linecap="round"/>',
}
STATES = ("normal", "pressed", "hover")
for glyph, numbers in (("bold", (1140, 1138, 1139)), ("italic", (1146, 1145, 1144)),
                       ("object", (1149, 1147, 1148)), ("drivers", (1178, 1176, 1177)),
                       ("kick", (9001, 9002, 9003))):
    for number, state in zip(numbers, STATES):
        shift = ' transform="translate(0.6,0.6)"' if state == "pressed" else ""
        files[number] = svg(24, 23, face(24, 23, FACES[state]) +
                            f"<g{shift}>{GLYPHS[glyph]}</g>")
# The action button: the caption is drawn by the button over this face.
for numbers, colours in (((1161, 1159, 1160), GREEN), ((1168, 1150, 1151), FACES)):
    for number, state in zip(numbers, STATES):
        files[number] = svg(120, 23, face(120, 23, colours[state], radius=6))

# Mod icons: the first for mods without their own, then mods 1, 2, 4, 5, 6, 9, 10, 11, 12, 13.
MODS = [("?", "#7a8696"), ("GT", "#b0452c"), ("AL", "#a3262f"), ("M3", "#2a63b0"),
        ("ML", "#3d7fcf"), ("FT", "#8a4fb5"), ("95", "#5b7a2a"), ("BP", "#c27a1c"),
        ("XR", "#2f8f86"), ("F1", "#c8102e"), ("RS", "#4a4a4a")]
for i, (label, colour) in enumerate(MODS):
    files[9100 + i] = svg(16, 16, f'<rect x="0.5" y="0.5" width="15" height="15" rx="3" '
                          f'fill="{colour}" stroke="#1c2633"/><text x="8" y="11.6" '
                          f'font-family="{FONT}" font-size="7.5" font-weight="bold" fill="#fff" '
                          f'text-anchor="middle">{label}</text>')
# Status icons: "OPEN", "PASSWORDED", "SOLO", "SOLO CLOSED", "PRACTICE", "PRACTICE CLOSED",
# "RACING", "HOTLAP".
LOCK = ('<rect x="4.5" y="7.5" width="7" height="6" rx="1" fill="#fff"/>'
        '<path d="M6 7.5 V5.5 C6 3 10 3 10 5.5 V7.5" stroke="#fff" stroke-width="1.5" '
        'fill="none"/>')
STATUS = [("#3aa04a", ""), ("#d19a1c", LOCK), ("#3a78c8", '<circle cx="8" cy="8" r="2.5" '
          'fill="#fff"/>'), ("#6b7787", '<circle cx="8" cy="8" r="2.5" fill="#fff"/>'),
          ("#4fa3b5", '<path d="M5 8 H11" stroke="#fff" stroke-width="2"/>'),
          ("#6b7787", '<path d="M5 8 H11" stroke="#fff" stroke-width="2"/>'),
          ("#c8302e", '<path d="M6 4.5 L11.5 8 L6 11.5 Z" fill="#fff"/>'),
          ("#8a4fb5", '<circle cx="8" cy="8" r="3.2" stroke="#fff" stroke-width="1.5" '
           'fill="none"/><path d="M8 6 V8 H9.6" stroke="#fff" stroke-width="1.2"/>')]
for i, (colour, mark) in enumerate(STATUS):
    files[9200 + i] = svg(16, 16, f'<circle cx="8" cy="8" r="7.2" fill="{colour}" '
                          f'stroke="#1c2633"/>{mark}')
# Ready icons by ready state 0 to 3.
READY = ["#8a96a6", "#3aa04a", "#d19a1c", "#c8302e"]
for i, colour in enumerate(READY):
    files[9300 + i] = svg(16, 16, f'<rect x="2" y="2" width="12" height="12" rx="2" '
                          f'fill="{colour}" stroke="#1c2633"/>')

write_skin(files, "rooms.qrc")
