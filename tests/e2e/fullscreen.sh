#!/usr/bin/env bash
# F11 on an X server with no window manager, which grants no full screen: the window keeps
# its size, and the game keeps drawing the whole board into it, after F11 and after F11
# again; with either renderer.
GAME=$1 RES=$2
. "$(dirname "$0")/lib.bash"

# A display wider than the window, which shrinks to its height: a full screen would differ.
XVFB_SCREEN=1024x768x24
start_x
mkdir -p "$WORK/data"
echo '{"tutorial_done": 1}' >"$WORK/data/settings.json"

# window NAME: the game window's part of a screenshot, at the window's size now.
window() {
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    convert "$WORK/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$WORK/$1-window.png"
    echo "${WIDTH}x${HEIGHT}"
}
# same_picture A B: the two windows show the same picture (a few pixels may differ).
same_picture() {
    local differ total
    differ=$(compare -metric AE -fuzz 10% "$WORK/$1-window.png" "$WORK/$2-window.png" null: 2>&1) || true
    total=$(identify -format '%[fx:w*h]' "$WORK/$1-window.png")
    [ "${differ%%.*}" -ge 0 ] 2>/dev/null || return 1
    [ "$((${differ%%.*} * 100))" -lt "$total" ]
}
# shot_until_same NAME BASE: screenshots NAME until its window shows BASE's picture, for a
# while (a slow build takes time to settle); false if it never does.
shot_until_same() {
    local end=$((SECONDS + 10))
    while :; do
        shot "$1"
        [ "$(window "$1")" = "$size" ] && same_picture "$1" "$2" && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.3
    done
}

for renderer in software accelerated; do
    start_game --seed 1 --stage 1 --data-dir "$WORK/data" --renderer "$renderer"
    shot "$renderer-before"
    size=$(window "$renderer-before")
    # The picture compared against is the board, not a blank window.
    spread=$(convert "$WORK/$renderer-before-window.png" -colorspace gray -format '%[fx:int(1000*standard_deviation)]' info:)
    [ "$spread" -gt 50 ] || fail "$renderer: the window shows no board before F11 (grey spread $spread/1000)"
    xdotool key --window "$WIN" F11
    # The full-screen request is answered (or not) within a moment; what shows then stays.
    sleep 1.5
    shot_until_same "$renderer-full" "$renderer-before" ||
        fail "$renderer: after F11 the window ($(window "$renderer-full")) does not show the whole board as before ($size)"
    xdotool key --window "$WIN" F11
    sleep 1.5
    shot_until_same "$renderer-back" "$renderer-before" ||
        fail "$renderer: after F11 again the window ($(window "$renderer-back")) does not show the whole board as before ($size)"
    kill -TERM "$GPID"
    wait "$GPID" || true
    GPID=""
done
echo "PASS: F11 without a window manager keeps the whole board in the window"
