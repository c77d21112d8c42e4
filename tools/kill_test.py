#!/usr/bin/env python3
"""Kill test: SIGKILLs the game at random moments while a greedy player clears stages through
the driver, and after each kill checks that settings.json parses and holds at least the last
clear the game had shown (the max_stage in the last `state` answer before the kill).

    tools/kill_test.py GAME [--kills N] [--seed S] [--resources DIR]

Exit status 0 when every check held, 1 otherwise; prints the figures either way.
"""
import argparse
import json
import os
import random
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pfdriver  # noqa: E402


def play(driver, shown):
    """Plays until the game is gone; shown[0] is the highest max_stage a state answer showed."""
    while True:
        s = driver.send("state")
        if s is None:
            return
        shown[0] = max(shown[0], s["settings"].get("max_stage", 1))
        popups = s["popups"]
        if popups:
            button = {"PopupClear": "closeBtn", "PopupFail": "replayBtn", "PopupStop": "continueBtn"}
            if driver.send("click " + button.get(popups[-1], "closeBtn")) is None:
                return
            if driver.send("wait 0.6") is None:
                return
            continue
        tap = pfdriver.greedy_tap(s)
        command = "wait 0.2" if tap is None else "tap %d %d %d" % tap
        if driver.send(command) is None or driver.send("wait 0.25") is None:
            return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--resources")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    data = tempfile.mkdtemp(prefix="pebbleford-kill-")
    extra = ["--resources", args.resources] if args.resources else []
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    faults = []
    highest = 1
    commands = 0
    started = time.time()
    try:
        for i in range(args.kills):
            driver = pfdriver.Driver(args.game, ["--data-dir", data, "--seed", str(i + 1)] + extra, env)
            timer = threading.Timer(rng.uniform(0.05, 0.8), driver.proc.kill)
            timer.start()
            shown = [1]
            play(driver, shown)
            timer.cancel()
            driver.proc.kill()
            driver.close()
            commands += driver.commands
            path = os.path.join(data, "settings.json")
            try:
                with open(path, encoding="utf-8") as f:
                    saved = json.load(f)
                if not isinstance(saved, dict):
                    raise ValueError("not an object")
            except (OSError, ValueError) as e:
                faults.append("kill %d: settings.json unreadable: %s" % (i + 1, e))
                continue
            if saved.get("max_stage", 1) < shown[0]:
                faults.append("kill %d: max_stage %s on disk, %d shown before the kill"
                              % (i + 1, saved.get("max_stage"), shown[0]))
            if os.path.exists(path + ".bad"):
                faults.append("kill %d: the settings were set aside as damaged" % (i + 1))
                os.remove(path + ".bad")
            highest = max(highest, saved.get("max_stage", 1))
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print("kill test: %d SIGKILLs in %.0f s, %d driver commands, highest stored stage %d, %d faults"
          % (args.kills, time.time() - started, commands, highest, len(faults)))
    for f in faults[:20]:
        print("  " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
