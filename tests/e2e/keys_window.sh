#!/usr/bin/env bash
# A player with a keyboard alone in a real window: the first arrow shows the focus ring over a
# tile (the pixels there change), Enter takes what it is on, Escape pauses and Enter on the
# popup's first button (Continue) goes on, and stage 1 is cleared by Enter presses (its three
# icons never fill the bar). The recorded session replays to the same end.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

SEED=5 STAGE=1
start_x
mkdir -p "$WORK/data"
echo '{"tutorial_done": 1}' >"$WORK/data/settings.json"
start_game --seed "$SEED" --stage 1 --data-dir "$WORK/data" --record "$WORK/session.rec"

key() {
    xdotool key --window "$WIN" "$1"
    sleep "${2:-0.5}"
}

# Where the ring starts: the first free tile in reading order, as the driver sees the deal.
state=$(drive state)
read -r fr fc ff <<<"$(echo "$state" | python3 -c '
import json, sys
d = json.loads(sys.stdin.readline())
t = min((t for t in d["board"] if t["free"]), key=lambda t: (t["col"], t["row"]))
print(t["row"], t["col"], t["floor"])')"
read -r tx ty <<<"$(drive "where $fr $fc $ff" | json_get '"%d %d" % (d["x"], d["y"])')"

shot before
key Right
shot ring
# The ring's band lies just outside the tile's face, above its middle: somewhere in the 20
# pixels from 56 up, whatever the board's scale.
ringed=0
for dy in $(seq 56 2 76); do
    if differs before ring "$tx" $((ty - dy)); then ringed=1; break; fi
done
[ "$ringed" = 1 ] || fail "no focus ring appeared above the tile at ($tx, $ty) after an arrow key"

key Escape 1
shot paused
read -r pr pg pb <<<"$(pixel paused 30 1200)"
[ $((pr + pg + pb)) -lt 400 ] || fail "Escape did not pause: the screen is not dimmed ($pr, $pg, $pb)"
key Return 1
shot going_on
read -r gr gg gb <<<"$(pixel going_on 30 1200)"
[ $((gr + gg + gb)) -ge 400 ] || fail "Enter on the pause popup did not go on: still dimmed ($gr, $gg, $gb)"

for _ in $(seq 9); do
    key Return 0.6
done
sleep 1.5
shot cleared
read -r cr cg cb <<<"$(pixel cleared 360 760)"
[ "$cr" -gt 230 ] && [ "$cg" -gt 225 ] && [ "$cb" -gt 200 ] ||
    fail "nine Enter presses did not clear stage 1: no clear popup ($cr, $cg, $cb)"

kill -TERM "$GPID"
wait "$GPID" || true
GPID=""
grep -q '^k right$' "$WORK/session.rec" ||
    fail "the recording holds no arrow key: $(head -n 20 "$WORK/session.rec")"
"$GAME" --resources "$RES" --replay "$WORK/session.rec" >"$WORK/replay.json" 2>"$WORK/replay.log" ||
    fail "the replay did not reach the recorded end state: $(cat "$WORK/replay.log")"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["settings"].get("max_stage")==2 and not d["board"], d' \
    "$WORK/replay.json" || fail "the replayed run did not clear stage 1"
echo "PASS: stage 1 cleared by keys in a window; the ring showed; replay matched"
