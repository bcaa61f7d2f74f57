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
#
#   bench/kill_test.sh backup [TRIALS]   (default 100)
#
# The backup mode: a database of a few MB is made once by the driver; each trial starts
# `quellmark-db backup` on it, kills it with SIGKILL after a random delay within about the
# time a whole backup takes, then checks every file that carries a backup's final name
# (`quellmark-db check`, which runs the engine's integrity check) and that the database's
# bytes are what they were. The Backups folder stays from trial to trial, so each backup
# also meets what the killed ones left behind; a last backup run to its end must leave no
# temporary file. COMMITS (default 400, about 4 MB) sets the size of the database.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
trials=${1:-${TRIALS:-200}}
[[ $trials == backup ]] && trials=${2:-${TRIALS:-100}}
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
backup_mode() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    local db=$work/WebSites.mdb backups=$work/Backups
    "$dbtool" init "$db" >/dev/null
    "$driver" write "$db" --seed "${SEED:-1}" --count "${COMMITS:-400}" >/dev/null
    local size hash
    size=$(stat -c %s "$db")
    hash=$(sha256sum "$db" | cut -d' ' -f1)
    # The time of one whole backup sets the range of the delays.
    local start end full_ms
    start=$(date +%s%N)
    "$dbtool" backup "$db" >/dev/null
    end=$(date +%s%N)
    full_ms=$(((end - start) / 1000000 + 1))
    local max=$((full_ms * 12 / 10 + 5))

    local completed=0 killed=0 bad=0 touched=0 left=0 checked=0
    for ((trial = 1; trial <= trials; trial++)); do
        local delay=$(((RANDOM * 32768 + RANDOM) % max))
        "$dbtool" backup "$db" >/dev/null 2>"$work/backup.err" &
        local pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -KILL "$pid" 2>/dev/null || true
        local status=0
        { wait "$pid"; } 2>/dev/null || status=$?
        if ((status == 0)); then
            completed=$((completed + 1))
        elif ((status == 128 + 9)); then
            killed=$((killed + 1))
        else
            echo "kill_test.sh: the backup failed by itself (status $status):" >&2
            cat "$work/backup.err" >&2
            exit 1
        fi
        if compgen -G "$backups/*.partial" >/dev/null; then left=$((left + 1)); fi
        local file
        for file in "$backups"/WebSites-*.mdb; do
            [[ -e $file ]] || continue
            checked=$((checked + 1))
            if ! "$dbtool" check "$file" >"$work/check.out" 2>&1 || ! grep -q '^integrity: ok$' "$work/check.out"; then
                bad=$((bad + 1))
                mkdir -p "$failures/backup-trial-$trial"
                cp "$file" "$failures/backup-trial-$trial/"
                echo "trial $trial: $file fails its check (kept in $failures/backup-trial-$trial)" >&2
            fi
        done
        if [[ $(sha256sum "$db" | cut -d' ' -f1) != "$hash" ]]; then
            touched=$((touched + 1))
            echo "trial $trial: the database changed" >&2
        fi
        ((trial % 20 != 0)) || echo "... $trial trials" >&2
    done
    "$dbtool" backup "$db" >/dev/null
    local leftovers_after_last=0
    if compgen -G "$backups/*.partial" >/dev/null; then leftovers_after_last=1; fi

    cat <<EOF
backup trials: $trials (seed $seed; database $size bytes, a whole backup ${full_ms} ms, kill after 0-${max} ms)
backups that finished before the kill: $completed
backups killed midway: $killed (trials that left a temporary file: $left)
files with a backup's name checked: $checked, failing the check: $bad
trials after which the database had changed: $touched
temporary files left after a backup run to its end: $leftovers_after_last
EOF
    ((bad + touched + leftovers_after_last == 0))
}

if ! [[ $trials =~ ^[1-9][0-9]*$ ]] || ((max_delay < min_delay)); then
    echo "usage: kill_test.sh [TRIALS]  (MIN_DELAY_MS <= MAX_DELAY_MS)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=$build/kill-test-failures
export QT_QPA_PLATFORM=offscreen
RANDOM=$seed
if [[ ${1:-} == backup ]]; then
    rm -rf "$work"
    backup_mode
    exit
fi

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
