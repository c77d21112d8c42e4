#!/usr/bin/env bash
# Progress on disk as a player leaves it: a clear is saved when it shows (SIGKILL right after
# keeps it), and the extra slot bought survives a relaunch on the same data folder, shown as
# eight wells with no second offer. Needs no display.
GAME=$1 RES=$2
set -euo pipefail
TOOLS="$(cd "$(dirname "$0")/../.." && pwd)/tools"
WORK=$(mktemp -d /tmp/pebbleford-progress-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

python3 - "$GAME" "$RES" "$WORK" "$TOOLS" <<'PY'
import json, os, sys
game, res, work, tools = sys.argv[1:5]
sys.path.insert(0, tools)
import pfdriver

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

def saved(folder):
    """settings.json as the next launch reads it; {} when there is none."""
    try:
        with open(os.path.join(folder, "settings.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}

def run(folder):
    return pfdriver.Driver(game, ["--resources", res, "--data-dir", folder])

# --- A clear is on disk as soon as it shows ---------------------------------------------------
# The taps of examples/clear_stage1.pf (stage 1, seed 1), the process killed in the frame the
# clear popup is first seen.
clear = os.path.join(work, "clear")
os.makedirs(clear)
d = run(clear)
taps = ["3 4 1", "3 5 1", "3 6 1", "4 4 1", "4 5 1", "5 5 1", "5 4 1", "4 6 1", "5 6 1"]
for i, t in enumerate(taps):
    d.send("tap " + t)
    if i % 3 == 2 and i + 1 < len(taps):
        d.send("wait 0.5")
shown = False
for _ in range(120):
    s = d.send("state")
    if "PopupClear" in s["popups"]:
        shown = True
        break
    d.send("frames 1")
d.proc.kill()
d.close()
check(shown, "the clear popup never showed")
check(saved(clear).get("max_stage") == 2,
      "SIGKILL right after the clear showed lost it: settings.json is %r" % saved(clear))

# --- The extra slot across a relaunch ---------------------------------------------------------
slot = os.path.join(work, "slot")
os.makedirs(slot)
d = run(slot)
d.send("frames 5")  # the ads SDK initialises and loads its first ad
check(d.send("click AddSlotBtn").get("clicked") is True, "no extra-slot button at the start")
d.send("frames 5")
check(d.send("click showAdsBtn").get("clicked") is True, "the extra slot's offer did not open")
d.send("frames 5")
check(d.send("get max_slot") == {"value": 8}, "the rewarded ad did not give the eighth slot")
check(d.send("state")["slots"] == 8, "the bar did not get its eighth slot")
d.send("quit")
check(d.close() == 0, "the first run did not end cleanly")
check(saved(slot).get("max_slot") == 8, "the eighth slot was not saved: %r" % saved(slot))

d = run(slot)
d.send("frames 5")
s = d.send("state")
check(s["slots"] == 8, "the relaunch shows %r wells, wanted 8" % s["slots"])
check(d.send("click AddSlotBtn").get("clicked") is False, "the relaunch offers the extra slot again")
d.send("frames 5")
check(d.send("get max_slot") == {"value": 8}, "the relaunch lost the eighth slot")
d.send("quit")
d.close()

for f in failures:
    print("FAIL: " + f, file=sys.stderr)
if failures:
    sys.exit(1)
print("PASS: a clear is saved when it shows; the extra slot survives a relaunch, not offered twice")
PY
