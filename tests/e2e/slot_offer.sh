#!/usr/bin/env bash
# The extra slot through the driver as a player meets it: the SLOT button opens the reward
# offer (no ad yet), an ad closed early says "No reward" and gives nothing, a watched one gives
# the eighth slot and closes the offer. A tap on a covered tile is refused with its sound.
# Needs no display.
GAME=$1 RES=$2
set -euo pipefail
TOOLS="$(cd "$(dirname "$0")/../.." && pwd)/tools"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

python3 - "$GAME" "$RES" "$TOOLS" <<'PY'
import sys
game, res, tools = sys.argv[1:4]
sys.path.insert(0, tools)
import pfdriver

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

d = pfdriver.Driver(game, ["--resources", res])
d.send("stage 2")
d.send("wait 1")  # the drop-in and the ads SDK's first load
check(d.send("click AddSlotBtn").get("clicked") is True, "no SLOT button")
d.send("frames 5")
s = d.send("state")
check(s["popups"] == ["PopupShopAds"], "the SLOT button opened %r, wanted the offer" % s["popups"])
check(s["slots"] == 7, "the slot was given before any ad")
check(d.send("toast") == {"text": None}, "a message before anything happened")

d.send("ad close")
check(d.send("click showAdsBtn").get("clicked") is True, "no Watch button on the offer")
d.send("frames 5")
check(d.send("toast") == {"text": "No reward"}, "an ad closed early said %r" % d.send("toast"))
s = d.send("state")
check(s["slots"] == 7, "an ad closed early gave the slot")
check(s["popups"] == ["PopupShopAds"], "the offer closed after an ad closed early: %r" % s["popups"])

d.send("ad reward")
d.send("click showAdsBtn")
d.send("wait 0.5")
s = d.send("state")
check(s["slots"] == 8, "the watched ad did not give the eighth slot")
check(s["popups"] == [], "the offer stayed open: %r" % s["popups"])
check(d.send("click AddSlotBtn").get("clicked") is False, "the SLOT button is still offered")

# The first stage with a covered tile: a tap on it is refused, with its sound, nothing taken.
covered = None
for stage in range(2, 12):
    d.send("stage %d" % stage)
    d.send("wait 1")
    s = d.send("state")
    covered = next((t for t in s["board"] if not t["free"]), None)
    if covered:
        break
check(covered is not None, "no stage of the first ten has a covered tile")
if covered:
    r = d.send("tap %d %d %d" % (covered["row"], covered["col"], covered["floor"]))
    check(r.get("tapped") is False, "a covered tile was taken")
    s = d.send("state")
    check("blocked" in s["sounds"], "no \"blocked\" sound: %r" % s["sounds"])
    check(s["bar"] == [], "the bar took a tile")
d.send("quit")
d.close()
if failures:
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    sys.exit(1)
print("ok")
PY
