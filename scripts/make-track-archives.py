#!/usr/bin/env python3
"""Writes the sample partner site's track archives (share/web/partner/dloads/Games/f12002/tracks).

Each archive holds <Folder>/<Folder>.SCN and .AIW, the files by which the client and the game
stand-in find an installed track. Entry times and attributes are fixed, so the archives come out
byte for byte the same on every run. Run from anywhere: scripts/make-track-archives.py
"""
import os
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "share", "web", "partner", "dloads", "Games", "f12002", "tracks")

# (database name, folder, game name): the archive is the lower-case database name, with "-xrl"
# for the tracks of the game named "XRL".
TRACKS = [
    ("Melbourne02", "Melbourne", "F1 2002"),
    ("Sepang02", "Sepang", "F1 2002"),
    ("Interlagos02", "Interlagos", "F1 2002"),
    ("Imola02", "Imola", "F1 2002"),
    ("Barcelona02", "Barcelona", "F1 2002"),
    ("A1Ring02", "A1Ring", "F1 2002"),
    ("Monaco02", "Monaco", "F1 2002"),
    ("Montreal02", "Montreal", "F1 2002"),
    ("Nurburgring02", "Nurburgring", "F1 2002"),
    ("Silverstone02", "Silverstone", "F1 2002"),
    ("MagnyCours02", "MagnyCours", "F1 2002"),
    ("Hockenheim02", "Hockenheim", "F1 2002"),
    ("Hungaroring02", "Hungaroring", "F1 2002"),
    ("Spa02", "Spa", "F1 2002"),
    ("Monza02", "Monza", "F1 2002"),
    ("Indianapolis02", "Indianapolis", "F1 2002"),
    ("Suzuka02", "Suzuka", "F1 2002"),
    ("XrlOval", "XrlOval", "XRL"),
    ("XrlValley", "XrlValley", "XRL"),
    ("XrlHarbour", "XrlHarbour", "XRL"),
    ("XrlDesert", "XrlDesert", "XRL"),
]


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def scene(folder):
    return crlf([
        f"// {folder}.SCN - track scene (QORSA sample partner download)",
        "SearchPath=.",
        f"SearchPath={folder}",
        f"MASFile={folder}.MAS",
        "Instance=TRACK",
        "{",
        f"  MeshFile={folder}_TRACK.GMT CollTarget=True HATTarget=True",
        "}",
        "Instance=PITS",
        "{",
        f"  MeshFile={folder}_PITS.GMT CollTarget=True",
        "}",
    ])


def waypoints(folder):
    return crlf([
        "[Waypoint]",
        f"// {folder}.AIW - AI waypoints (QORSA sample partner download)",
        "trackstate=1",
        "lap_length=5000.0",
        "wp_pos=(0.0,0.0,0.0)",
        "wp_pos=(100.0,0.0,10.0)",
    ])


def entry(name, data, archive):
    info = zipfile.ZipInfo(name, date_time=(2002, 6, 1, 12, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so the attributes below are read as a plain file's
    info.external_attr = (0o100644 << 16) if not name.endswith("/") else (0o40755 << 16)
    archive.writestr(info, data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for database, folder, game in TRACKS:
        name = database.lower() + ("-xrl" if game == "XRL" else "") + ".zip"
        with zipfile.ZipFile(os.path.join(OUT, name), "w") as archive:
            entry(f"{folder}/", b"", archive)
            entry(f"{folder}/{folder}.SCN", scene(folder), archive)
            entry(f"{folder}/{folder}.AIW", waypoints(folder), archive)
    print(len(TRACKS), "archives in", os.path.relpath(OUT, ROOT))


if __name__ == "__main__":
    main()
