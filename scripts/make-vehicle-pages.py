#!/usr/bin/env python3
"""Writes the sample service's vehicle pages (share/web/profiles/profile_settings).

The game profiles window shows /profiles/profile_settings.php?mod_id=<mod>&veh_id=<vehicle>
beside the car list. qorsa-lobbyd answers that path with the static page <mod>_<vehicle>.htm of
this folder, or <mod>_default.htm when the car has none (veh_id=-1: no car chosen yet). The
pages come from the sample catalogue's mods and vehicles tables, the same bytes on every run.
Run from anywhere: scripts/make-vehicle-pages.py
"""
import html
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(ROOT, "share", "web", "tables")
OUT = os.path.join(ROOT, "share", "web", "profiles", "profile_settings")


def records(name):
    with open(os.path.join(TABLES, name), encoding="latin-1") as table:
        for line in table.read().split(";"):
            line = line.strip()
            if line:
                yield line.split(",")


def page(title, rows):
    body = "".join(
        "<tr><td>%s</td><td>%s</td></tr>\n" % (html.escape(k), html.escape(v)) for k, v in rows)
    # A style sheet, not body attributes: the client's page view reads no text="..." colour.
    return ("<html><head><title>%s</title>\n"
            "<style>body { font-family: Tahoma, Arial, sans-serif; background: #1c2430;"
            " color: #e8e8e8; }</style></head>\n<body>\n"
            "<h3>%s</h3>\n<table>\n%s</table>\n</body></html>\n" %
            (html.escape(title), html.escape(title), body))


def main():
    os.makedirs(OUT, exist_ok=True)
    mods = {fields[0]: fields[2] for fields in records("mods2.txt")}
    for mod, name in sorted(mods.items()):
        text = page(name, [("Car", "Choose a car for each class above.")])
        with open(os.path.join(OUT, "%s_default.htm" % mod), "w", newline="\n") as out:
            out.write(text)
    for fields in records("vehicles2.txt"):
        vehicle, mod, driver, team, model, year, number = (
            fields[0], fields[1], fields[3], fields[4], fields[5], fields[7], fields[8])
        text = page("%s %s" % (team, model),
                    [("Mod", mods.get(mod, mod)), ("Driver", driver), ("Team", team),
                     ("Car", model), ("Season", year), ("Number", number)])
        with open(os.path.join(OUT, "%s_%s.htm" % (mod, vehicle)), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
