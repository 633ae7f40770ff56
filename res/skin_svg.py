"""What the skin generators share: the SVG wrapper and writing skin/ with its resource list."""
import os


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


def write_skin(files, qrc_name):
    """Writes each numbered bitmap as skin/NUMBER.svg and lists them all in `qrc_name`."""
    os.makedirs("skin", exist_ok=True)
    for number, text in sorted(files.items()):
        with open(f"skin/{number}.svg", "w") as f:
            f.write(text)
    with open(qrc_name, "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n")
        for number in sorted(files):
            f.write(f"    <file>skin/{number}.svg</file>\n")
        f.write("  </qresource>\n</RCC>\n")
    print(len(files), "bitmaps")
