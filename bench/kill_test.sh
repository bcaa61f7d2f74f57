#!/usr/bin/env bash
# Kill test: does a save that the program reported as done survive the process dying at
# any moment, and does the file stay sound?
#
#   bench/kill_test.sh [TRIALS]          (default 200; TRIALS=... works as well)
#
# Each trial makes a fresh research database with quellmark-db init, starts
# quellmark-kill-driver saving texts into it through the store (the editor's save path, plus
# new sources and notes), kills it with SIGKILL after a random delay, then runs
# `quellmark-db check` on the file (which first rolls back a hot journal, as the program does
# when it opens the file) and lets the driver verify that every row it reported as committed
# holds its last reported text or a later one.
#
# Needs a build with the benchmarks:
#   cmake -S . -B build -G Ninja -DQUELLMARK_BUILD_BENCH=ON
#   cmake --build build --target quellmark-kill-driver quellmark-db
# Settings (environment): BUILD_DIR (default build), MIN_DELAY_MS (20), MAX_DELAY_MS (2000),
# SEED (the driver's seeds and the delays follow from it; default random).
# Files of failed trials are kept under $BUILD_DIR/kill-test-failures/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
trials=${1:-${TRIALS:-200}}
min_delay=${MIN_DELAY_MS:-20}
max_delay=${MAX_DELAY_MS:-2000}
seed=${SEED:-$RANDOM}
driver=$build/bench/quellmark-kill-driver
dbtool=$build/tools/quellmark-db

if [[ ! -x $driver || ! -x $dbtool ]]; then
    cat >&2 <<EOF
kill_test.sh: $driver or $dbtool is missing. Build them with
  cmake -S "$root" -B "$build" -G Ninja -DQUELLMARK_BUILD_BENCH=ON
  cmake --build "$build" --target quellmark-kill-driver quellmark-db
EOF
    exit 2
fi
if ! [[ $trials =~ ^[1-9][0-9]*$ ]] || ((max_delay < min_delay)); then
    echo "usage: kill_test.sh [TRIALS]  (MIN_DELAY_MS <= MAX_DELAY_MS)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=$build/kill-test-failures
export QT_QPA_PLATFORM=offscreen
RANDOM=$seed

commits=0 hot=0 corrupt=0 lost=0 last_lost=0 unexpected=0 killed_starting=0

keep() { # trial, why
    mkdir -p "$failures/trial-$1"
    cp "$work"/* "$failures/trial-$1/" 2>/dev/null || true
    echo "trial $1: $2 (files kept in $failures/trial-$1)" >&2
}

for ((trial = 1; trial <= trials; trial++)); do
    db=$work/research.mdb
    rm -f "$work"/*
    "$dbtool" init "$db" >/dev/null
    delay=$((min_delay + (RANDOM * 32768 + RANDOM) % (max_delay - min_delay + 1)))

    "$driver" write "$db" --seed "$((seed * 100000 + trial))" >"$work/log" 2>"$work/driver.err" &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    { wait "$pid"; } 2>/dev/null || status=$?
    if ((status != 128 + 9)); then
        echo "kill_test.sh: the driver ended by itself (status $status) before the kill:" >&2
        cat "$work/driver.err" >&2
        exit 1
    fi

    n=$(grep -c '^committed ' "$work/log" || true)
    commits=$((commits + n))
    ((n > 0)) || killed_starting=$((killed_starting + 1))
    [[ -e $db-journal ]] && hot=$((hot + 1))
    ((trial % 20 != 0)) || echo "... $trial trials, $commits commits reported" >&2

    if ! "$dbtool" check "$db" >"$work/check.out" 2>&1 || ! grep -q '^integrity: ok$' "$work/check.out"; then
        corrupt=$((corrupt + 1))
        keep "$trial" "check failed: $(tr '\n' ' ' <"$work/check.out")"
        continue
    fi
    if ((n == 0)); then
        continue
    fi
    verdict=$("$driver" verify "$db" "$work/log" 2>"$work/verify.err") || true
    if ! [[ $verdict =~ ^reported\ [0-9]+\ rows,\ lost\ ([0-9]+),\ last\ commit\ (present|LOST),\ unexpected\ ([0-9]+)$ ]]; then
        corrupt=$((corrupt + 1))
        keep "$trial" "the file could not be verified: $(tr '\n' ' ' <"$work/verify.err")"
        continue
    fi
    lost=$((lost + BASH_REMATCH[1]))
    [[ ${BASH_REMATCH[2]} == LOST ]] && last_lost=$((last_lost + 1))
    unexpected=$((unexpected + BASH_REMATCH[3]))
    if ((BASH_REMATCH[1] + BASH_REMATCH[3] > 0)); then
        keep "$trial" "$verdict; $(tr '\n' ' ' <"$work/verify.err")"
    fi
done

cat <<EOF
trials: $trials (seed $seed, kill after ${min_delay}-${max_delay} ms)
commits reported: $commits
trials killed before the first commit: $killed_starting
hot journals left by the kill: $hot
corrupt files: $corrupt
committed rows lost: $lost (trials whose last reported commit was lost: $last_lost)
rows newer than any commit could make them: $unexpected
EOF
((corrupt + lost + unexpected == 0))
