#!/usr/bin/env python3
"""Kill test: SIGKILLs the game at random moments while a greedy player clears stages through
the driver, and after each kill checks that settings.json parses and holds at least the last
clear the game had shown (the max_stage in the last `state` answer before the kill), and that
the next run goes on from the stage in progress exactly as the last `state` answer before the
kill showed it: never an older position, never a damaged one.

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


def position(s):
    """What a stage in progress is: all the driver reports of it but the scene's own facts and
    the combo clock (a kill stops it where the last move left it)."""
    return {
        "stage": s["stage"], "score": s["score"], "combo": s["combo"], "phase": s["phase"],
        "slots": s["slots"],
        "board": [(t["row"], t["col"], t["floor"], t["icon"], t["free"]) for t in s["board"]],
        "bar": [(t["row"], t["col"], t["floor"], t["icon"]) for t in s["bar"]],
    }


def play(driver, shown, seen):
    """Plays until the game is gone. shown[0] is the highest max_stage a state answer showed;
    seen["last"] the position of the last state answer, seen["pending"] the command sent after
    it that may have moved something before the kill."""
    def act(command):
        seen["pending"] = command
        if driver.send(command) is None:
            return False
        s = driver.send("state")
        if s is None:
            return False
        seen["last"], seen["pending"] = position(s), None
        return True

    while True:
        s = driver.send("state")
        if s is None:
            return
        seen["last"], seen["pending"] = position(s), None
        shown[0] = max(shown[0], s["settings"].get("max_stage", 1))
        popups = s["popups"]
        if popups:
            button = {"PopupClear": "closeBtn", "PopupFail": "replayBtn", "PopupStop": "continueBtn"}
            if not act("click " + button.get(popups[-1], "closeBtn")):
                return
            if driver.send("wait 0.6") is None:
                return
            continue
        tap = pfdriver.greedy_tap(s)
        command = "wait 0.2" if tap is None else "tap %d %d %d" % tap
        if not act(command) or driver.send("wait 0.25") is None:
            return


def check_resumed(first, seen, i, faults):
    """The first state of the run after kill i against what the killed run showed last."""
    """1 when the run went on mid-stage from what the killed one showed last, else 0."""
    last, pending = seen.get("last"), seen.get("pending")
    if last is None:
        return 0
    now = position(first)
    if last["phase"] == "cleared":
        if now["bar"] or now["stage"] < last["stage"]:
            faults.append("kill %d: a cleared stage %d came back as %s" % (i, last["stage"], now))
        return 0
    if now == last:
        return 1 if now["bar"] or now["score"] else 0
    if pending is not None and pending.startswith("click"):
        return 0  # a popup button (replay, next stage) may have dealt anew before the kill
    if pending is not None and pending.startswith("tap") and now["stage"] == last["stage"] and \
            len(now["board"]) == len(last["board"]) - 1:
        return 1  # the tap was settled and stored, its answer not read
    faults.append("kill %d: resumed %s\n    where the last state before the kill was %s (pending %s)"
                  % (i, json.dumps(now), json.dumps(last), pending))
    return 0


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
    resumed = 0
    previous = {}
    started = time.time()
    try:
        for i in range(args.kills):
            driver = pfdriver.Driver(args.game, ["--data-dir", data, "--seed", str(i + 1)] + extra, env)
            timer = threading.Timer(rng.uniform(0.05, 0.8), driver.proc.kill)
            timer.start()
            shown = [1]
            seen = {}
            first = driver.send("state")
            if first is not None and i > 0:
                resumed += check_resumed(first, previous, i, faults)
            play(driver, shown, seen)
            previous = seen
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
            stage_path = os.path.join(data, "stage.json")
            try:
                with open(stage_path, encoding="utf-8") as f:
                    if json.load(f).get("format") != 1:
                        raise ValueError("not of format 1")
            except (OSError, ValueError, AttributeError) as e:
                faults.append("kill %d: stage.json unreadable: %s" % (i + 1, e))
            highest = max(highest, saved.get("max_stage", 1))
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print("kill test: %d SIGKILLs in %.0f s, %d driver commands, highest stored stage %d, "
          "%d runs resumed mid-stage, %d faults"
          % (args.kills, time.time() - started, commands, highest, resumed, len(faults)))
    for f in faults[:20]:
        print("  " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
