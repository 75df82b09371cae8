#!/usr/bin/env bash
# A throw-away PostgreSQL server for the integration tests.
#
#   pg_server.sh start STATE_DIR SQL_FILE   initdb into a temporary folder, start
#       the server on a free loopback port (its unix socket in that folder),
#       create the database "shop", load SQL_FILE into it and print its
#       postgresql:// URI, which is also written to STATE_DIR/uri.
#   pg_server.sh stop STATE_DIR             stop the server, remove the folder.
#
# Without the PostgreSQL server programs nothing is started: the reason goes
# to STATE_DIR/skip and the tests that need the server skip with it. Run as
# root, the server runs as the "postgres" system user, as it refuses root.
set -euo pipefail

die() { echo "pg_server.sh: $*" >&2; exit 1; }

[ $# -ge 2 ] || die "usage: pg_server.sh start STATE_DIR SQL_FILE | stop STATE_DIR"
action=$1
state=$2

# The folder with initdb, pg_ctl and postgres: the PATH first, then Debian's
# versioned folders, newest first.
find_bindir() {
    local d
    if command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
        d=$(dirname "$(readlink -f "$(command -v pg_ctl)")")
        [ -x "$d/postgres" ] && { echo "$d"; return; }
    fi
    for d in $(printf '%s\n' /usr/lib/postgresql/*/bin | sort -rV); do
        [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] && { echo "$d"; return; }
    done
}

# Runs a command as the server's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

skip() {
    echo "$*" >"$state/skip"
    echo "pg_server.sh: not started: $*"
    exit 0
}

start() {
    local sql=${1:-}
    if [ -z "$sql" ] || [ ! -r "$sql" ]; then die "cannot read the SQL file '$sql'"; fi
    mkdir -p "$state"
    # A run that was cut short may have left its server behind: stop it
    # rather than lose the only record of it.
    stop
    rm -f "$state/uri" "$state/skip" "$state/datadir"

    local bin
    bin=$(find_bindir)
    [ -n "$bin" ] || skip "the PostgreSQL server programs (initdb, pg_ctl, postgres) are not installed"
    local psql=$bin/psql
    [ -x "$psql" ] || psql=$(command -v psql || true)
    [ -n "$psql" ] || skip "the PostgreSQL client psql is not installed"
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
        skip "running as root and there is no 'postgres' user to run the server as"
    fi

    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-pg.XXXXXX")
    echo "$dir" >"$state/datadir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"

    as_owner "$bin/initdb" -D "$dir/data" -U quillet --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; die "initdb failed"; }

    local port="" candidate
    for _ in $(seq 1 20); do
        candidate=$((20000 + RANDOM % 40000))
        port_in_use "$candidate" && continue
        if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $candidate -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir" start >/dev/null; then
            port=$candidate
            break
        fi
    done
    [ -n "$port" ] || { cat "$dir/server.log" >&2 || true; die "the server did not start"; }

    export PGCLIENTENCODING=UTF8
    as_owner "$psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U quillet -d postgres \
        -c "CREATE DATABASE shop" >/dev/null
    # The file is read by this shell, so the server's user need not reach it.
    as_owner "$psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U quillet -d shop <"$sql" >/dev/null

    local uri="postgresql://quillet@127.0.0.1:$port/shop"
    echo "$uri" >"$state/uri"
    echo "$uri"
}

stop() {
    [ -f "$state/datadir" ] || { rm -f "$state/uri" "$state/skip"; return 0; }
    local dir bin
    dir=$(cat "$state/datadir")
    bin=$(find_bindir)
    if [ -n "$bin" ] && [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || true
    fi
    case $dir in
        */quillet-pg.*) rm -rf "$dir" ;;
    esac
    rm -f "$state/uri" "$state/skip" "$state/datadir"
}

case $action in
    start) start "${3:-}" ;;
    stop) stop ;;
    *) die "unknown action '$action'" ;;
esac
