#!/usr/bin/env python3
"""Writes the skin: one SVG per bitmap number, and the resource list. Run from res/."""
from skin_svg import svg, write_skin

FONT = "DejaVu Sans, Verdana, Arial, sans-serif"

# Face gradients per state: top colour, bottom colour, edge colour.
FACES = {
    "normal": ("#6b88aa", "#3e5676", "#2a3b52"),
    "hover": ("#86a3c4", "#52709a", "#2a3b52"),
    "pressed": ("#34495f", "#50698a", "#1c2939"),
}
RED_HOVER = ("#e0736b", "#a8342c", "#5e1a15")


def face(w, h, state, radius=3, colours=None):
    top, bottom, edge = colours or FACES[state]
    return (
        f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
        f"</linearGradient></defs>"
        f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" fill="url(#g)" '
        f'stroke="{edge}"/>'
        f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h / 2 - 1}" rx="{max(radius - 1, 0)}" '
        f'fill="#ffffff" opacity="{0.10 if state != "pressed" else 0.04}"/>'
    )


def shift(state):
    return ' transform="translate(0.6,0.6)"' if state == "pressed" else ""


def glyph_button(glyph, state, colours=None):
    return svg(24, 23, face(24, 23, state, colours=colours) + f"<g{shift(state)}>{glyph}</g>")


W = 'stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" fill="none"'

GLYPHS = {
    "close": f'<path d="M8 7.5 L16 15.5 M16 7.5 L8 15.5" {W}/>',
    "options": '<circle cx="7" cy="11.5" r="1.6" fill="#fff"/><circle cx="12" cy="11.5" r="1.6" '
    'fill="#fff"/><circle cx="17" cy="11.5" r="1.6" fill="#fff"/>',
    "zoom": f'<rect x="7" y="6.5" width="10" height="10" rx="1" {W}/>',
    "unzoom": f'<rect x="6" y="9" width="8" height="8" rx="1" {W}/>'
    f'<path d="M9 9 V6.5 H18 V14 H14" {W}/>',
    "minimise": f'<path d="M7 16 H17" {W}/>',
    "accept": f'<path d="M6.5 12 L10.5 16 L17.5 7.5" {W}/>',
    "hide": f'<path d="M12 5.5 V13 M8.5 10 L12 13.5 L15.5 10" {W}/><path d="M6.5 17 H17.5" {W}/>',
    "grip": '<path d="M19 8 L8 19 M19 12 L12 19 M19 16 L16 19" stroke="#e8eef6" '
    'stroke-width="1.6" stroke-linecap="round"/>',
    "star": '<path d="M12 4.5 L14.1 9.2 L19 9.6 L15.3 12.9 L16.4 17.8 L12 15.2 L7.6 17.8 '
    'L8.7 12.9 L5 9.6 L9.9 9.2 Z" fill="#ffd24a" stroke="#8a6a10" stroke-width="0.8"/>',
    "starplus": '<path d="M10.5 5 L12.3 9 L16.5 9.4 L13.3 12.2 L14.3 16.4 L10.5 14.2 L6.7 16.4 '
    'L7.7 12.2 L4.5 9.4 L8.7 9 Z" fill="#ffd24a" stroke="#8a6a10" stroke-width="0.8"/>'
    '<path d="M17.5 12.5 V19.5 M14 16 H21" stroke="#ffffff" stroke-width="2" '
    'stroke-linecap="round"/>',
}

