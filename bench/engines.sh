# shellcheck shell=bash
# PostgreSQL beside SQLite on the same data, sourced by bench/run once its
# SQLite file is seeded and its own server has stopped; uses bench/run's
# helpers (want, run_wrk, record, unexpected_since, field, log, die) and
# prints a table of its own (bench/engines.py).
#
# The seeded file is copied into a durable PostgreSQL cluster with
# `crm copy-data`, so both engines hold the very same rows, ids and session.
# One server runs on each, on the server CPUs, with the cluster on the same
# CPUs (SQLite works inside the server's process; PostgreSQL's backends are
# the other half of its stack). Per run, in turns:
#   - each list page at 64 connections on both,
#   - POST /clients at 16 and at 64 connections on both,
#   - GET /clients from one server on the first half of the server CPUs,
#     then from two servers on one database, one per half, wrk's
#     connections split between their ports.
#   - each list page against PostgreSQL's own limit for it: the statements
#     one request of the page ran (cut out of the cluster's log once,
#     bench/pg_statements.py) run by pgbench from the load CPUs at the same
#     64 connections, sent as the server sends them.
#
# Result keys: engines_page_NAME, engines_post_c16, engines_post_c64,
# engines_two_servers, engines_limit_NAME.

ENGINE_PAGES=(clients customers services scheduling payments questions answers)
ENGINE_KEYS=(engines_post_c16 engines_post_c64 engines_two_servers)
for page in "${ENGINE_PAGES[@]}"; do ENGINE_KEYS+=("engines_page_$page" "engines_limit_$page"); done

# Whether any of the block's measures is to be run.
engines_wanted() {
    local key
    for key in "${ENGINE_KEYS[@]}"; do want "$key" && return 0; done
    return 1
}

ENGINE_RESULTS=$TMP/engines-results
declare -A ENGINE_PORT=() ENGINE_PID=() ENGINE_LOG=()

# The cluster: durable (fsync, synchronous_commit and full_page_writes keep
# their defaults, on), listening on a Unix socket in $PG_DIR only. Sized for
# a database of a few MiB read by up to three servers of 16 connections:
#   shared_buffers 256MB   every table and index stays in PostgreSQL's cache
#   checkpoint_timeout 30min, max_wal_size 4GB
#                          no checkpoint starts during the measured runs
#                          (one is forced after the copy)
#   jit off                compiling plans costs more than these queries
#   max_connections 100    the default; 3 x 16 pooled connections at most
PG_OPTIONS="-c listen_addresses='' -c max_connections=100 -c shared_buffers=256MB \
-c checkpoint_timeout=30min -c max_wal_size=4GB -c jit=off"

PG_BIN=""
PG_DIR=""
PG_AS=()
PG_URI=""
PG_PID=""

pg_installed() {
    PG_BIN=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
    [[ -n $PG_BIN && -x $PG_BIN/postgres ]]
}

# PostgreSQL refuses to run as root: the cluster then belongs to `crmtest`,
# as in tests/pg/with-cluster.
pg_start() {
    PG_DIR=$TMP/pg
    mkdir -p "$PG_DIR"
    if [[ $(id -u) == 0 ]]; then
        id -u crmtest >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin crmtest
        PG_AS=(runuser -u crmtest --)
        chown crmtest "$PG_DIR"
    fi
    "${PG_AS[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --auth=trust -E UTF8 \
        --locale=C >"$PG_DIR/initdb.log" 2>&1 || {
        cat "$PG_DIR/initdb.log" >&2
        die "initdb failed"
    }
    "${ON_SERVER[@]}" "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" \
        -w -t 60 start -o "$PG_OPTIONS -c unix_socket_directories='$PG_DIR'" >/dev/null || {
        cat "$PG_DIR/server.log" >&2
        die "the PostgreSQL cluster did not start"
    }
    # The postmaster, so that bench/run's clean-up stops it on any exit.
    PG_PID=$(head -n 1 "$PG_DIR/data/postmaster.pid")
    PIDS+=("$PG_PID")
    PG_URI="postgresql://postgres@/crm?host=$PG_DIR"
    pg_sql postgres "CREATE DATABASE crm TEMPLATE template0 LOCALE 'C'" >/dev/null
}

pg_stop() {
    "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
    forget "$PG_PID"
}

