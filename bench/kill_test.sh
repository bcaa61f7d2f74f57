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
#
#   bench/kill_test.sh restore [TRIALS]  (default 100)
#
# The restore mode: a catalog of a few MB is made once, with one backup of it, and then
# written further so that the two differ. Each trial copies the catalog and its Backups
# folder into a fresh folder, starts `quellmark-db restore` of that backup there, kills it
# with SIGKILL after a random delay within about 1.2 times a whole restore, then checks that
# the catalog passes the integrity check and holds exactly the rows it held before or
# exactly the backup's (a fingerprint of `quellmark-db export`), and that every file with a
# backup's final name passes the check. A restore run to its end in the same folder must
# then succeed, put the backup's rows in place and leave no temporary file behind.
# EXTRA_COMMITS (default 40) sets how many commits follow the backup.
#
#   bench/kill_test.sh salvage [TRIALS]  (default 100)
#
# The salvage mode: a catalog of a few MB is made once and damaged: the root page of the
# index WebSitesListing and one leaf page of DAMAGED_TABLE (default Notes; WebSites works
# too) are overwritten with zeros. A salvage is made of it once for reference. Each trial
# copies the damaged file into a fresh folder, starts `quellmark-db salvage` on it, kills it
# after a random delay within about 1.2 times a whole salvage, then checks that the damaged
# file's bytes are unchanged and that every file with a salvaged copy's final name passes the
# integrity check. A salvage run to its end in the same folder must then succeed, leave no
# temporary file, and hold as many sources and notes as the reference. Needs python3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
mode=${1:-}
case $mode in
backup | restore | salvage) trials=${2:-${TRIALS:-100}} ;;
*) mode=writes trials=${1:-${TRIALS:-200}} ;;
esac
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
# Runs the tool to its end as a user would after a kill: a lock file that the kill left before
# the tool wrote its details names no running program; the tool says so and how to remove it,
# which is done (and counted in told_locks) before the one retry.
told_locks=0
run_as_told() { # out err tool arguments...
    local out=$1 err=$2
    shift 2
    "$dbtool" "$@" >"$out" 2>"$err" && return 0
    grep -q 'names no running program' "$err" || return 1
    local lock
    lock=$(sed -n "s/.*remove it (rm -r '\(.*\)') and try again.*/\1/p" "$err")
    [[ -n $lock ]] || return 1
    told_locks=$((told_locks + 1))
    rm -rf -- "$lock"
    "$dbtool" "$@" >"$out" 2>"$err"
}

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

