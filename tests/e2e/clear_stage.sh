#!/usr/bin/env bash
# A player clears stage 1 in a real window by clicking tiles: the tile under the click
# leaves the board and appears in the bar; the recorded session replays to the same end.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

SEED=7 STAGE=1
start_x
# A player who has seen the first-run tutorial.
mkdir -p "$WORK/data"
echo '{"tutorial_done": 1}' >"$WORK/data/settings.json"
start_game --seed "$SEED" --stage 1 --data-dir "$WORK/data" --record "$WORK/session.rec"

# Where each tile is and what it shows, from the driver on the same seed and stage.
state=$(drive state)
mapfile -t tiles < <(echo "$state" | python3 -c '
import json, sys
d = json.loads(sys.stdin.readline())
by_icon = {}
for t in d["board"]:
    by_icon.setdefault(t["icon"], []).append(t)
for icon in sorted(by_icon):
    for t in by_icon[icon]:
        print(t["row"], t["col"], t["floor"])')
[ "${#tiles[@]}" -eq 9 ] || fail "stage 1 should have 9 tiles, the driver saw ${#tiles[@]}"

where() { drive "where $1 $2 $3" | json_get '"%d %d" % (d["x"], d["y"])'; }

shot before
read -r r c f <<<"${tiles[0]}"
read -r tx ty <<<"$(where "$r" "$c" "$f")"
click_at "$tx" "$ty"
sleep 0.8
shot after_first
differs before after_first "$tx" "$ty" || fail "the clicked tile at ($tx, $ty) is still on the board"
# The first slot of the bar now shows the tile: the seven wells are centred, so the first
# one's middle is at x 360 - 7 * 76 / 2 + 38 = 132 (18 to its right, y 950 of the screen).
differs before after_first 150 950 || fail "the bar's first slot did not receive the tile"

for t in "${tiles[@]:1}"; do
    read -r r c f <<<"$t"
    read -r x y <<<"$(where "$r" "$c" "$f")"
    click_at "$x" "$y"
    sleep 0.6
done
sleep 1.2
shot cleared
# The clear popup: its bright panel over the board and its backdrop dimming the rest (the
# replay below checks that the board is empty).
read -r pr pg pb <<<"$(pixel cleared 360 760)"
[ "$pr" -gt 230 ] && [ "$pg" -gt 225 ] && [ "$pb" -gt 200 ] ||
    fail "no clear popup over the board: the panel pixel is ($pr, $pg, $pb)"
read -r dr dg db <<<"$(pixel cleared 30 1200)"
[ $((dr + dg + db)) -lt 400 ] || fail "the screen around the clear popup is not dimmed: ($dr, $dg, $db)"

# Closing the window ends the recording with the end state; the replay must reach it.
kill -TERM "$GPID"
wait "$GPID" || true
GPID=""
grep -q '^end ' "$WORK/session.rec" || fail "the recording has no end state: $(tail -n 3 "$WORK/game.log")"
"$GAME" --resources "$RES" --replay "$WORK/session.rec" >"$WORK/replay.json" 2>"$WORK/replay.log" ||
    fail "the replay did not reach the recorded end state: $(cat "$WORK/replay.log")"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["settings"].get("max_stage")==2 and not d["board"], d' \
    "$WORK/replay.json" || fail "the replayed run did not clear stage 1"
echo "PASS: stage 1 cleared by clicks; replay matched"
