#!/usr/bin/env bash
# Installs the sample game installations of share/games into a drive C folder and puts the game
# stand-in in each of them under the game's executable name, so that the client can start
# "F1_2002.exe", "RS3.exe" and "F1RC.exe" on a machine without the games.
#
#   scripts/install-standin.sh [--windows] BIN_DIR [DEST]
#
# BIN_DIR is a build folder (holding src/standin/qorsa-standin) or the folder of qorsa-standin.
# With --windows the games are the Windows stand-in (src/standin/win/qorsa-standin.exe, built
# with MinGW-w64), which the client runs through Wine as it runs the real games; DEST is then
# normally a Wine prefix's drive_c.
# DEST is the drive C folder; by default the one the client uses: $WINEPREFIX/drive_c, else
# ~/.wine/drive_c when it exists, else ${XDG_DATA_HOME:-~/.local/share}/qorsa/drive_c.
#
# Safe to run again: files that exist are never replaced, a game folder that is not one of ours
# (no ".qorsa-sample" file) is left alone, and only links to the stand-in are renewed.
set -euo pipefail

windows=0
if [ "${1:-}" = "--windows" ]; then
  windows=1
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [--windows] BIN_DIR [DEST]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
sample="$root/share/games/drive_c"

bin=""
if [ "$windows" = 1 ]; then
  candidates=("$1/src/standin/win/qorsa-standin.exe" "$1/qorsa-standin.exe")
else
  candidates=("$1/src/standin/qorsa-standin" "$1/qorsa-standin")
fi
for candidate in "${candidates[@]}"; do
  if [ -f "$candidate" ]; then bin="$(realpath "$candidate")"; break; fi
done
if [ -z "$bin" ]; then
  echo "$0: no $(basename "${candidates[0]}") below $1 (build it first)" >&2
  exit 1
fi

if [ $# -eq 2 ]; then
  dest="$2"
elif [ -n "${WINEPREFIX:-}" ]; then
  dest="$WINEPREFIX/drive_c"
elif [ -d "$HOME/.wine/drive_c" ]; then
  dest="$HOME/.wine/drive_c"
else
  dest="${XDG_DATA_HOME:-$HOME/.local/share}/qorsa/drive_c"
fi
mkdir -p "$dest"

# Copies the files below $1 (relative to the sample) that DEST does not have yet.
copy_missing() {
  local rel
  (cd "$sample" && find "$1" -type f -print0) | while IFS= read -r -d '' rel; do
    if [ ! -e "$dest/$rel" ] && [ ! -L "$dest/$rel" ]; then
      mkdir -p "$dest/$(dirname "$rel")"
      cp -p "$sample/$rel" "$dest/$rel"
    fi
  done
}

# Everything outside the game folders (the Windows folder's ubi.ini) is only added when absent.
(cd "$sample" && find . -mindepth 1 -maxdepth 1 ! -name Games -print0) |
  while IFS= read -r -d '' top; do copy_missing "$top"; done

for game in "$sample"/Games/*/; do
  name="$(basename "$game")"
  target="$dest/Games/$name"
  if [ -d "$target" ] && [ ! -f "$target/.qorsa-sample" ]; then
    echo "Leaving $target alone: it is not a QORSA sample installation."
    continue
  fi
  copy_missing "./Games/$name"
  exe="$(sed -n 's/^exe=//p' "$game/.qorsa-sample" | tr -d '\r')"
  [ -n "$exe" ] || continue
  link="$target/$exe"
  if [ -e "$link" ] && [ ! -L "$link" ]; then
    echo "Leaving $link alone: it is not a link to the stand-in."
    continue
  fi
  if [ -L "$link" ]; then
    case "$(basename "$(readlink "$link")")" in
      qorsa-standin | qorsa-standin.exe) ;;
      *) echo "Leaving $link alone: it links elsewhere."; continue ;;
    esac
  fi
  ln -sfn "$bin" "$link"
  echo "Game folder C:\\Games\\$name -> $target ($exe is $(basename "$bin"))"
done
