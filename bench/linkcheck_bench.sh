#!/usr/bin/env bash
# Link check benchmark: 10,000 sources over 50 loopback hosts (127.0.0.1 to 127.0.0.50, one server
# that listens on them all) with a mix of healthy, slow, hanging and hostile replies, checked by
# `quellmark-db check-links`. Prints the run's time and peak memory, the largest number of requests
# the server saw at once on one host, and whether every healthy source came out alive.
#
#   bench/linkcheck_bench.sh [SOURCES]      (default 10000; BUILD_DIR, TIMEOUT (2 s), PORT (18431))
#
# Per 100 sources: 80 /ok, 8 /moved (301 to /ok), 5 /slow (1 s), 3 /missing (404), 2 /hang,
# and one each of /endless-header, /chunked (HEAD 501, then chunks without end) and /big-header
# (5 MB). Needs python3 and GNU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sources=${1:-10000}
timeout=${TIMEOUT:-2}
port=${PORT:-18431}
dbtool=$build/tools/quellmark-db
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen
"$dbtool" init "$work/WebSites.mdb" >/dev/null
python3 - "$work/WebSites.mdb" "$sources" "$port" <<'PY'
import sqlite3, sys
path, n, port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
mix = ["ok"] * 80 + ["moved"] * 8 + ["slow"] * 5 + ["missing"] * 3 + ["hang"] * 2 + \
      ["endless-header", "chunked", "big-header"]
c = sqlite3.connect(path)
rows = []
for i in range(n):
    kind = mix[i % len(mix)]
    host = "127.0.0.%d" % (1 + i % 50)
    rows.append(("K%06d" % i, str(i % 9), "%s %d" % (kind, i), "http://%s:%d/%s/%d" % (host, port, kind, i)))
c.executemany("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteURL) VALUES (?,?,?,?)", rows)
c.commit()
PY
python3 "$root/bench/linkcheck_server.py" --port "$port" >"$work/server.out" &
server=$!
for _ in $(seq 50); do grep -q ready "$work/server.out" 2>/dev/null && break; sleep 0.1; done

status=0
/usr/bin/time -v "$dbtool" check-links --timeout "$timeout" "$work/WebSites.mdb" >"$work/out.tsv" 2>"$work/err.txt" ||
    status=$?
kill -TERM $server
wait $server || true
figures=$(tail -1 "$work/server.out")

elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err.txt")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err.txt")
healthy_not_alive=$(awk -F'\t' 'NR > 1 && ($6 ~ /^(ok|slow|moved) /) && $2 != "alive" && $2 != "moved"' "$work/out.tsv" | wc -l)
echo "sources: $sources over 50 hosts, --timeout $timeout s (exit status $status: 1 means dead sources were found)"
echo "run: $elapsed, peak resident memory ${rss} kB"
grep '^quellmark-db: checked' "$work/err.txt" | sed 's/^quellmark-db: //'
echo "server: $figures"
echo "healthy sources (ok, slow, moved) not alive or moved: $healthy_not_alive"
for kind in hang endless-header chunked big-header missing; do
    printf '%-15s ' "$kind:"
    awk -F'\t' -v k="$kind" 'NR > 1 && index($6, k " ") == 1 {print $2}' "$work/out.tsv" | sort | uniq -c | tr '\n' ' '
    echo
done
((healthy_not_alive == 0))
