#!/bin/bash
# Starts or stops the throwaway PostgreSQL cluster shared by one test run.
# usage: pgfixture.sh start|stop INFO_FILE [restricted]
# "start" writes host, port, password and the program folder into INFO_FILE
# (an ini file the tests read); "stop" stops the cluster and removes it.
# TARV_PG_PASSWORD chooses the password. "restricted": the superuser is
# tarv_admin, and "postgres" is an ordinary user that may not create databases.
# "createrole": the superuser is tarv_admin, and "postgres" may create
# databases and roles but is no superuser (a network server as the README
# asks for it). Prepared transactions are enabled. TARV_PG_FILE_LIMIT_KB
# limits the size of every file the server writes (a disk that runs full).
# TARV_PG_LANGUAGE=de: the server speaks German, as a German practice's does;
# otherwise English, whatever the caller's LANGUAGE.
# TARV_PG_AUTOVACUUM=busy: autovacuum visits every database each second and
# finds work in every change, done slowly so that its workers linger there
# (as a server that autovacuum keeps busy, where a database just made or
# filled is visited first).
# TARV_PG_SERVER_MAJOR=N: the server is PostgreSQL N from the tests' own cache
# (see fetch_test_postgres in scripts/lib.sh); the client programs stay the
# workstation's.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
action=$1
info=$2
mode=${3:-}
superuser=postgres
[ -n "$mode" ] && superuser=tarv_admin
# The cluster runs as another user when we are root: work from a folder it can enter.
cd /

pgbin=$(pg_bin_dir)
[ -n "$pgbin" ] || { echo "PostgreSQL server programs not found" >&2; exit 1; }
serverbin=$pgbin
if [ -n "${TARV_PG_SERVER_MAJOR:-}" ]; then
    serverbin=$(test_postgres_dir "$TARV_PG_SERVER_MAJOR")/bin
    [ -x "$serverbin/postgres" ] || {
        echo "The PostgreSQL $TARV_PG_SERVER_MAJOR server for the tests is missing in $serverbin: it could not be fetched (see the test fetch_test_postgres)." >&2
        exit 1
    }
fi

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

stop_cluster() {
    [ -f "$info" ] || return 0
    local dir
    dir=$(sed -n 's/^cluster_dir=//p' "$info")
    local ctl
    ctl=$(sed -n 's/^server_bin_dir=//p' "$info")
    [ -n "$ctl" ] || ctl=$pgbin
    if [ -n "$dir" ] && [ -d "$dir/data" ]; then
        as_owner "$ctl/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
        rm -rf "$dir"
    fi
    rm -f "$info"
}

free_port() {
    local port
    for _ in $(seq 1 200); do
        # Below the ephemeral range, which test clients and servers use.
        port=$(( 20000 + RANDOM % 12000 ))
        if port_free "$port"; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

case "$action" in
start)
    stop_cluster
    dir=$(mktemp -d /tmp/tarv-pgtest.XXXXXX)
    chmod 755 "$dir"
    password=${TARV_PG_PASSWORD:-$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 20 || true)}
    printf '%s\n' "$password" >"$dir/pwfile"
    mkdir -p "$dir/socket"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody "$dir"
    fi
    as_owner "$serverbin/initdb" -D "$dir/data" -U "$superuser" --pwfile="$dir/pwfile" \
        -A scram-sha-256 -E UTF8 --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    settings=""
    if [ "${TARV_PG_AUTOVACUUM:-}" = busy ]; then
        settings="-c autovacuum_naptime=1 -c autovacuum_max_workers=8"
        settings+=" -c autovacuum_vacuum_threshold=0 -c autovacuum_vacuum_scale_factor=0"
        settings+=" -c autovacuum_analyze_threshold=0 -c autovacuum_analyze_scale_factor=0"
        settings+=" -c autovacuum_vacuum_cost_limit=1 -c autovacuum_vacuum_cost_delay=100"
    fi
    # A free port can be taken before the server binds it: then another one.
    started=false
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        # Its messages follow LANGUAGE (the catalogues of the Debian
        # packages); lc_messages must not be C, which has none.
        if as_owner env LANGUAGE="${TARV_PG_LANGUAGE:-}" bash -c 'ulimit -f "$0" && exec "$@"' "${TARV_PG_FILE_LIMIT_KB:-unlimited}" \
            "$serverbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $port -k $dir/socket -c listen_addresses=localhost -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c max_prepared_transactions=20 -c lc_messages=C.UTF-8 $settings" \
            start >/dev/null; then
            started=true
            break
        fi
    done
    $started || { cat "$dir/server.log" >&2; exit 1; }
    if [ "$superuser" != postgres ]; then
        rights="NOCREATEDB NOCREATEROLE"
        [ "$mode" = createrole ] && rights="CREATEDB CREATEROLE"
        PGPASSWORD=$password "$pgbin/psql" -h localhost -p "$port" -U "$superuser" -d postgres -q -v ON_ERROR_STOP=1 \
            -c "CREATE ROLE postgres LOGIN NOSUPERUSER $rights PASSWORD '$password'" >/dev/null
    fi
    umask 077
    mkdir -p "$(dirname "$info")"
    cat >"$info" <<INI
[pg]
host=localhost
port=$port
password=$password
bin_dir=$pgbin
server_bin_dir=$serverbin
cluster_dir=$dir
superuser=$superuser
INI
    echo "PostgreSQL test cluster on port $port"
    ;;
stop)
    stop_cluster
    ;;
*)
    echo "usage: $0 start|stop INFO_FILE" >&2
    exit 2
    ;;
esac
