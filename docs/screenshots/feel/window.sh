#!/usr/bin/env bash
# Screenshots of the game in a real window under Xvfb: the HUD, the sponsor card and the
# first-run tutorial's steps in a 720 x 1280 window, and the HUD in a landscape window, in
# English, Japanese and Korean. Usage: window.sh GAME RESOURCES OUTDIR
set -euo pipefail
GAME=$(realpath "$1") RES=$(realpath "$2") OUT=$(realpath "$3")
WORK=$(mktemp -d /tmp/pf-window-XXXXXX)
XPID="" GPID=""
cleanup() {
    [ -n "$GPID" ] && kill "$GPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

start_x() { # WxH
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null || true
    Xvfb -displayfd 3 -screen 0 "$1"x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
    rm -f "$WORK/display"
}
start_game() { # LANG ARGS...
    local lang=$1
    shift
    LANG=$lang LC_ALL=$lang PEBBLEFORD_WINDOW_AT_ORIGIN=1 SDL_AUDIODRIVER=dummy "$GAME" --resources "$RES" "$@" \
        >"$WORK/game.log" 2>&1 &
    GPID=$!
    WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pebbleford$' | head -n 1)
    sleep 1.5
}
stop_game() {
    kill -TERM "$GPID" 2>/dev/null || true
    wait "$GPID" 2>/dev/null || true
    GPID=""
}
shot() { import -window root "$OUT/$1"; }
click() { xdotool mousemove "$1" "$2" click 1; }

declare -A LANGS=([en]=en_US.UTF-8 [ja]=ja_JP.UTF-8 [ko]=ko_KR.UTF-8)
SEED=3
for l in en ja ko; do
    lang=${LANGS[$l]}
    start_x 720x1280
    # The HUD on stage 13, then the sponsor card of the extra slot's ad.
    mkdir -p "$WORK/$l-a" && echo '{"tutorial_done": 1}' >"$WORK/$l-a/settings.json"
    start_game "$lang" --seed $SEED --stage 13 --data-dir "$WORK/$l-a"
    shot "window-$l-stage13.png"
    click 615 1140
    sleep 1.2
    shot "window-$l-sponsor-card.png"
    stop_game

    # The tutorial: where the three tiles of its match are, from the driver on the same seed.
    mapfile -t taps < <(printf 'state\n' | LANG=$lang "$GAME" --resources "$RES" --drive - --seed $SEED --stage 1 2>/dev/null |
        python3 -c '
import json, sys
d = json.loads(sys.stdin.readline())
free = [t for t in d["board"] if t["free"]]
count = {}
for t in free:
    count[t["icon"]] = count.get(t["icon"], 0) + 1
icon = min(i for i in count if count[i] == max(count.values()))
print(icon)' )
    mapfile -t pts < <(
        {
            printf 'state\n'
            printf 'state\n' | LANG=$lang "$GAME" --resources "$RES" --drive - --seed $SEED --stage 1 2>/dev/null |
                python3 -c '
import json, sys
d = json.loads(sys.stdin.readline())
for t in d["board"]:
    print("where %d %d %d" % (t["row"], t["col"], t["floor"]))'
        } | LANG=$lang "$GAME" --resources "$RES" --drive - --seed $SEED --stage 1 2>/dev/null |
            python3 -c '
import json, math, sys
lines = [json.loads(l) for l in sys.stdin]
board = lines[0]["board"]
pos = [(p["x"], p["y"]) for p in lines[1:]]
icon = int(sys.argv[1])
xs = [p[0] for p in pos]; ys = [p[1] for p in pos]
mid = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
mine = [(math.hypot(p[0] - mid[0], p[1] - mid[1]), i, p) for i, (t, p) in enumerate(zip(board, pos)) if t["icon"] == icon and t["free"]]
for d, i, p in sorted(mine)[:3]:
    print(p[0], p[1])' "${taps[0]}")
    mkdir -p "$WORK/$l-t"
    start_game "$lang" --seed $SEED --stage 1 --data-dir "$WORK/$l-t"
    for k in 1 2 3; do
        shot "window-$l-tutorial-$k-match.png"
        read -r x y <<<"${pts[$((k - 1))]}"
        click "$x" "$y"
        sleep 0.7
    done
    shot "window-$l-tutorial-4-bar-limit.png"
    click 360 968
    sleep 0.5
    shot "window-$l-tutorial-5-boosters.png"
    click 275 1140
    sleep 0.5
    shot "window-$l-tutorial-done.png"
    stop_game

    # A landscape window: the phone screen in the middle, the game's background around it.
    start_x 1280x720
    start_game "$lang" --seed $SEED --stage 13 --data-dir "$WORK/$l-a"
    xdotool windowsize "$WIN" 1280 720
    sleep 1.2
    shot "window-$l-landscape-stage13.png"
    xdotool key Escape
    sleep 0.8
    shot "window-$l-landscape-pause.png"
    stop_game
done
echo done
