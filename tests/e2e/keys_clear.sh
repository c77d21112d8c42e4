#!/usr/bin/env bash
# A player with a keyboard alone clears stages 2 and 3 through the driver: the arrows steer the
# focus ring to a tile worth taking, Enter takes it, and the ring follows the board as its tiles
# leave. After the clear, the popup's button has the focus and Enter goes on to the next stage.
GAME=$1 RES=$2
set -euo pipefail
WORK=$(mktemp -d /tmp/pebbleford-keys-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

python3 - "$GAME" "$RES" "$WORK" <<'PY'
import json, subprocess, sys

game, res, work = sys.argv[1:4]
p = subprocess.Popen([game, "--drive", "-", "--resources", res, "--seed", "3", "--data-dir", work + "/data"],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
sent = []

def ask(line):
    sent.append(line)
    p.stdin.write(line + "\n")
    p.stdin.flush()
    answer = json.loads(p.stdout.readline())
    if "error" in answer:
        sys.exit(f"FAIL: {line!r} answered {answer}")
    return answer

def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    print("commands: " + " / ".join(sent[-30:]), file=sys.stderr)
    sys.exit(1)

def place(t):
    return (t["row"], t["col"], t["floor"])

def wanted(s):
    # Icons in the bar, the most often there first; then icons with three free on the board.
    bar = {}
    for t in s["bar"]:
        bar[t["icon"]] = bar.get(t["icon"], 0) + 1
    free = {}
    for t in s["board"]:
        if t["free"]:
            free[t["icon"]] = free.get(t["icon"], 0) + 1
    order = sorted(bar, key=lambda i: -bar[i])
    order += sorted((i for i in free if i not in bar), key=lambda i: -free[i])
    return [i for i in order if free.get(i)]

def clear_stage(n):
    ask(f"stage {n}")
    ask("wait 1")
    ask("key right")  # the first key shows the ring
    for _ in range(200):
        s = ask("state")
        if s["phase"] != "playing":
            break
        focus = s["focus"]
        if not focus or "row" not in focus:
            fail(f"the focus left the board in play: {focus}")
        goal = wanted(s)[0]
        icon = {place(t): t["icon"] for t in s["board"]}
        targets = [t for t in s["board"] if t["free"] and t["icon"] == goal]
        # Steer toward the nearest tile of the icon, the larger distance first; where that key
        # leads is learned as it is pressed, and a key not tried yet beats one that leads back.
        edges, visits = {}, {}
        for _ in range(60):
            if icon.get(place(focus)) == goal:
                break
            here = place(focus)
            visits[here] = visits.get(here, 0) + 1
            t = min(targets, key=lambda t: abs(t["row"] - focus["row"]) + abs(t["col"] - focus["col"]))
            dr, dc = t["row"] - focus["row"], t["col"] - focus["col"]
            across = ["right" if dr > 0 else "left", "left" if dr > 0 else "right"]
            down = ["down" if dc >= 0 else "up", "up" if dc >= 0 else "down"]
            keys = [across[0], down[0], down[1], across[1]] if abs(dr) >= abs(dc) else [down[0], across[0], across[1], down[1]]
            untried = [k for k in keys if (here, k) not in edges]
            key = untried[0] if untried else min(keys, key=lambda k: visits.get(edges[(here, k)], 0))
            ask("key " + key)
            focus = ask("state")["focus"]
            edges[(here, key)] = place(focus)
        if icon.get(place(focus)) != goal:
            fail(f"the arrows did not reach a free tile of icon {goal} from {focus}")
        ask("key enter")
        ask("wait 0.5")
    s = ask("state")
    if s["phase"] != "cleared" or s["board"]:
        fail(f"stage {n} ended {s['phase']} with {len(s['board'])} tiles left")
    ask("wait 1.5")
    s = ask("state")
    if s["popups"] != ["PopupClear"] or s["focus"] != {"button": "closeBtn"}:
        fail(f"after the clear: popups {s['popups']}, focus {s['focus']}")
    ask("key enter")
    ask("wait 1")
    s = ask("state")
    if s["stage"] != n + 1 or s["popups"]:
        fail(f"Enter on the clear popup's button left stage {s['stage']} with popups {s['popups']}")

for n in (2, 3):
    clear_stage(n)
ask("quit")
p.wait()
print("PASS: stages 2 and 3 cleared by keys alone; Enter on the clear popup went on")
PY
