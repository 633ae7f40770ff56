#!/usr/bin/env bash
# Installs what is missing, builds the test preset (clang, ASan, UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The core's and the shell's folders include one another only down the layers.
scripts/layers.sh
export QT_QPA_PLATFORM=offscreen
# Tests never touch the real home or settings.
test_home="$(mktemp -d -t qorsa-test-home.XXXXXX)"
export HOME="$test_home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WINEPREFIX DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One Wine prefix for the whole run, shared by the tests that run games under Wine, with its
# server kept up between them (a cold Wine start costs seconds). No display: nothing is drawn.
# Not ~/.wine, which would become the tests' default drive C.
export QORSA_TEST_WINEPREFIX="$HOME/wine-prefix"
wine_ready=
if command -v wineboot >/dev/null; then
  # Made while the build runs.
  (WINEPREFIX="$QORSA_TEST_WINEPREFIX" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true) &
  wine_ready=$!
fi
pg_dir=
cleanup() {
  if [ -n "$wine_ready" ]; then WINEPREFIX="$QORSA_TEST_WINEPREFIX" wineserver -k 2>/dev/null || true; fi
  if [ -n "$pg_dir" ]; then scripts/pg-test-server.sh stop "$pg_dir"; rm -rf "$pg_dir"; fi
  # The Wine prefix alone is most of a gigabyte: a run leaves nothing behind in the temporary folder.
  rm -rf "$test_home"
}
trap cleanup EXIT
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
# One PostgreSQL server for the run (Unix socket only), for the shared lobby store's tests.
pg_dir="$(mktemp -d -t qorsa-pg.XXXXXX)"
scripts/pg-test-server.sh start "$pg_dir"
export QORSA_TEST_PG_SOCKET="$pg_dir"
if [ -n "$wine_ready" ]; then
  wait "$wine_ready"
  # The server wineboot started lingers a few seconds and would refuse a second one; it also
  # writes the new prefix's registry as it ends.
  WINEPREFIX="$QORSA_TEST_WINEPREFIX" wineserver -w
  WINEPREFIX="$QORSA_TEST_WINEPREFIX" WINEDEBUG=-all wineserver -p
  # Wine's own services start with the first program and live as long as the server. Started
  # here, they hold no test's output open, which would keep ctest waiting for that test to end.
  WINEPREFIX="$QORSA_TEST_WINEPREFIX" WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
ctest --preset test -j "$(nproc)" "$@"