LOGO = (
    '<defs><linearGradient id="lg" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#4f74a8"/><stop offset="1" stop-color="#223a5e"/>'
    "</linearGradient></defs>"
    '<rect x="2" y="2" width="60" height="60" rx="12" fill="url(#lg)" stroke="#16263d" '
    'stroke-width="2"/>'
    '<circle cx="30" cy="30" r="15" fill="none" stroke="#ffffff" stroke-width="7"/>'
    '<path d="M37 37 L50 50" stroke="#ffffff" stroke-width="7" stroke-linecap="round"/>'
    # a small chequered flag in the tail
    '<g transform="translate(42,8)"><rect width="14" height="10" fill="#ffffff"/>'
    '<rect width="3.5" height="3.33" fill="#16263d"/><rect x="7" width="3.5" height="3.33" '
    'fill="#16263d"/><rect x="3.5" y="3.33" width="3.5" height="3.33" fill="#16263d"/>'
    '<rect x="10.5" y="3.33" width="3.5" height="3.33" fill="#16263d"/>'
    '<rect y="6.66" width="3.5" height="3.34" fill="#16263d"/><rect x="7" y="6.66" width="3.5" '
    'height="3.34" fill="#16263d"/></g>'
)

files = {}


def put(number, text):
    files[number] = text


for state, (n, p, h) in {"set": (0, 0, 0)}.items():
    pass

# Window frame buttons: (normal, pressed, hover) per the windows' tables.
SETS = [
    ("close", (1105, 1109, 1108), True),
    ("options", (1143, 1141, 1142), False),
    ("zoom", (1123, 1122, 1121), False),
    ("unzoom", (1124, 1125, 1126), False),
    ("minimise", (1117, 1116, 1115), False),
    ("hide", (1118, 1119, 1120), False),
    ("accept", (1107, 1111, 1110), False),
    ("star", (1185, 1186, 1187), False),
    ("starplus", (1184, 1182, 1183), False),
]
for glyph, (n, p, h), red in SETS:
    put(n, glyph_button(GLYPHS[glyph], "normal"))
    put(p, glyph_button(GLYPHS[glyph], "pressed", RED_HOVER if red else None))
    put(h, glyph_button(GLYPHS[glyph], "hover", RED_HOVER if red else None))

put(1172, svg(24, 23, face(24, 23, "normal", radius=2) + GLYPHS["grip"]))
put(1103, svg(24, 23, f'<g transform="translate(1,0.5) scale(0.34)">{LOGO}</g>'))
put(128, svg(64, 64, LOGO))

# Cursors: move (four arrows) and size (diagonal arrow), white with a dark outline.
MOVE = (
    "M12 1 L15.5 5 H13.2 V10.8 H19 V8.5 L23 12 L19 15.5 V13.2 H13.2 V19 H15.5 L12 23 L8.5 19 "
    "H10.8 V13.2 H5 V15.5 L1 12 L5 8.5 V10.8 H10.8 V5 H8.5 Z"
)
SIZE = "M3 3 H11 L8.3 5.7 L18.3 15.7 L21 13 V21 H13 L15.7 18.3 L5.7 8.3 L3 11 Z"
for number, path in ((135, MOVE), (136, SIZE)):
    put(number, svg(24, 24, f'<path d="{path}" fill="#ffffff" stroke="#101820" '
                    f'stroke-width="1.2" stroke-linejoin="round"/>'))

# Browser arrows (icons).
put(206, svg(24, 24, '<path d="M19 12 H6 M11 6.5 L5.5 12 L11 17.5" stroke="#2d4666" '
             'stroke-width="2.6" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'))
put(207, svg(24, 24, '<path d="M5 12 H18 M13 6.5 L18.5 12 L13 17.5" stroke="#2d4666" '
             'stroke-width="2.6" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'))

# Ticker indicators: 223 while running (a pause mark), 1102 while paused (a play mark).
put(223, svg(23, 23, '<rect x="3" y="3" width="17" height="17" rx="4" fill="#3b5275" '
             'opacity="0.85"/><rect x="8" y="7" width="2.5" height="9" fill="#fff"/>'
             '<rect x="12.5" y="7" width="2.5" height="9" fill="#fff"/>'))
put(1102, svg(23, 23, '<rect x="3" y="3" width="17" height="17" rx="4" fill="#b5442f" '
              'opacity="0.9"/><path d="M9 7 L16 11.5 L9 16 Z" fill="#fff"/>'))

