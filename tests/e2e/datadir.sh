#!/usr/bin/env bash
# The data folder under hostile conditions, each from a reproducer: progress is never replaced
# by defaults or set aside for the game's own writing, links are never written through or
# copied, leftovers of killed runs go at the next start, and a replay says why it differs.
# Needs no display.
GAME=$1 RES=$2
set -uo pipefail
WORK=$(mktemp -d /tmp/pebbleford-datadir-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# drive DIR COMMANDS...: the driver on data folder DIR; answers in $WORK/answers, stderr in $WORK/err.
drive() {
    local dir=$1
    shift
    printf '%s\n' "$@" | "$GAME" --resources "$RES" --drive - --data-dir "$dir" >"$WORK/answers" 2>"$WORK/err"
}
stored() { # stored DIR KEY: the value the next start reads
    drive "$1" "get $2" quit
    head -n 1 "$WORK/answers"
}

# --- set is bounded: what the game writes, the next start reads ------------------------------
D="$WORK/many"
python3 -c '
print("set max_stage 40")
for i in range(4200):
    print("set %s %d" % (("%04d" % i) + "k" * 252, i))
print("quit")
' | "$GAME" --resources "$RES" --drive - --data-dir "$D" >"$WORK/answers" 2>"$WORK/err"
grep -q '"error":"not set: ' "$WORK/answers" || fail "4,200 long keys: no set was refused"
[ "$(stored "$D" max_stage)" = '{"value":40}' ] || fail "4,200 long keys: max_stage is $(stored "$D" max_stage)"
ls "$D"/settings.json.bad* >/dev/null 2>&1 && fail "4,200 long keys: the next start set the file aside"

# --- a settings file that cannot be read is kept and never saved over -------------------------
D="$WORK/link" && mkdir -p "$D"
echo '{"max_stage": 30, "tutorial_done": 1}' >"$WORK/progress.json"
ln -s "$WORK/progress.json" "$D/settings.json"
drive "$D" "set max_stage 2" quit
[ -L "$D/settings.json" ] || fail "a settings.json link was replaced by a file"
grep -q '"max_stage": 30' "$WORK/progress.json" || fail "the file behind the link changed: $(cat "$WORK/progress.json")"
[ "$(grep -c "settings.json" "$WORK/err")" = 1 ] || fail "a settings.json link: not one line: $(cat "$WORK/err")"
grep -q "symbolic link" "$WORK/err" || fail "a settings.json link: the line does not say why: $(cat "$WORK/err")"

# --- a damaged file is kept under a free name, never replacing an older copy -----------------
D="$WORK/damaged" && mkdir -p "$D/settings.json.bad/inside"
echo '{"max_stage": 40, "max_sl' >"$D/settings.json"
drive "$D" "set max_stage 2" quit
grep -q '"max_stage": 40, "max_sl' "$D/settings.json.bad.1" 2>/dev/null ||
    fail "with a folder named settings.json.bad the damaged file was not kept: $(ls "$D")"
echo '{"max_stage": 41,' >"$D/settings.json"
drive "$D" quit
grep -q '"max_stage": 41,' "$D/settings.json.bad.2" 2>/dev/null || fail "a second damaged file was not kept: $(ls "$D")"
grep -q '"max_stage": 40, "max_sl' "$D/settings.json.bad.1" || fail "a second damaged file replaced the first"

# --- the log and the analytics file are not written through links ---------------------------
D="$WORK/logs" && mkdir -p "$D"
echo "keep me" >"$WORK/outside.txt"
ln -s "$WORK/outside.txt" "$D/pebbleford.log"
ln -s "$WORK/outside.txt" "$D/analytics.jsonl"
"$GAME" --resources "$RES" --headless --frames 5 --data-dir "$D" 2>"$WORK/err"
status=$?
[ "$status" = 0 ] || fail "links at the log files: exit $status: $(cat "$WORK/err")"
[ "$(cat "$WORK/outside.txt")" = "keep me" ] || fail "a log was written through a link: $(head -c 200 "$WORK/outside.txt")"
grep -q "pebbleford.log: is a symbolic link" "$WORK/err" || fail "the log link is not reported: $(cat "$WORK/err")"

# --- replays: the data folder is copied without links; every difference is named -------------
header=("pebbleford-replay 1" "seed 1" "screen 720 1280" "stage 1" "tutorial 0" "stages -" 'settings {"tutorial_done":1}' "d 0.016")
printf '%s\n' "${header[@]}" "end {}" >"$WORK/empty.rec"
"$GAME" --resources "$RES" --replay "$WORK/empty.rec" >"$WORK/end" 2>"$WORK/err"
status=$?
[ "$status" = 3 ] || fail "an end state of {}: exit $status, wanted 3"
grep -q 'the recorded end state is {}, expected an object of the keys "stage"' "$WORK/err" ||
    fail "an end state of {}: no message: $(cat "$WORK/err")"
printf '%s\n' "${header[@]}" "end $(cat "$WORK/end")" >"$WORK/good.rec"
D="$WORK/player" && mkdir -p "$D/sub" "$WORK/big"
echo '{"max_stage": 12, "tutorial_done": 1}' >"$D/settings.json"
head -c 1000000 /dev/zero >"$WORK/big/large"
ln -s "$WORK/big" "$D/biglink"
ln -s loop "$D/loop"
mkfifo "$D/fifo"
truncate -s 70M "$D/sub/sparse"
timeout 60 "$GAME" --resources "$RES" --replay "$WORK/good.rec" --data-dir "$D" >/dev/null 2>"$WORK/err"
status=$?
[ "$status" = 0 ] || fail "a data folder with links, a FIFO and a large file: replay exit $status: $(head -c 300 "$WORK/err")"
for what in "biglink is a symbolic link" "loop is a symbolic link" "fifo is not a regular file" \
    "sparse would take the copy past 64 MiB"; do
    grep -q "$what" "$WORK/err" || fail "replay: \"$what\" not said: $(head -c 300 "$WORK/err")"
done

# --- driver folders of killed runs go at the next start; a live run's stays -------------------
rm -rf "${TMPDIR:?}"/*
mkfifo "$WORK/cmds"
"$GAME" --resources "$RES" --drive "$WORK/cmds" >/dev/null 2>&1 &
killed=$!
exec 7>"$WORK/cmds"
echo "frames 1" >&7
for _ in $(seq 100); do [ -n "$(ls -A "$TMPDIR")" ] && break; sleep 0.1; done
{ kill -KILL "$killed" && wait "$killed"; } 2>/dev/null
exec 7>&-
[ -n "$(ls -A "$TMPDIR")" ] || fail "the killed driver left nothing to clean (the test is broken)"
rm -f "$WORK/cmds" && mkfifo "$WORK/cmds"
"$GAME" --resources "$RES" --drive "$WORK/cmds" >/dev/null 2>&1 &
live=$!
exec 7>"$WORK/cmds"
echo "frames 1" >&7
for _ in $(seq 100); do compgen -G "$TMPDIR/*-$live-*" >/dev/null && break; sleep 0.1; done
printf 'quit\n' | "$GAME" --resources "$RES" --drive - >/dev/null 2>&1
left=$(ls -A "$TMPDIR")
[ "$(echo "$left" | grep -c .)" = 1 ] && [[ "$left" == *"-$live-"* ]] ||
    fail "after a new start: wanted only the live run's folder, found: $left"
echo quit >&7
exec 7>&-
wait "$live"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the live run did not remove its own folder: $(ls -A "$TMPDIR")"

[ "$failures" = 0 ] || exit 1
echo "all data folder checks passed"
