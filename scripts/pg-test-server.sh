#!/usr/bin/env bash
# A throw-away PostgreSQL for the tests: "start DIR" makes a cluster in DIR/data and serves it on a
# Unix socket in DIR only (no TCP), with trust for the local user "postgres"; "stop DIR" ends it;
# "start DIR" again after a stop serves the same data. As root the server runs as the postgres user.
set -euo pipefail
action=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/pg_ctl" ] || { echo "pg-test-server: PostgreSQL is not installed" >&2; exit 1; }
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $action in
start)
  if [ ! -d "$dir/data" ]; then
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C --no-sync >/dev/null
  fi
  # Durability is not what these tests check: no fsync keeps them quick on a busy machine.
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -s start \
    -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
  ;;
stop)
  [ ! -f "$dir/data/postmaster.pid" ] || as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -s stop
  ;;
*)
  echo "usage: pg-test-server.sh start|stop DIR" >&2; exit 2 ;;
esac
