#!/usr/bin/env bash
# Starts a second client beside the one of scripts/run.sh, as another user of this machine would
# run it: its own home, settings, drive C with the sample games, and single-instance name. Two
# drivers on one machine can then race against each other.
#
#   scripts/second-client.sh [client options]
#
# QORSA_SECOND_HOME names its home (default ~/.local/share/qorsa-second); QORSA_WEB_PORT the
# web service of scripts/run.sh (default 8077). Run scripts/run.sh first: it builds and serves.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/release"
web_port=${QORSA_WEB_PORT:-8077}
second="${QORSA_SECOND_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/qorsa-second}"
# The authority of the local lobby's certificate (made by scripts/run.sh).
lobby_ca="${XDG_DATA_HOME:-$HOME/.local/share}/qorsa-local/tls/ca.pem"
if [ ! -x "$bin/src/desktop/qorsa" ]; then
  echo "$0: no client in $bin: run scripts/run.sh first" >&2
  exit 1
fi

# Keeps the lobby of scripts/run.sh up while this client runs (exec keeps the process number).
clients="${XDG_DATA_HOME:-$HOME/.local/share}/qorsa-local/clients"
mkdir -p "$clients"
touch "$clients/$$"

# The display's key stays reachable once HOME moves.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
export HOME="$second"
export XDG_CONFIG_HOME="$second/.config" XDG_DATA_HOME="$second/.local/share"
export XDG_RUNTIME_DIR="$second/run"
# Its own drive C, not the first client's Wine prefix.
unset WINEPREFIX
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$root/scripts/install-standin.sh" "$bin" >/dev/null

client=("$bin/src/desktop/qorsa" --service "http://127.0.0.1:$web_port"
  --partner "http://127.0.0.1:$web_port/partner" --lobby-ca "$lobby_ca")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client inside a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}" "$@"
fi
exec "${client[@]}" "$@"
