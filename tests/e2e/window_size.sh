#!/usr/bin/env bash
# The game in a window of its own size: on a display shorter than the phone screen the window
# shows what a headless run of the window's size draws (laid out and drawn at its own pixels,
# not a 720 x 1280 frame scaled down), and a window resized wider than tall shows the wide
# layout, which takes clicks where it draws its buttons.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

XVFB_SCREEN=1920x1080x24
start_x
mkdir -p "$WORK/data"
echo '{"tutorial_done": 1}' >"$WORK/data/settings.json"
SEED=5

# window NAME: the game window's part of a screenshot.
window() {
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    convert "$WORK/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$WORK/$1-window.png"
}
# headless NAME WxH: the same stage and seed drawn headless at WxH.
headless() {
    mkdir -p "$WORK/data-$1"
    cp "$WORK/data/settings.json" "$WORK/data-$1/"
    "$GAME" --resources "$RES" --headless --frames 300 --seed "$SEED" --stage 1 --screen "$2" \
        --data-dir "$WORK/data-$1" --screenshot "$WORK/$1.png" >/dev/null 2>&1 ||
        fail "the headless run at $2 failed"
}
# same NAME1 NAME2: at most 0.5% of the pixels differ by more than a little.
same() {
    local differ total
    differ=$(compare -metric AE -fuzz 4% "$WORK/$1.png" "$WORK/$2.png" null: 2>&1) || true
    # A large count comes in scientific notation.
    differ=$(printf '%.0f' "$differ" 2>/dev/null) || { echo "compare: $differ"; return 1; }
    read -r w h <<<"$(identify -format '%w %h' "$WORK/$1.png")"
    total=$((w * h))
    echo "$((differ * 1000 / total))/1000 of the pixels differ"
    [ "$((differ * 200))" -lt "$total" ]
}

start_game --seed "$SEED" --stage 1 --data-dir "$WORK/data" --renderer software
[ "$WH" -eq 1080 ] || fail "the window did not shrink to the display: ${WW}x${WH}"
shot upright
window upright
headless upright-headless "${WW}x${WH}"
same upright-window upright-headless ||
    fail "the ${WW}x${WH} window does not show what is drawn at ${WW}x${WH}"

# Wider than tall: the HUD and the boosters beside the board.
xdotool windowsize "$WIN" 1600 900
sleep 1
settle
shot wide
window wide
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "${WIDTH}x${HEIGHT}" = 1600x900 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1600x900"
headless wide-headless 1600x900
same wide-window wide-headless || fail "the 1600x900 window does not show the wide layout drawn at 1600x900"

# The pause button where the wide layout puts it opens the pause popup.
read -r px py <<<"$(printf 'locate PuaseBtn\n' | "$GAME" --resources "$RES" --drive - --seed "$SEED" --stage 1 \
    --screen 1600x900 2>/dev/null | python3 -c 'import json,sys; d=json.loads(sys.stdin.readline()); print(d["x"], d["y"])')"
[ -n "$px" ] || fail "the driver did not locate the pause button"
xdotool mousemove $((X + px)) $((Y + py)) click 1
sleep 1.5
settle
shot paused
window paused
if same paused-window wide-window >/dev/null; then
    fail "a click on the pause button at ($px, $py) of the 1600x900 window opened nothing"
fi
kill -TERM "$GPID"
wait "$GPID" || true
GPID=""
echo "PASS: the window is drawn at its own size, upright and wide, and takes clicks where it draws"