# Runs SQL $2 on database $1 and prints its rows unaligned.
pg_sql() {
    "$PG_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$PG_DIR" -U postgres -d "$1" -c "$2"
}

# Starts the server named $1 on database $2, pinned to CPUs $3 (none when
# empty), and waits for its banner.
engine_start() {
    local name=$1 db=$2 cpus=$3 log=$TMP/engine-$1.log pin=() i line
    [[ -n $cpus ]] && pin=(taskset -c "$cpus")
    : >"$log"
    "${pin[@]}" "$BUILD/crm" --addr 127.0.0.1:0 --db "$db" >"$log" 2>>"$TMP/server.err" &
    ENGINE_PID[$name]=$!
    ENGINE_LOG[$name]=$log
    PIDS+=("$!")
    for ((i = 0; i < 100; i++)); do
        line=$(grep -m1 -o 'CRM server running on http://localhost:[0-9]*' "$log" || true)
        if [[ -n $line ]]; then
            ENGINE_PORT[$name]=${line##*:}
            return 0
        fi
        kill -0 "${ENGINE_PID[$name]}" 2>/dev/null || break
        sleep 0.1
    done
    cat "$TMP/server.err" >&2
    die "the $name server did not start"
}

engine_stop() {
    local pid=${ENGINE_PID[$1]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    forget "$pid"
    server_errors=$((server_errors + $(awk '$9 ~ /^5[0-9][0-9]$/ { n++ } END { print n + 0 }' \
        "${ENGINE_LOG[$1]}")))
}

engine_url() { echo "http://127.0.0.1:${ENGINE_PORT[$1]}$2"; }

# One wrk run against server $2, recorded as "$1 LABEL ...": $3 method, $4
# path, $5 wrk script, $6 connections, $7 statuses expected, $8 the label
# (the server's name when absent).
engine_measure() {
    local key=$1 name=$2 method=$3 path=$4 script=$5 conns=$6 ok=$7 label=${8:-$2} mark bad
    mark=$(wc -l <"${ENGINE_LOG[$name]}")
    run_wrk "$script" "$conns" "$(engine_url "$name" "$path")"
    bad=$(SERVER_LOG=${ENGINE_LOG[$name]} unexpected_since "$mark" "$method" "$path" "$ok")
    RESULTS=$ENGINE_RESULTS record "$key $label" "$bad"
}

# Removes the clients that POST runs added, on both engines. The cluster
# then vacuums the table, as its autovacuum would before long: without it
# the next run's pages, and pgbench with them, step over the dead index
# entries of the 100,000 or more clients just removed from one account and
# run at a fifth to a half of the first run's rate.
engine_drop_clients() {
    "${SQL[@]}" "DELETE FROM clients WHERE client_id > $LAST_SEED_CLIENT"
    pg_sql crm "DELETE FROM clients WHERE client_id > $LAST_SEED_CLIENT"
    pg_sql crm "VACUUM ANALYZE clients" >/dev/null
}

# GET /clients at 64 connections split between servers $2 and $3, recorded
# as "$1 ...": the summed rate and the larger p99 of the two halves.
engine_measure_split() {
    local key=$1 a=$2 b=$3 threads=$(((WRK_THREADS + 1) / 2)) mark_a mark_b pid_a pid_b
    mark_a=$(wc -l <"${ENGINE_LOG[$a]}")
    mark_b=$(wc -l <"${ENGINE_LOG[$b]}")
    for name in "$a" "$b"; do
        CRM_WRK_DIR=$WRK_DIR CRM_SESSION=$SESSION "${ON_LOAD[@]}" wrk -t"$threads" -c32 \
            -d"${DURATION}s" --timeout 10s -s "$WRK_DIR/get.lua" "$(engine_url "$name" /clients)" \
            >"$TMP/wrk-$name.out" 2>&1 &
        if [[ $name == "$a" ]]; then pid_a=$!; else pid_b=$!; fi
        PIDS+=("$!")
    done
    wait "$pid_a" || die "wrk failed on the $a server: $(cat "$TMP/wrk-$a.out")"
    forget "$pid_a"
    wait "$pid_b" || die "wrk failed on the $b server: $(cat "$TMP/wrk-$b.out")"
    forget "$pid_b"
    local line_a line_b bad
    line_a=$(grep '^WRK ' "$TMP/wrk-$a.out") || die "wrk printed no summary"
    line_b=$(grep '^WRK ' "$TMP/wrk-$b.out") || die "wrk printed no summary"
    bad=$(($(SERVER_LOG=${ENGINE_LOG[$a]} unexpected_since "$mark_a" GET /clients 200) +
        $(SERVER_LOG=${ENGINE_LOG[$b]} unexpected_since "$mark_b" GET /clients 200)))
    # Each half's rate over its own duration, summed; the larger latencies.
    local both
    both=$(printf '%s\n%s\n' "$line_a" "$line_b" | awk '
        { for (i = 2; i <= NF; i++) { split($i, kv, "="); v[NR, kv[1]] = kv[2] + 0 } }
        function most(k) { return v[1, k] > v[2, k] ? v[1, k] : v[2, k] }
        END {
            for (r = 1; r <= 2; r++) {
                rps += v[r, "requests"] / (v[r, "duration_us"] / 1e6)
                errors += v[r, "connect"] + v[r, "read"] + v[r, "write"] + v[r, "timeout"]
            }
            printf "rps=%.1f p50=%d p99=%d max=%d errors=%d", rps, most("p50_us"),
                most("p99_us"), most("max_us"), errors
        }')
    echo "$key two $both bad=$bad" >>"$ENGINE_RESULTS"
    log "  $key, two servers: $both, unexpected $bad"
}

# Each page's statements as server $1 runs them for one request (after two
# that warm its connections), from the cluster's log, into the pgbench
# script $TMP/pg-limit-PAGE.pgb.
engine_trace_pages() {
    local page start count i
    pg_sql postgres "ALTER SYSTEM SET log_min_duration_statement = 0" >/dev/null
    pg_sql postgres "SELECT pg_reload_conf()" >/dev/null
    for page in "${ENGINE_PAGES[@]}"; do
        want "engines_limit_$page" || continue
        curl -sS -o /dev/null -b "session=$SESSION" "$(engine_url "$1" "/$page")"
        curl -sS -o /dev/null -b "session=$SESSION" "$(engine_url "$1" "/$page")"
        start=$(stat -c %s "$PG_DIR/server.log")
        curl -sS -o /dev/null -b "session=$SESSION" "$(engine_url "$1" "/$page")" ||
            die "GET /$page failed"
        # The log is written by the cluster's own processes: wait for the
        # COMMIT that ends the page's reads.
        for ((i = 0; i < 50; i++)); do
            tail -c +"$((start + 1))" "$PG_DIR/server.log" | grep -q 'statement: COMMIT' && break
            sleep 0.05
        done
        count=$(python3 "$ROOT/bench/pg_statements.py" script "$PG_DIR/server.log" "$start" \
            "$TMP/pg-limit-$page.pgb") || die "no statements traced for /$page"
        log "  /$page: $count statements on PostgreSQL"
    done
    pg_sql postgres "ALTER SYSTEM RESET log_min_duration_statement" >/dev/null
    pg_sql postgres "SELECT pg_reload_conf()" >/dev/null
}

# pgbench running page $1's statements at 64 connections, recorded as
# "engines_limit_$1 pgbench rps=...".
engine_limit() {
    local out
    out=$("${ON_LOAD[@]}" "$PG_BIN/pgbench" -n -M prepared -c 64 -j "$WRK_THREADS" \
        -T "$DURATION" -f "$TMP/pg-limit-$1.pgb" -h "$PG_DIR" -U postgres crm 2>&1) || {
        echo "$out" >&2
        die "pgbench failed for /$1"
    }
    local tps failed
    tps=$(sed -n 's/^tps = \([0-9.]*\) .*/\1/p' <<<"$out" | head -n 1)
    failed=$(sed -n 's/^number of failed transactions: \([0-9]*\).*/\1/p' <<<"$out")
    [[ -n $tps ]] || die "pgbench printed no rate for /$1"
    echo "engines_limit_$1 pgbench rps=$tps bad=${failed:-0}" >>"$ENGINE_RESULTS"
    log "  engines_limit_$1: pgbench $tps transactions/s"
}

# Warms a server's caches and fills its pool's prepared statements.
engine_warm() {
    local page
    for page in "${ENGINE_PAGES[@]}"; do
        CRM_WRK_DIR=$WRK_DIR CRM_SESSION=$SESSION "${ON_LOAD[@]}" wrk -t"$WRK_THREADS" -c64 -d1s \
            -s "$WRK_DIR/get.lua" "$(engine_url "$1" "/$page")" >/dev/null
    done
}

engines_rows() {
    : >"$ENGINE_RESULTS"
    log "engines: PostgreSQL cluster in $TMP/pg, the seeded file copied into it"
    pg_start
    "$BUILD/crm" copy-data --from "$DB" --to "$PG_URI" >"$TMP/copy-data.log" 2>&1 || {
        cat "$TMP/copy-data.log" >&2
        die "crm copy-data failed"
    }
    log "  $(cat "$TMP/copy-data.log")"
    # Statistics for the planner and the visibility map for index-only
    # scans, then a checkpoint, so that none falls inside a measured run.
    pg_sql crm "VACUUM ANALYZE" >/dev/null
    pg_sql crm "CHECKPOINT" >/dev/null

    # The server CPUs and their two halves, for the two-server rows.
    local all=$SERVER_CPUS half_a="" half_b=""
    if [[ -n $SERVER_CPUS ]]; then
        local server_cpus=("${CPUS[@]:0:SERVER_CORES}") h=$((SERVER_CORES / 2))
        half_a=$(
            IFS=,
            echo "${server_cpus[*]:0:h}"
        )
        half_b=$(
            IFS=,
            echo "${server_cpus[*]:h:h}"
        )
    fi

    engine_start sqlite "$DB" "$all"
    engine_start pg "$PG_URI" "$all"
    log "  SQLite server on port ${ENGINE_PORT[sqlite]}, PostgreSQL server on ${ENGINE_PORT[pg]}"
    local status
    for name in sqlite pg; do
        status=$(curl -sS -o "$TMP/engine-$name-clients.html" -w '%{http_code}' \
            -b "session=$SESSION" "$(engine_url "$name" /clients)")
        [[ $status == 200 ]] || die "GET /clients on the $name server answered $status"
    done
    cmp -s "$TMP/engine-sqlite-clients.html" "$TMP/engine-pg-clients.html" ||
        die "GET /clients differs between the engines"
    log "  warming up"
    engine_warm sqlite
    engine_warm pg
    engine_trace_pages pg

    local run order page
    for ((run = 1; run <= RUNS; run++)); do
        log "engines, run $run of $RUNS"
        # The engines take turns going first, so that a drift of the
        # machine's load weighs on both alike.
        order=(sqlite pg)
        ((run % 2 == 0)) && order=(pg sqlite)
        for page in "${ENGINE_PAGES[@]}"; do
            if want "engines_page_$page"; then
                for name in "${order[@]}"; do
                    engine_measure "engines_page_$page" "$name" GET "/$page" get.lua 64 200
                done
            fi
            if want "engines_limit_$page"; then engine_limit "$page"; fi
        done
        for conns in 16 64; do
            want "engines_post_c$conns" || continue
            for name in "${order[@]}"; do
                engine_measure "engines_post_c$conns" "$name" POST /clients create_client.lua \
                    "$conns" "$OK_EMPTY"
                engine_drop_clients
            done
        done
    done
    engine_stop sqlite
    engine_stop pg

    if want engines_two_servers && [[ -z $SERVER_CPUS ]]; then
        log "engines: too few CPUs to split between two servers; two-server rows left out"
    elif want engines_two_servers; then
        log "engines: two servers on one database, CPUs $half_a and $half_b (the cluster on $all)"
        engine_start pg_a "$PG_URI" "$half_a"
        engine_start pg_b "$PG_URI" "$half_b"
        engine_warm pg_a
        engine_warm pg_b
        # One server alone leaves the other idle: its CPUs stay free for
        # the cluster, as they are for the two.
        for ((run = 1; run <= RUNS; run++)); do
            log "two servers, run $run of $RUNS"
            engine_measure engines_two_servers pg_a GET /clients get.lua 64 200 one
            engine_measure_split engines_two_servers pg_a pg_b
        done
        engine_stop pg_a
        engine_stop pg_b
    fi
    pg_stop

    # shellcheck disable=SC2034 # read by bench/run
    python3 "$ROOT/bench/engines.py" "$ENGINE_RESULTS" --runs "$RUNS" --duration "$DURATION" \
        --cpus "$all" --half-a "$half_a" --half-b "$half_b" >"$TMP/engines-table" || ENGINES_RC=1
}
