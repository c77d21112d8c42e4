#!/usr/bin/env bash
# Measures the built page as a phone on a slow network sees it: Lighthouse (mobile profile:
# slow 4G, a CPU four times slower) against the page served gzip by tools/web/serve.py, the
# median of several runs, then tests/web/measure.js (transfer, start, flights at 3x, idle).
# Usage: tools/web/audit.sh [BUILD_WEB_FOLDER] [--runs N] [--out DIR] [--no-measure]
# (default build/web, 3 runs, the reports in build/audit/)
set -euo pipefail
cd "$(dirname "$0")/../.."

folder=build/web
runs=3
out=build/audit
measure=1
while [ $# -gt 0 ]; do
    case $1 in
    --runs)
        [ $# -ge 2 ] || { echo "audit: --runs needs a number" >&2; exit 2; }
        runs=$2
        shift
        ;;
    --out)
        [ $# -ge 2 ] || { echo "audit: --out needs a folder" >&2; exit 2; }
        out=$2
        shift
        ;;
    --no-measure) measure=0 ;;
    -h | --help)
        sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "audit: unknown option $1 (use --runs N, --out DIR, --no-measure)" >&2
        exit 2
        ;;
    *) folder=$1 ;;
    esac
    shift
done
case $runs in '' | *[!0-9]* | 0) echo "audit: --runs takes a whole number above 0, not '$runs'" >&2; exit 2 ;; esac
[ -f "$folder/index.html" ] || { echo "audit: $folder holds no built page (run scripts/web --build)" >&2; exit 1; }
chrome=${CHROME_PATH:-/usr/bin/chromium}
[ -x "$chrome" ] || { echo "audit: no Chromium at $chrome (scripts/deps.sh web installs it)" >&2; exit 1; }

# Lighthouse at the version of the lock file, in its own git-ignored folder.
lh=tools/web/lighthouse
want=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["packages"]["node_modules/lighthouse"]["version"])' \
    "$lh/package-lock.json")
have=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' \
    "$lh/node_modules/lighthouse/package.json" 2>/dev/null || true)
if [ "$want" != "$have" ]; then
    (cd "$lh" && npm ci --no-audit --no-fund --loglevel=error) ||
        { echo "audit: Lighthouse $want could not be installed from npm" >&2; exit 1; }
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
PEBBLEFORD_WEB_QUIET=1 python3 tools/web/serve.py "$folder" "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
url="http://127.0.0.1:$port/"
for _ in $(seq 50); do
    python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=1)' "$url" 2>/dev/null && break
    sleep 0.1
done

mkdir -p "$out"
rm -f "$out"/lighthouse-*.json
for i in $(seq "$runs"); do
    # A fresh browser profile each run: a first visit, no offline copy yet.
    CHROME_PATH=$chrome "$lh/node_modules/.bin/lighthouse" "$url" --quiet --output=json \
        --output-path="$out/lighthouse-$i.json" --only-categories=performance,accessibility \
        --chrome-flags="--headless=new --no-sandbox" ||
        { echo "audit: Lighthouse run $i failed" >&2; exit 1; }
done

python3 - "$out" "$runs" <<'PY'
import json, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
reports = [json.load(open(f"{out}/lighthouse-{i}.json")) for i in range(1, runs + 1)]
def figure(name, get, fmt):
    values = [get(r) for r in reports]
    print(f"  {name:<28} {fmt(statistics.median(values)):>10}   runs: {', '.join(fmt(v) for v in values)}")
print(f"Lighthouse {reports[0]['lighthouseVersion']}, mobile, median of {runs}:")
figure("performance", lambda r: r["categories"]["performance"]["score"] * 100, lambda v: f"{v:.0f}")
figure("accessibility", lambda r: r["categories"]["accessibility"]["score"] * 100, lambda v: f"{v:.0f}")
figure("total blocking time", lambda r: r["audits"]["total-blocking-time"]["numericValue"], lambda v: f"{v:.0f} ms")
figure("speed index", lambda r: r["audits"]["speed-index"]["numericValue"] / 1000, lambda v: f"{v:.2f} s")
figure("transferred (first visit)", lambda r: r["audits"]["total-byte-weight"]["numericValue"] / 1024,
       lambda v: f"{v:,.0f} KiB")
# What the bytes are, from the median run by weight.
by_weight = sorted(reports, key=lambda r: r["audits"]["total-byte-weight"]["numericValue"])[len(reports) // 2]
for item in by_weight["audits"]["total-byte-weight"]["details"]["items"]:
    print(f"    {item['totalBytes'] / 1024:8,.0f} KiB  {item['url']}")
PY

if [ "$measure" = 1 ]; then
    # measure.js drives Chromium with the browser test's playwright-core.
    pw=$(python3 -c 'import json; print(json.load(open("tests/web/package-lock.json"))["packages"]["node_modules/playwright-core"]["version"])')
    have=$(python3 -c 'import json; print(json.load(open("tests/web/node_modules/playwright-core/package.json"))["version"])' 2>/dev/null || true)
    if [ "$pw" != "$have" ]; then
        (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) ||
            { echo "audit: playwright-core $pw could not be installed from npm" >&2; exit 1; }
    fi
    echo "measure.js (390x844 at 3x):"
    node tests/web/measure.js "$folder"
fi