# "QORSA >>" start button (the text is drawn by the button itself).
for number, state in ((240, "normal"), (1127, "pressed"), (1128, "hover")):
    put(number, svg(102, 23, face(102, 23, state, radius=6)))


# Menu buttons with icon and label.
def menu_button(w, h, label, icon, state):
    size = min(h - 6, 22)
    y = (h - size) / 2
    body = face(w, h, state, radius=5)
    body += f'<g{shift(state)}><g transform="translate(6,{y}) scale({size / 24})">{icon}</g>'
    font = 12 if h >= 30 else 11
    body += (f'<text x="{12 + size}" y="{h / 2 + font * 0.36}" font-family="{FONT}" '
             f'font-size="{font}" font-weight="bold" fill="#ffffff">{label}</text></g>')
    return svg(w, h, body)


I = 'stroke="#ffffff" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"'
ICONS = {
    "profiles": f'<circle cx="12" cy="12" r="8" {I}/><circle cx="12" cy="12" r="2.5" fill="#fff"/>'
    f'<path d="M12 4 V9.5 M4.5 14.5 L9.7 13 M19.5 14.5 L14.3 13" {I}/>',
    "chat": f'<path d="M4 5 H20 V15 H11 L7 19 V15 H4 Z" {I}/>',
    "drivers": f'<circle cx="9" cy="8" r="3.2" {I}/><path d="M3 19 C3 14 15 14 15 19" {I}/>'
    f'<circle cx="16.5" cy="9" r="2.5" {I}/><path d="M15 14.5 C19 14 21 16 21 18.5" {I}/>',
    "rooms": f'<rect x="3" y="5" width="18" height="14" rx="2" {I}/>'
    f'<path d="M3 10 H21 M9 10 V19" {I}/>',
    "teams": f'<path d="M5 20 V4 M5 5 H17 L14.5 8.5 L17 12 H5" {I}/>',
    "forum": f'<path d="M3 5 H15 V12 H8 L5 15 V12 H3 Z" {I}/><path d="M17 9 H21 V16 H19 V19 '
    f'L16 16 H10 V14" {I}/>',
    "download": f'<path d="M12 4 V15 M7.5 10.5 L12 15 L16.5 10.5 M5 19 H19" {I}/>',
    "web": f'<circle cx="12" cy="12" r="8.5" {I}/><path d="M3.5 12 H20.5 M12 3.5 C8 8 8 16 12 '
    f'20.5 M12 3.5 C16 8 16 16 12 20.5" {I}/>',
    "help": f'<circle cx="12" cy="12" r="8.5" {I}/><path d="M9.5 9.5 C9.5 6.5 14.5 6.5 14.5 9.5 '
    f'C14.5 11.5 12 11.5 12 14" {I}/><circle cx="12" cy="17" r="1.2" fill="#fff"/>',
}
MENU = [
    (178, 45, "Game Profiles", "profiles", (241, 249, 1193)),
    (178, 37, "Main Chat", "chat", (1130, 244, 1188)),
    (178, 37, "Drivers Online", "drivers", (1131, 246, 1190)),
    (178, 37, "Open Rooms", "rooms", (1132, 250, 1194)),
    (178, 37, "Teams", "teams", (1133, 251, 1195)),
    (122, 26, "Forums", "forum", (1135, 247, 1191)),
    (122, 26, "Downloads", "download", (1136, 245, 1189)),
    (122, 26, "Web Browser", "web", (1137, 243, 1196)),
    (122, 26, "Help Guide", "help", (1134, 248, 1192)),
]
for w, h, label, icon, (n, p, hv) in MENU:
    put(n, menu_button(w, h, label, ICONS[icon], "normal"))
    put(p, menu_button(w, h, label, ICONS[icon], "pressed"))
    put(hv, menu_button(w, h, label, ICONS[icon], "hover"))

write_skin(files, "qorsa.qrc")
