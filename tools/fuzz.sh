#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each on a scratch copy of its seed corpus (tests/fuzz/corpus/NAME):
#   tools/fuzz.sh [--seconds S | --runs N] [TARGET...]
# TARGET is settings, webstore, stage, stagesave, template, driver or replay (default: all). A crash stops with
# status 1 and leaves its input in build/fuzz/crashes/. Prints executions and time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-max_total_time=60)
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    *) break ;;
    esac
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings webstore stage stagesave template driver replay)
scripts/deps.sh fuzz
dir=build/fuzz
# -O1 with line tables only: stack traces name the lines, and the build takes less time.
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" \
    -DPEBBLEFORD_FUZZ=ON \
    -DPEBBLEFORD_TESTS=OFF -DPEBBLEFORD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
mkdir -p "$dir/crashes"
status=0
for t in "${targets[@]}"; do
    work=$(mktemp -d /tmp/pebbleford-fuzz-corpus-XXXXXX)
    cp -r "tests/fuzz/corpus/$t/." "$work/"
    log="$dir/fuzz_$t.log"
    if "$dir/tests/fuzz/fuzz_$t" "${limit[@]}" -max_len=65536 -timeout=30 -rss_limit_mb=2048 -close_fd_mask=3 \
        -artifact_prefix="$dir/crashes/$t-" "$work" >"$log" 2>&1; then
        result=$(grep -E "^Done [0-9]+ runs" "$log" | tail -n 1)
        echo "fuzz_$t: ${result:-finished} ($(find "$work" -type f | wc -l) inputs in the corpus)"
    else
        echo "fuzz_$t: FAILED, see $log and $dir/crashes/" >&2
        grep -E "ERROR|SUMMARY|Test unit written" "$log" | head -n 5 >&2 || true
        status=1
    fi
    rm -rf "$work"
done
exit $status
