#!/usr/bin/env bash
# In a real window: the game opens on the stage map, whose Play button goes to the board; the
# pause button opens the pause popup over the board, its stage button opens the stage list,
# and choosing stage 2 there lays stage 2 out.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

SEED=3
start_x
# Stage 2 has been reached, so the list offers it.
mkdir -p "$WORK/data"
echo '{"max_stage": 2, "tutorial_done": 1}' >"$WORK/data/settings.json"
start_game --seed "$SEED" --data-dir "$WORK/data"

locate() { # button NAME after the driver ran COMMANDS...
    local name=$1
    shift
    drive "set max_stage 2" "stage 2" "$@" "locate $name" | tail -n 1 | json_get '"%d %d" % (d["x"], d["y"])'
}

# A player's window opens on the map (green under its buttons); Play goes to the stage.
shot home
read -r hr hg hb <<<"$(pixel home 30 1200)"
[ "$hg" -gt $((hr + 30)) ] && [ "$hg" -gt $((hb + 30)) ] || fail "the window did not open on the map: ($hr, $hg, $hb)"
read -r mx my <<<"$(locate playBtn "click PuaseBtn" "frames 40" "click mapBtn" "frames 40")"
click_at "$mx" "$my"
sleep 1
settle

shot board
read -r px py <<<"$(locate PuaseBtn)"
click_at "$px" "$py"
sleep 1
shot paused
read -r sx sy <<<"$(locate stageBtn "click PuaseBtn" "frames 40")"
read -r dr dg db <<<"$(pixel paused 30 1200)"
[ $((dr + dg + db)) -lt 400 ] || fail "the board is not dimmed under the pause popup: ($dr, $dg, $db)"

read -r ex ey <<<"$(locate stage:1 "click PuaseBtn" "frames 40" "click stageBtn" "frames 40")"
click_at "$sx" "$sy"
shot_until_differs stages paused "$ex" "$ey" || fail "no stage list: nothing changed where its first entry should be"

# Stage 2 is current; choose stage 1: both popups close and stage 1 is laid out.
click_at "$ex" "$ey"
sleep 1.2
shot stage1
read -r dr dg db <<<"$(pixel stage1 30 1200)"
[ $((dr + dg + db)) -gt 500 ] || fail "a popup still covers the board after choosing a stage: ($dr, $dg, $db)"
differs stages stage1 "$ex" "$ey" || fail "the stage list did not close"
kill -TERM "$GPID"
wait "$GPID" || true
GPID=""
echo "PASS: pause popup, stage list and stage choice by clicks"
