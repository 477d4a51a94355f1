#!/usr/bin/env bash
# Where each list page's CPU goes: runs a server built with frame pointers
# and debug information on a seeded file (bench/run's base layout, kept with
# BENCH_KEEP=1), loads one page at a time with wrk and samples the server
# with perf; prints the top entries per page by their own time, and the
# share of a few groups (SQLite, kernel, allocation, our code).
#
#   bench/profile_pages.sh BINARY DB [PAGE...]
#
# Build the binary with
#   cmake -S . -B build/profile -DCMAKE_BUILD_TYPE=Release \
#       "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer" && cmake --build build/profile --target crm
# Environment: PROFILE_SECONDS (default 5), PROFILE_TOP (default 15).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "$1")
DB=$(realpath "$2")
shift 2
PAGES=("$@")
((${#PAGES[@]})) || PAGES=(clients customers services scheduling payments questions answers)
SECONDS_EACH=${PROFILE_SECONDS:-5}
TOP=${PROFILE_TOP:-15}

TMP=$(mktemp -d "${TMPDIR:-/tmp}/crm-profile.XXXXXX")
SERVER_PID=""
cleanup() {
    if [[ -n $SERVER_PID ]]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$TMP"
}
trap cleanup EXIT

cp "$DB" "$TMP/profile.db"
SESSION=$(sqlite3 "$TMP/profile.db" "SELECT session_id FROM sessions ORDER BY expires DESC LIMIT 1")
taskset -c 0-3 "$BIN" --addr 127.0.0.1:0 --db "$TMP/profile.db" \
    --templates "$ROOT/internal/templates" >"$TMP/server.log" 2>"$TMP/server.err" &
SERVER_PID=$!
for ((i = 0; i < 100; i++)); do
    PORT=$(grep -m1 -o 'localhost:[0-9]*' "$TMP/server.log" | cut -d: -f2 || true)
    [[ -n $PORT ]] && break
    sleep 0.1
done
[[ -n $PORT ]] || { cat "$TMP/server.err" >&2; exit 1; }

for page in "${PAGES[@]}"; do
    url=http://127.0.0.1:$PORT/$page
    CRM_WRK_DIR=$ROOT/bench/wrk CRM_SESSION=$SESSION taskset -c 4-7 wrk -t2 -c16 -d1s \
        -s "$ROOT/bench/wrk/get.lua" "$url" >/dev/null
    CRM_WRK_DIR=$ROOT/bench/wrk CRM_SESSION=$SESSION taskset -c 4-7 wrk -t4 -c64 \
        -d"$((SECONDS_EACH + 1))s" -s "$ROOT/bench/wrk/get.lua" "$url" >"$TMP/wrk.out" 2>&1 &
    wrk_pid=$!
    sleep 0.5
    perf record -q -F 1999 -g -p "$SERVER_PID" -o "$TMP/$page.data" -- sleep "$SECONDS_EACH" \
        >/dev/null 2>&1
    wait "$wrk_pid"
    echo "== GET /$page: $(grep -m1 'Requests/sec' "$TMP/wrk.out" | tr -s ' ')"
    perf report -i "$TMP/$page.data" --no-children --sort dso,sym --stdio 2>/dev/null |
        grep -E '^ +[0-9]' | head -n "$TOP" | sed 's/ \+/ /g' || true
    # Shares by group, from each sample's own function.
    perf report -i "$TMP/$page.data" --no-children --sort dso,sym --stdio -g none 2>/dev/null |
        awk '/^ +[0-9.]+%/ {
            p = $1; sub(/%/, "", p); line = $0
            if (line ~ /\[k\]/) g = "kernel"
            else if (line ~ /libsqlite3/) g = "sqlite"
            else if (line ~ /malloc|free|_int_|tcache|operator new|operator delete|cfree/) g = "allocator"
            else if (line ~ /libc\.so|libstdc\+\+/) g = "libc/libstdc++ other"
            else if (line ~ /crm /) g = "crm"
            else g = "other"
            s[g] += p }
            END { printf "   groups:"; for (g in s) printf " %s %.1f%%", g, s[g]; print "" }' || true
done
