#!/usr/bin/env bash
# Bad input, bad files and faults from outside, each from a reproducer: the game answers, stops
# with one message and the documented exit status, keeps the player's progress and leaves no
# temporary folder behind. Needs no display.
GAME=$1 RES=$2
set -uo pipefail
FIX="$(cd "$(dirname "$0")/.." && pwd)/fixtures"
STAGES="$(dirname "$GAME")/tools/stages"
WORK=$(mktemp -d /tmp/pebbleford-robust-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# Every temporary folder the game makes goes here, so that leftovers can be counted.
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect STATUS OUTPUT-FRAGMENT COMMAND...: the status, and the fragment in stdout+stderr.
expect() {
    local want=$1 fragment=$2
    shift 2
    local out status
    out=$("$@" 2>&1)
    status=$?
    [ "$status" = "$want" ] || fail "$* -> exit $status, wanted $want: $(echo "$out" | head -c 300)"
    [[ "$out" == *"$fragment"* ]] || fail "$* -> no \"$fragment\" in: $(echo "$out" | head -c 300)"
}
no_leftovers() {
    local left
    left=$(ls -A "$TMPDIR")
    [ -z "$left" ] || fail "$1 left temporary folders behind: $left"
    rm -rf "${TMPDIR:?}"/*
}

# --- Options: one line, exit 2; --help lists what the parser takes -------------------------
for args in "--frames" "--frames x" "--seed -1" "--screen 0x0" "--stage 0" "--bogus" \
    "--drive a --replay b" "--record r --headless" "--frame-cache" "--frame-cache maybe"; do
    # shellcheck disable=SC2086
    expect 2 "pebbleford: " "$GAME" $args
    # shellcheck disable=SC2086
    [ "$("$GAME" $args 2>&1 | wc -l)" = 1 ] || fail "$args: more than one line"
done
help=$("$GAME" --help)
for opt in --headless --frames --screenshot --stage --seed --data-dir --resources --stages --screen \
    --drive --record --replay --tutorial --frame-cache --help; do
    [[ "$help" == *"$opt"* ]] || fail "--help does not list $opt"
    [ "$opt" = --help ] || [ "$opt" = --headless ] || [ "$opt" = --tutorial ] ||
        [[ "$("$GAME" "$opt" 2>&1)" == *"needs a value"* ]] || fail "$opt without its value is not an error"
done
[[ "$(echo "$help" | tr -s ' \n' ' ')" == *"window runs: a fresh one"* ]] || fail "--help does not say how the seed defaults"

# --- Stage files: one message and exit 1, in the game and in the stage tool ------------------
# The file is read before the first frame: however few frames the run has, it stops on it.
for f in number_overflow floor_int_max floor_too_high unknown_tile_key deep_nesting duplicate_key; do
    for frames in 1 5; do
        expect 1 "$f.json: " "$GAME" --resources "$RES" --stages "$FIX/stages/$f.json" --headless \
            --frames $frames --data-dir "$WORK/data"
    done
    [ "$("$GAME" --resources "$RES" --stages "$FIX/stages/$f.json" --headless --frames 1 \
        --data-dir "$WORK/data" 2>&1 | wc -l)" = 1 ] || fail "$f.json: more than one line"
    expect 1 "$f.json: " "$STAGES" check "$FIX/stages/$f.json"
done
expect 0 "all good" "$STAGES" check "$RES/Table/Stage.json"

# --- Resource files: a damaged one stops start-up naming it --------------------------------
broken() { # broken FILE CONTENT FRAGMENT
    rm -rf "$WORK/res" && cp -r "$RES" "$WORK/res"
    printf '%s' "$2" >"$WORK/res/$1"
    expect 1 "$3" "$GAME" --resources "$WORK/res" --headless --frames 5 --data-dir "$WORK/data"
}
broken fonts.json '{"text": "DejaVuSans.ttf"}' 'fonts.json: "text" must be a non-empty array'
broken fonts.json '{"text": []}' 'fonts.json: "text" must be a non-empty array'
broken Config.json '{"IconAtlas": 1e400}' 'Config.json: line 1, column 15: number overflow'
broken templates/PopupFail.json "$(printf '%*s' 3000 '' | tr ' ' '[')" 'PopupFail.json: line 1, column 65: nested more than 64'
broken templates/Tile.json '{"name": "Tile", "children": [3]}' 'Tile.json: /Tile: a node must be an object'
broken sprites/UI.json '{"texture": "UI.png", "sprites": {"a": {"x": 0, "y": 0, "w": 0, "h": 5}}}' \
    'UI.json: sprites/a: "w" must be a whole number from 1'
broken publisher.json '{"ads_sdk_key": 5}' 'publisher.json: "ads_sdk_key" must be a string'
broken SoundPlayer.json '{"soundDatas": [], "soundDatas": []}' 'appears twice'
expect 1 "holds no Config.json" "$GAME" --resources "$WORK/nowhere" --headless --frames 5 --data-dir "$WORK/data"
# A copied binary finds no resources beside it and says where it looked.
mkdir -p "$WORK/copy/bin" && cp "$GAME" "$WORK/copy/bin/pebbleford"
expect 1 "no resource folder beside the executable" "$WORK/copy/bin/pebbleford" --headless --frames 5 \
    --data-dir "$WORK/data"
ln -s "$RES" "$WORK/copy/resources"
expect 0 "" "$WORK/copy/bin/pebbleford" --headless --frames 5 --data-dir "$WORK/data"

# --- Driver: every line answered, whatever its bytes ---------------------------------------
answers=$(printf 'state \xff\nclick \xc3\nset k\xed\xa0\x80 1\nquit extra\nframes 1 2\nget a\nquit\n' |
    "$GAME" --resources "$RES" --drive - 2>&1)
[ "$(echo "$answers" | wc -l)" = 7 ] || fail "driver: not one answer per line: $answers"
echo "$answers" | python3 -c '
import json, sys
lines = [json.loads(l) for l in sys.stdin]
assert all("error" in l for l in lines[:5]), lines
assert lines[5] == {"value": None} and lines[6] == {"ok": True}, lines
' || fail "driver answers: $answers"
long=$( (head -c 200000 /dev/zero | tr '\0' a; printf '\nquit\n') | "$GAME" --resources "$RES" --drive - 2>&1)
[[ "$long" == *"longer than 65536 bytes"* ]] || fail "driver: a long line is not refused: ${long:0:200}"
no_leftovers "the driver"

# --- Replays: every failure is non-zero, the player's folder is never touched --------------
rec() { # rec NAME LINES...: a recording from the given lines
    local name=$1
    shift
    printf '%s\n' "$@" >"$WORK/$name.rec"
}
header=("pebbleford-replay 1" "seed 1" "screen 720 1280" "stage 1" "tutorial 0" "stages -" 'settings {"tutorial_done":1}')
rec noend "${header[@]}" "d 0.016"
expect 2 "no end line" "$GAME" --resources "$RES" --replay "$WORK/noend.rec"
rec screen "pebbleford-replay 1" "seed 1" "screen 0 0" "stage 1" "tutorial 0" "stages -" "settings {}" "end {}"
expect 2 "screen takes a width and a height" "$GAME" --resources "$RES" --replay "$WORK/screen.rec"
rec seed "pebbleford-replay 1" "seed -1" "screen 720 1280" "stage 1" "tutorial 0" "stages -" "settings {}" "end {}"
expect 2 "seed takes a number" "$GAME" --resources "$RES" --replay "$WORK/seed.rec"
frames=()
for _ in $(seq 60); do frames+=("d 0.016"); done
rec nostages "pebbleford-replay 1" "seed 1" "screen 720 1280" "stage 1" "tutorial 0" "stages $WORK/missing.json" \
    "settings {}" "${frames[@]}" "end {}"
expect 1 "missing.json: cannot open" "$GAME" --resources "$RES" --replay "$WORK/nostages.rec"
rec nan "${header[@]}" "d nan" "end {}"
expect 2 "d takes a frame time" "$GAME" --resources "$RES" --replay "$WORK/nan.rec"
expect 2 "not a regular file" timeout 20 "$GAME" --resources "$RES" --replay /dev/zero
expect 2 "cannot read the recording" "$GAME" --resources "$RES" --replay "$WORK/none.rec"
mkdir -p "$WORK/player"
echo '{"max_stage": 12, "tutorial_done": 1}' >"$WORK/player/settings.json"
rec good "${header[@]}" "d 0.016" "end {}"
"$GAME" --resources "$RES" --replay "$WORK/good.rec" --data-dir "$WORK/player" >/dev/null 2>&1
[ "$(cat "$WORK/player/settings.json")" = '{"max_stage": 12, "tutorial_done": 1}' ] ||
    fail "a replay with --data-dir changed the player's settings: $(cat "$WORK/player/settings.json")"
no_leftovers "the replays"

# --- Stop signals end a run cleanly, progress saved ----------------------------------------
rm -rf "$WORK/sig" && mkdir -p "$WORK/sig"
echo '{"max_stage": 5, "tutorial_done": 1}' >"$WORK/sig/settings.json"
"$GAME" --resources "$RES" --headless --frames 100000000 --data-dir "$WORK/sig" >/dev/null 2>&1 &
pid=$!
sleep 2
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 143 ] || fail "SIGTERM in a headless run: exit $status, wanted 143"
grep -q '"max_stage": 5' "$WORK/sig/settings.json" || fail "SIGTERM lost the progress: $(cat "$WORK/sig/settings.json")"
mkfifo "$WORK/cmds"
"$GAME" --resources "$RES" --drive "$WORK/cmds" >/dev/null 2>&1 &
pid=$!
exec 7>"$WORK/cmds"
echo "frames 1" >&7
sleep 2
kill -INT "$pid"
wait "$pid"
status=$?
exec 7>&-
[ "$status" = 130 ] || fail "SIGINT in a driver run waiting for a command: exit $status, wanted 130"
no_leftovers "the stopped driver"

# --- A file-size limit: the game goes on and says so once ----------------------------------
rm -rf "$WORK/fsz" && mkdir -p "$WORK/fsz"
out=$( (ulimit -f 1 && printf 'tap 3 4 1\ntap 3 5 1\ntap 3 6 1\nwait 1\nstage 2\nstage 3\nstate\nquit\n' |
    "$GAME" --resources "$RES" --drive - --stage 1 --data-dir "$WORK/fsz" 2>&1))
status=$?
[ "$status" = 0 ] || fail "under a file-size limit the driver ended with $status: ${out:0:300}"
[[ "$out" == *'"stage":3'* ]] || fail "under a file-size limit the game did not go on: ${out:0:300}"

[ "$failures" = 0 ] || exit 1
echo "all robustness checks passed"
