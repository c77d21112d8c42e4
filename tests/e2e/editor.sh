#!/usr/bin/env bash
# The stage editor in a real window: clicks toggle cells between tile and empty cell, Ctrl+S
# saves to the file it was opened with, and the game plays the saved stage.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

start_x
python3 - "$WORK/stages.json" <<'PY'
import json, sys
tiles = [{"row": r, "col": c, "floor": 1} for c in range(2) for r in range(3)]
json.dump({"Stages": [{"stage": 1, "blockTypeCnt": 2, "even_interval_y": False, "tiles": tiles}]}, open(sys.argv[1], "w"))
PY
start_game --editor "$WORK/stages.json"

# The editor's layout: board at scale 0.6, top-left corner at (18, 190) of the screen.
cell() { echo $((18 + (120 * $1 + 60) * 6 / 10)) $((190 + (130 * $2 + 65) * 6 / 10)); }

shot before
for rc in "3 0" "3 1" "4 0" "4 1" "0 0"; do
    read -r x y <<<"$(cell $rc)"
    click_at "$x" "$y"
    sleep 0.2
done
sleep 0.5
shot after
for rc in "3 0" "3 1" "4 0" "4 1" "0 0"; do
    read -r x y <<<"$(cell $rc)"
    differs before after "$x" "$y" || fail "the cell ($rc) did not change when clicked"
done
xdotool key --window "$WIN" ctrl+s
sleep 1
grep -q "saved $WORK/stages.json" "$WORK/game.log" || fail "no save reported: $(cat "$WORK/game.log")"
kill "$GPID"
wait "$GPID" 2>/dev/null || true
GPID=""

# Six tiles, four added, one removed: nine.
python3 - "$WORK/stages.json" <<'PY' || fail "the saved file does not hold the edited stage"
import json, sys
s = json.load(open(sys.argv[1]))["Stages"][0]
cells = sorted((t["row"], t["col"], t["floor"]) for t in s["tiles"])
want = sorted([(1, 0, 1), (2, 0, 1), (0, 1, 1), (1, 1, 1), (2, 1, 1), (3, 0, 1), (3, 1, 1), (4, 0, 1), (4, 1, 1)])
assert cells == want, cells
PY
state=$(printf 'state\n' | "$GAME" --resources "$RES" --stages "$WORK/stages.json" --drive - --stage 1 2>&1 | tail -n 1)
echo "$state" | python3 -c '
import json, sys
d = json.loads(sys.stdin.readline())
cells = sorted((t["row"], t["col"], t["floor"]) for t in d["board"])
assert len(cells) == 9 and (4, 1, 1) in cells, cells' || fail "the game did not lay out the saved stage: $state"
echo "PASS: cells toggled by clicks, saved with Ctrl+S, played in the game"