# Helpers of the restore and salvage modes.
sleep_ms() {
    sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Whether FILE passes the engine's integrity check. `quellmark-db check` also compares the
# search tables and fails on a difference there alone: only its integrity line counts here.
sound() {
    "$dbtool" check "$1" >"$work/check.out" 2>&1 || true
    grep -q '^integrity: ok$' "$work/check.out"
}

# The counts of sources and notes that the last check printed.
counted() {
    echo "$(sed -n 's/^sources: //p' "$work/check.out") sources, $(sed -n 's/^notes: //p' "$work/check.out") notes"
}

# A fingerprint of every row of the catalog FILE.
rows_of() {
    local sum
    if sum=$("$dbtool" export --format text "$1" 2>/dev/null | sha256sum); then
        echo "${sum%% *}"
    else
        echo unreadable
    fi
}

# Starts COMMAND... in the background in FOLDER, kills it with SIGKILL after DELAY ms and
# sets `ended` to finished or killed; stops the run when the command failed by itself.
run_and_kill() { # delay, what, folder, command...
    local delay=$1 what=$2 folder=$3
    shift 3
    (cd "$folder" && exec "$@") >/dev/null 2>"$work/run.err" &
    local pid=$!
    sleep_ms "$delay"
    kill -KILL "$pid" 2>/dev/null || true
    local status=0
    { wait "$pid"; } 2>/dev/null || status=$?
    if ((status == 0)); then
        ended=finished
    elif ((status == 128 + 9)); then
        ended=killed
    else
        echo "kill_test.sh: the $what failed by itself (status $status):" >&2
        cat "$work/run.err" >&2
        exit 1
    fi
}

keep_trial() { # folder, name, why
    rm -rf "${failures:?}/$2"
    mkdir -p "$failures"
    cp -r "$1" "$failures/$2"
    echo "$2: ${3%; } (files kept in $failures/$2)" >&2
}

restore_mode() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    local base=$work/catalog
    local db=$base/WebSites.mdb
    mkdir "$base"
    "$dbtool" init "$db" >/dev/null
    "$driver" write "$db" --seed "${SEED:-1}" --count "${COMMITS:-400}" >/dev/null 2>&1
    "$dbtool" backup "$db" >/dev/null
    local made=("$base"/Backups/WebSites-*.mdb)
    if ((${#made[@]} != 1)) || [[ ! -f ${made[0]} ]]; then
        echo "kill_test.sh: expected one backup in $base/Backups, found: ${made[*]}" >&2
        exit 1
    fi
    local name=${made[0]##*/}
    "$driver" write "$db" --seed "$((${SEED:-1} + 1))" --count "${EXTRA_COMMITS:-40}" >/dev/null 2>&1
    local old new size backup_size
    old=$(rows_of "$db")
    new=$(rows_of "${made[0]}")
    if [[ $old == unreadable || $new == unreadable || $old == "$new" ]]; then
        echo "kill_test.sh: the catalog and its backup must differ and both be readable" >&2
        exit 1
    fi
    size=$(stat -c %s "$db")
    backup_size=$(stat -c %s "${made[0]}")

    # The time of one whole restore sets the range of the delays.
    local trial_dir=$work/trial
    cp -r "$base" "$trial_dir"
    local start full_ms
    start=$(now_ms)
    "$dbtool" restore --database "$trial_dir/WebSites.mdb" "$trial_dir/Backups/$name" >/dev/null
    full_ms=$(($(now_ms) - start + 1))
    local max=$((full_ms * 12 / 10 + 5))

    local completed=0 killed=0 left=0 was_old=0 was_new=0 neither=0 checked=0 bad=0
    local final_failed=0 final_wrong=0 left_after=0
    for ((trial = 1; trial <= trials; trial++)); do
        rm -rf "$trial_dir"
        cp -r "$base" "$trial_dir"
        local target=$trial_dir/WebSites.mdb from=$trial_dir/Backups/$name failed=()
        local delay=$(((RANDOM * 32768 + RANDOM) % max))
        run_and_kill "$delay" restore "$trial_dir" "$dbtool" restore --database "$target" "$from"
        if [[ $ended == finished ]]; then completed=$((completed + 1)); else killed=$((killed + 1)); fi
        if [[ -e $trial_dir/WebSites-restoring.partial ]] || compgen -G "$trial_dir/Backups/*.partial" >/dev/null; then
            left=$((left + 1))
        fi

        local rows=unsound
        sound "$target" && rows=$(rows_of "$target")
        if [[ $rows == "$old" ]]; then
            was_old=$((was_old + 1))
        elif [[ $rows == "$new" ]]; then
            was_new=$((was_new + 1))
        else
            neither=$((neither + 1))
            failed+=("the catalog is neither the old one nor the backup ($rows)")
        fi
        local file
        for file in "$trial_dir"/Backups/WebSites-*.mdb; do
            [[ -e $file ]] || continue
            checked=$((checked + 1))
            if ! sound "$file"; then
                bad=$((bad + 1))
                failed+=("${file##*/} fails its check")
            fi
        done

        if ! run_as_told /dev/null "$work/final.err" restore --database "$target" "$from"; then
            final_failed=$((final_failed + 1))
            failed+=("the restore run to its end failed: $(tr '\n' ' ' <"$work/final.err")")
        elif ! sound "$target" || [[ $(rows_of "$target") != "$new" ]]; then
            final_wrong=$((final_wrong + 1))
            failed+=("the restore run to its end did not put the backup's rows in place")
        fi
        local leftovers
        leftovers=$(
            compgen -G "$trial_dir/WebSites-restoring.partial"
            compgen -G "$trial_dir/Backups/*.partial"
        ) || true
        if [[ -n $leftovers ]]; then
            left_after=$((left_after + 1))
            failed+=("left after a restore run to its end: ${leftovers//$'\n'/ }")
        fi
        if ((${#failed[@]} > 0)); then
            keep_trial "$trial_dir" "restore-trial-$trial" "$(printf '%s; ' "${failed[@]}")"
        fi
        ((trial % 20 != 0)) || echo "... $trial trials" >&2
    done
    rm -rf "$trial_dir"

    cat <<EOF
restore trials: $trials (seed $seed; catalog $size bytes, backup $backup_size bytes, a whole restore ${full_ms} ms, kill after 0-${max} ms)
restores that finished before the kill: $completed
restores killed midway: $killed (trials that left a temporary file: $left)
catalog after the kill: the old one $was_old, the backup's $was_new, neither $neither
files with a backup's name checked: $checked, failing the check: $bad
restores run to their end that failed: $final_failed, that left other rows than the backup's: $final_wrong
trials with a temporary file left after a restore run to its end: $left_after
lock files left by a kill that the tool named, and that were removed as it told: $told_locks
EOF
    ((neither + bad + final_failed + final_wrong + left_after == 0))
}

# Overwrites with zeros the root page of the index WebSitesListing and one leaf page of TABLE
# in FILE, found by walking down the table's tree from its root through the middle child of
# each interior page. Prints the page size and the two page numbers.
damage_catalog() { # file, table
    python3 - "$1" "$2" <<'EOF'
import sqlite3, sys

path, table = sys.argv[1], sys.argv[2]
con = sqlite3.connect(path)
size = con.execute("PRAGMA page_size").fetchone()[0]
index = con.execute("SELECT rootpage FROM sqlite_master WHERE name = 'WebSitesListing'").fetchone()[0]
root = con.execute("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", (table,)).fetchone()[0]
con.close()

with open(path, "r+b") as f:
    def page(number):
        f.seek((number - 1) * size)
        data = f.read(size)
        return data, 100 if number == 1 else 0

    leaf = root
    while True:
        data, head = page(leaf)
        kind = data[head]
        if kind == 0x0D:
            break
        if kind != 0x05:
            sys.exit(f"page {leaf} of {table} is not a table b-tree page (type {kind})")
        cells = int.from_bytes(data[head + 3:head + 5], "big")
        children = [int.from_bytes(data[at:at + 4], "big")
                    for at in (int.from_bytes(data[head + 12 + 2 * i:head + 14 + 2 * i], "big") for i in range(cells))]
        children.append(int.from_bytes(data[head + 8:head + 12], "big"))
        leaf = children[len(children) // 2]
    if leaf == root:
        sys.exit(f"{table} fits in its root page: there is no leaf below it to damage")
    for number in (index, leaf):
        f.seek((number - 1) * size)
        f.write(bytes(size))
print(size, index, leaf)
EOF
}

salvage_mode() {
    if ! command -v python3 >/dev/null; then
        echo "kill_test.sh: the salvage mode needs python3 to damage its catalog" >&2
        exit 2
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    local table=${DAMAGED_TABLE:-Notes}
    local damaged=$work/WebSites.mdb
    "$dbtool" init "$damaged" >/dev/null
    "$driver" write "$damaged" --seed "${SEED:-1}" --count "${COMMITS:-400}" >/dev/null 2>&1
    local page_size index_page leaf_page
    read -r page_size index_page leaf_page < <(damage_catalog "$damaged" "$table")
    [[ -n $leaf_page ]] || exit 1
    if sound "$damaged"; then
        echo "kill_test.sh: the damaged catalog still passes the integrity check" >&2
        exit 1
    fi
    local size hash
    size=$(stat -c %s "$damaged")
    hash=$(sha256sum "$damaged" | cut -d' ' -f1)

    # A salvage run once to its end: the reference for the counts, and its time sets the
    # range of the delays.
    local reference=$work/reference
    mkdir "$reference"
    cp "$damaged" "$reference/"
    local start full_ms
    start=$(now_ms)
    "$dbtool" salvage "$reference/WebSites.mdb" >"$work/reference.out"
    full_ms=$(($(now_ms) - start + 1))
    local max=$((full_ms * 12 / 10 + 5))
    local made expected tables
    made=$(sed -n 's/^Salvaged into \(.*\) in [0-9.]* s .*/\1/p' "$work/reference.out")
    sound "$made" || {
        echo "kill_test.sh: the reference salvage $made fails its check" >&2
        exit 1
    }
    expected=$(counted)
    tables=$(sed -n 's/^  \(.*\)$/\1/p' "$work/reference.out" | paste -sd';' | sed 's/;/; /g')

    local completed=0 killed=0 left=0 touched=0 checked=0 bad=0 final_failed=0 left_after=0 differ=0
    local trial_dir=$work/trial
    for ((trial = 1; trial <= trials; trial++)); do
        rm -rf "$trial_dir"
        mkdir "$trial_dir"
        cp "$damaged" "$trial_dir/"
        local file=$trial_dir/WebSites.mdb failed=()
        local delay=$(((RANDOM * 32768 + RANDOM) % max))
        run_and_kill "$delay" salvage "$trial_dir" "$dbtool" salvage "$file"
        if [[ $ended == finished ]]; then completed=$((completed + 1)); else killed=$((killed + 1)); fi
        if compgen -G "$trial_dir/*.partial*" >/dev/null; then left=$((left + 1)); fi

        local copy
        for copy in "$trial_dir"/WebSites-salvaged-*.mdb; do
            [[ -e $copy ]] || continue
            checked=$((checked + 1))
            if ! sound "$copy"; then
                bad=$((bad + 1))
                failed+=("${copy##*/} fails its check")
            fi
        done

        if ! run_as_told "$work/final.out" "$work/final.err" salvage "$file"; then
            final_failed=$((final_failed + 1))
            failed+=("the salvage run to its end failed: $(tr '\n' ' ' <"$work/final.err")")
        else
            made=$(sed -n 's/^Salvaged into \(.*\) in [0-9.]* s .*/\1/p' "$work/final.out")
            if ! sound "$made" || [[ $(counted) != "$expected" ]]; then
                differ=$((differ + 1))
                failed+=("the salvage run to its end holds $(tr '\n' ' ' <"$work/check.out")not $expected")
            fi
        fi
        local leftovers
        leftovers=$(compgen -G "$trial_dir/*.partial*") || true
        if [[ -n $leftovers ]]; then
            left_after=$((left_after + 1))
            failed+=("left after a salvage run to its end: ${leftovers//$'\n'/ }")
        fi
        if [[ $(sha256sum "$file" | cut -d' ' -f1) != "$hash" ]]; then
            touched=$((touched + 1))
            failed+=("the damaged catalog changed")
        fi
        if ((${#failed[@]} > 0)); then
            keep_trial "$trial_dir" "salvage-trial-$trial" "$(printf '%s; ' "${failed[@]}")"
        fi
        ((trial % 20 != 0)) || echo "... $trial trials" >&2
    done
    rm -rf "$trial_dir"

    cat <<EOF
salvage trials: $trials (seed $seed; damaged catalog $size bytes, pages of $page_size bytes: WebSitesListing's root $index_page and $table's leaf $leaf_page zeroed; a whole salvage ${full_ms} ms, kill after 0-${max} ms)
reference salvage: $expected; $tables
salvages that finished before the kill: $completed
salvages killed midway: $killed (trials that left a temporary file: $left)
trials after which the damaged catalog had changed: $touched
files with a salvaged copy's name checked: $checked, failing the check: $bad
salvages run to their end that failed: $final_failed, holding other counts than the reference: $differ
trials with a temporary file left after a salvage run to its end: $left_after
lock files left by a kill that the tool named, and that were removed as it told: $told_locks
EOF
    ((touched + bad + final_failed + differ + left_after == 0))
}

if ! [[ $trials =~ ^[1-9][0-9]*$ ]] || ((max_delay < min_delay)); then
    echo "usage: kill_test.sh [backup|restore|salvage] [TRIALS]  (MIN_DELAY_MS <= MAX_DELAY_MS)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=$build/kill-test-failures
export QT_QPA_PLATFORM=offscreen
RANDOM=$seed
if [[ $mode != writes ]]; then
    rm -rf "$work"
    "${mode}_mode"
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
