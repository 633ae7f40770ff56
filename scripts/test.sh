#!/usr/bin/env bash
# Installs what is missing, builds the test preset (clang, ASan, UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The core's folders include one another only down the layers.
scripts/core-layers.sh
export QT_QPA_PLATFORM=offscreen
# Tests never touch the real home or settings.
export HOME="$(mktemp -d -t qorsa-test-home.XXXXXX)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WINEPREFIX DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
# One PostgreSQL server for the run (Unix socket only), for the shared lobby store's tests.
pg_dir="$(mktemp -d -t qorsa-pg.XXXXXX)"
scripts/pg-test-server.sh start "$pg_dir"
trap 'scripts/pg-test-server.sh stop "$pg_dir"; rm -rf "$pg_dir"' EXIT
export QORSA_TEST_PG_SOCKET="$pg_dir"
ctest --preset test -j "$(nproc)" "$@"
