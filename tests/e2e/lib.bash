# Shared by the end-to-end tests: a private X server, the game in a real window on it, the
# headless driver to learn where things are, real pointer clicks and pixel checks.
# Sourced; $GAME is the executable, $RES the resource folder.

set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/test installs xvfb, xdotool and imagemagick)"
done

WORK=$(mktemp -d /tmp/pebbleford-e2e-XXXXXX)
XPID=""
GPID=""
cleanup() {
    [ -n "$GPID" ] && kill "$GPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "${KEEP_E2E:-0}" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

start_x() {
    # The server picks a free display itself and tells which, so that tests running side
    # by side never share one. XVFB_SCREEN=WxHxD gives it another size.
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-720x1280x24}" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    for _ in $(seq 100); do
        if [ -s "$WORK/display" ]; then
            export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
            return 0
        fi
        kill -0 "$XPID" 2>/dev/null || break
        sleep 0.1
    done
    skip "no X server could be started: $(tail -n 3 "$WORK/xvfb.log")"
}

# start_game ARGS...: the game in a window at the top-left corner of the screen.
start_game() {
    PEBBLEFORD_WINDOW_AT_ORIGIN=1 SDL_AUDIODRIVER=dummy "$GAME" --resources "$RES" "$@" >"$WORK/game.log" 2>&1 &
    GPID=$!
    WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pebbleford$' | head -n 1) ||
        fail "the game window did not appear: $(cat "$WORK/game.log")"
    # The window shows the 720 x 1280 screen scaled to fit; clicks are scaled the same way.
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
    sleep 1.5 # start-up: assets, the first layout, the lock screen gone
    settle
}

# settle: waits until the screen stops changing (the drop-in and the stage's banner over; a
# slow build takes longer), for at most 10 s.
settle() {
    local end=$((SECONDS + 10))
    import -window root "$WORK/settle-a.png"
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 0.3
        import -window root "$WORK/settle-b.png"
        [ "$(compare -metric AE "$WORK/settle-a.png" "$WORK/settle-b.png" null: 2>&1)" = "0" ] && return 0
        mv "$WORK/settle-b.png" "$WORK/settle-a.png"
    done
}

# drive COMMANDS: run the headless driver with the game's seed and stage on a copy of nothing.
drive() {
    printf '%s\n' "$@" | "$GAME" --resources "$RES" --drive - --seed "$SEED" --stage "${STAGE:-1}" 2>/dev/null
}

# to_window X Y: game screen pixels (top-left origin) to root-window pixels.
to_window() {
    python3 - "$1" "$2" "$WX" "$WY" "$WW" "$WH" <<'PY'
import sys
x, y, wx, wy, ww, wh = map(float, sys.argv[1:])
s = min(ww / 720.0, wh / 1280.0)
ox = wx + (ww - 720 * s) / 2
oy = wy + (wh - 1280 * s) / 2
print(int(round(ox + x * s)), int(round(oy + y * s)))
PY
}

click_at() { # game screen pixels
    local p
    p=$(to_window "$1" "$2")
    # shellcheck disable=SC2086
    xdotool mousemove $p click 1
}

shot() { import -window root "$WORK/$1.png"; }

# pixel NAME X Y: "r g b" of a screenshot at game screen pixels.
pixel() {
    local p
    p=$(to_window "$2" "$3")
    convert "$WORK/$1.png" -format "%[fx:int(255*p{${p% *},${p#* }}.r)] %[fx:int(255*p{${p% *},${p#* }}.g)] %[fx:int(255*p{${p% *},${p#* }}.b)]" info:
}

# differs NAME1 NAME2 X Y: the pixel changed between two screenshots by more than a little.
differs() {
    local a b
    a=($(pixel "$1" "$3" "$4"))
    b=($(pixel "$2" "$3" "$4"))
    local d=$(( (a[0]-b[0])*(a[0]-b[0]) + (a[1]-b[1])*(a[1]-b[1]) + (a[2]-b[2])*(a[2]-b[2]) ))
    [ "$d" -gt 900 ]
}

# shot_until_differs NAME BASE X Y [SECONDS]: screenshots NAME until its pixel differs from
# BASE's (what a click opens can take a while to build in a slow build, the sanitizers'),
# then once more when it has settled; false if it never does within SECONDS (default 10).
shot_until_differs() {
    local end=$((SECONDS + ${5:-10}))
    while :; do
        shot "$1"
        if differs "$2" "$1" "$3" "$4"; then
            sleep 0.5
            shot "$1"
            return 0
        fi
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

json_get() { python3 -c "import json,sys; d=json.loads(sys.stdin.readline()); print(eval(sys.argv[1], {'d': d}))" "$1"; }
