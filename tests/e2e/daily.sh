#!/usr/bin/env bash
# The daily challenge through the driver and the command line: one board per date whatever
# the run's seed, dates that are no dates refused, a daily killed mid-play going on after a
# relaunch, and a clear that counts the streak of days. Needs no display.
GAME=$1 RES=$2
set -euo pipefail
TOOLS="$(cd "$(dirname "$0")/../.." && pwd)/tools"
WORK=$(mktemp -d /tmp/pebbleford-daily-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

# Dates that are not dates stop the run with the reason.
for bad in 2026-02-30 2026-13-01 garbage; do
    if err=$("$GAME" --resources "$RES" --headless --frames 1 --daily "$bad" 2>&1 >/dev/null); then
        echo "FAIL: --daily $bad started" >&2
        exit 1
    fi
    case "$err" in
    *"$bad"*) ;;
    *) echo "FAIL: --daily $bad says \"$err\", not which date is wrong" >&2; exit 1 ;;
    esac
done

python3 - "$GAME" "$RES" "$WORK" "$TOOLS" <<'PY'
import json, os, sys
game, res, work, tools = sys.argv[1:5]
sys.path.insert(0, tools)
import pfdriver

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

def run(folder, *extra):
    os.makedirs(folder, exist_ok=True)
    return pfdriver.Driver(game, ["--resources", res, "--data-dir", folder] + list(extra))

def layout(state):
    return [(t["row"], t["col"], t["floor"], t["icon"]) for t in state["board"]]

# --- One board per date, whatever the seed ------------------------------------------------
boards = {}
for seed in ("1", "7", "4242"):
    d = run(os.path.join(work, "seed" + seed), "--seed", seed)
    check(d.send("state")["daily"] is None, "a numbered stage reports a daily")
    for date in ("2026-12-26", "2026-12-27"):
        check(d.send("daily " + date) == {"ok": True}, "daily %s refused" % date)
        s = d.send("state")
        check(s["daily"] == date, "state says daily %r while %s is played" % (s["daily"], date))
        boards.setdefault(date, set()).add(json.dumps(layout(s)))
    for bad in ("2026-02-30", "2026-13-01", "garbage", "2026-2-03"):
        a = d.send("daily " + bad)
        check("error" in a and bad in a["error"], "daily %s answered %r" % (bad, a))
    check(d.send("state")["daily"] == "2026-12-27", "a refused date changed what is played")
    d.send("stage 1")
    check(d.send("state")["daily"] is None, "the daily is still reported after stage 1")
    d.send("quit")
    d.close()
check(len(boards["2026-12-26"]) == 1, "2026-12-26 gives another board with another seed")
check(len(boards["2026-12-27"]) == 1, "2026-12-27 gives another board with another seed")
check(boards["2026-12-26"] != boards["2026-12-27"], "two dates give the same board")

# --- Killed mid-play, it goes on --------------------------------------------------------------
kept = os.path.join(work, "kept")
d = run(kept, "--seed", "3")
d.send("set max_stage 12")
d.send("stage 12")
d.send("daily 2026-12-26")
for _ in range(2):
    t = pfdriver.greedy_tap(d.send("state"))
    d.send("tap %d %d %d" % t)
    d.send("wait 0.5")
before = d.send("state")
d.proc.kill()
d.close()
d = run(kept, "--seed", "99")
d.send("frames 30")
after = d.send("state")
check(after["daily"] == "2026-12-26", "after the kill the daily is %r" % after["daily"])
check(layout(after) == layout(before), "after the kill the board is not the one left")
check([t["icon"] for t in after["bar"]] == [t["icon"] for t in before["bar"]], "after the kill the bar differs")
check(after["stage"] == 12, "the stage to go back to is %r, not 12" % after["stage"])
check("PopupStop" in after["popups"], "the resumed daily does not wait paused: %r" % after["popups"])
d.send("quit")
d.close()

# --- A clear counts the streak --------------------------------------------------------------
# A Monday's daily, the easiest of the week: the greedy player clears it.
streak = os.path.join(work, "streak")
d = run(streak)
d.send("set daily_streak 4")
d.send("set daily_last 20261227")
d.send("set daily_best 6")
d.send("daily 2026-12-28")
for _ in range(400):
    s = d.send("state")
    if not s["playing"]:
        break
    t = pfdriver.greedy_tap(s)
    if t is None:
        d.send("frames 5")
        continue
    d.send("tap %d %d %d" % t)
    d.send("frames 20")
d.send("wait 2")
s = d.send("state")
check(s["phase"] == "cleared", "the greedy player did not clear Monday's daily: %s" % s["phase"])
check("PopupClear" in s["popups"], "no clear popup after the daily: %r" % s["popups"])
check(s["settings"].get("daily_streak") == 5, "streak after the next day: %r" % s["settings"].get("daily_streak"))
check(s["settings"].get("daily_last") == 20261228, "last date: %r" % s["settings"].get("daily_last"))
check(s["settings"].get("daily_best") == 6, "best: %r" % s["settings"].get("daily_best"))
check(s["settings"].get("max_stage", 1) == 1, "the daily unlocked a numbered stage")
d.send("daily 2026-12-28")
d.send("quit")
d.close()

for f in failures:
    print("FAIL: " + f, file=sys.stderr)
if failures:
    sys.exit(1)
print("PASS: one daily board per date, bad dates refused, a killed daily goes on, the streak counts")
PY
