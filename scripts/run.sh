#!/usr/bin/env bash
# Installs what is missing, builds, starts a local lobby (over TLS) with its web service and opens
# the client.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bin="$root/build/release"

lobby_port=${QORSA_LOBBY_PORT:-4077}
web_port=${QORSA_WEB_PORT:-8077}
state="${XDG_DATA_HOME:-$HOME/.local/share}/qorsa-local"
mkdir -p "$state/web"
# The web root is the sample service plus a server address file that names this lobby.
cp -r "$root/share/web/." "$state/web/"
printf 'tls://localhost:%s\r\n' "$lobby_port" > "$state/web/server_ip.txt"
# The lobby's certificate for localhost, signed by an authority of this machine's own that only
# the local client trusts (--lobby-ca). Made at the first start; the keys never leave "$state/tls".
"$root/scripts/local-lobby-cert.sh" "$state/tls"
if [ -x "$root/scripts/install-standin.sh" ]; then "$root/scripts/install-standin.sh" "$bin" || true; fi

# A new lobby gets one sample team, so the teams list has something to show.
if [ ! -e "$state/lobby.sqlite" ]; then
  "$bin/src/lobbyd/qorsa-lobbyd" --db "$state/lobby.sqlite" --add-team "QORSA Racing" \
    --team-admin "Ace" --team-members "Ace Bob" >/dev/null
fi
"$bin/src/lobbyd/qorsa-lobbyd" --port "$lobby_port" --db "$state/lobby.sqlite" \
  --tls-cert "$state/tls/lobby.pem" --tls-key "$state/tls/lobby-key.pem" \
  --web-root "$state/web" --web-port "$web_port" &
lobby_pid=$!
trap 'kill $lobby_pid 2>/dev/null; wait $lobby_pid 2>/dev/null' EXIT
for _ in $(seq 50); do
  curl -fs "http://127.0.0.1:$web_port/server_ip.txt" >/dev/null && break
  sleep 0.1
done

# Every local client (this one, scripts/second-client.sh) leaves its process number here while
# it runs; the lobby stays up until the last of them has closed.
clients="$state/clients"
mkdir -p "$clients"
touch "$clients/$$"
others_running() {
  local f running=1
  for f in "$clients"/*; do
    [ -e "$f" ] || continue
    if kill -0 "$(basename "$f")" 2>/dev/null; then running=0; else rm -f "$f"; fi
  done
  return $running
}
echo "Local lobby on 127.0.0.1:$lobby_port; it keeps running while any local client runs."

client=("$bin/src/desktop/qorsa" --service "http://127.0.0.1:$web_port"
  --partner "http://127.0.0.1:$web_port/partner" --lobby-ca "$state/tls/ca.pem")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client inside a virtual X server (xvfb-run)."
  xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}" "$@" || true
else
  "${client[@]}" "$@" || true
fi
rm -f "$clients/$$"
if others_running; then
  echo "Another local client is still running: the local lobby stays up until it closes."
  while others_running; do sleep 1; done
fi
echo "No local client runs any more: stopping the local lobby."
