#!/usr/bin/env python3
"""Soak: plays many seeded stages through the driver, a greedy player mixed with random legal
and illegal commands (taps anywhere, stage changes mid-flight, boosters, every ad result,
popups' buttons), and checks invariants after every `state`:

  bar-overfull     the bar holds at most slots + 1 tiles, counting those in flight
  board-and-bar    no tile is on the board and in the bar at once
  score-fell       the score never falls within a stage
  pool-unbounded   the tile pool stays bounded
  stuck            never "not playing, no popup, tiles left" (held for a second of game time)
  fail-while-playing  never the fail popup open while playing (beyond its hide animation)

    tools/soak.py GAME [--episodes N] [--commands M] [--seed S] [--strict] [--trace] [--resources DIR]

Each episode is one game run with its own seed; `--seed S --episodes 1` repeats episode S.
Prints stages, commands, violations by kind with the seed and command number of the first,
and the resident memory over time. Exit 1 with --strict when anything was violated.
"""
import argparse
import collections
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pfdriver  # noqa: E402

BUTTONS = ["closeBtn", "replayBtn", "continueBtn", "stageBtn", "resurrectionBtn", "showAdsBtn", "OptionBtn",
           "soundBtn", "shareBtn", "PuaseBtn", "Skip", "stage:1", "stage:2", "stage:3", "nosuchBtn"]
BOOSTERS = ["UndoBtn", "HintBtn", "MixBtn", "AddSlotBtn"]
ADS = ["reward", "fail", "close", "none", "load-fail"]
POOL_BOUND = 400


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Checker:
    def __init__(self):
        self.violations = collections.Counter()
        self.first = {}
        self.reset()

    def reset(self):
        self.score = None
        self.stuck_since = None
        self.fail_playing_since = None

    def flag(self, kind, where):
        self.violations[kind] += 1
        self.first.setdefault(kind, where)

    def check(self, s, where):
        bar = s["bar"]
        if len(bar) > s["slots"] + 1:
            self.flag("bar-overfull", where)
        places = {(t["row"], t["col"], t["floor"]) for t in s["board"]}
        if any((t["row"], t["col"], t["floor"]) in places for t in bar):
            self.flag("board-and-bar", where)
        if self.score is not None and self.score[0] == s["stage"] and s["score"] < self.score[1]:
            self.flag("score-fell", where)
        self.score = (s["stage"], s["score"])
        if s["pool"] > POOL_BOUND:
            self.flag("pool-unbounded", where)
        if not s["playing"] and not s["popups"] and s["board"]:
            if self.stuck_since is None:
                self.stuck_since = s["frame"]
            elif s["frame"] - self.stuck_since >= 60:
                self.flag("stuck", where)
                self.stuck_since = None
        else:
            self.stuck_since = None
        # Replay starts the stage while the popup is still on its way out.
        if s["playing"] and "PopupFail" in s["popups"]:
            if self.fail_playing_since is None:
                self.fail_playing_since = s["frame"]
            elif s["frame"] - self.fail_playing_since >= 30:
                self.flag("fail-while-playing", where)
                self.fail_playing_since = None
        else:
            self.fail_playing_since = None


def episode(game, seed, commands, extra, checker, figures, trace=False):
    rng = random.Random(seed)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    d = pfdriver.Driver(game, ["--seed", str(seed)] + extra, env)
    checker.reset()
    state = d.send("state")
    if state is None:
        checker.flag("driver-gone", (seed, 0))
        return
    checker.check(state, (seed, 0))
    last_stage = None
    for n in range(1, commands + 1):
        r = rng.random()
        if r < 0.45:
            tap = pfdriver.greedy_tap(state)
            cmd = "tap %d %d %d" % tap if tap else "wait 0.3"
        elif r < 0.55:
            cmd = "tap %d %d %d" % (rng.randint(-1, 9), rng.randint(-1, 10), rng.randint(0, 7))
        elif r < 0.65:
            cmd = rng.choice(["wait 0.1", "wait 0.3", "wait 1", "frames 1", "frames 5"])
        elif r < 0.70:
            cmd = "stage %d" % rng.randint(0, 12)
        elif r < 0.80:
            cmd = "click " + rng.choice(BUTTONS)
        elif r < 0.87:
            cmd = "click " + rng.choice(BOOSTERS)
        elif r < 0.92:
            cmd = "ad " + rng.choice(ADS)
        else:
            cmd = rng.choice(["undo", "get max_stage", "set undo_item 3", "set hint_item 0", "bogus \xff", ""])
        answer = d.send(cmd) if cmd else {}
        if trace:
            print("%5d  %-22s -> %s" % (n, cmd, answer))
        if answer is None:
            checker.flag("driver-gone", (seed, n))
            break
        if cmd.startswith("stage") or cmd.startswith("click") or state["popups"]:
            # A new or restarted stage may start at a lower score; with a popup open, a tap
            # may press its replay button.
            checker.reset()
        state = d.send("state")
        if state is None:
            checker.flag("driver-gone", (seed, n))
            break
        if state["stage"] != last_stage or (not state["board"] and not state["bar"]):
            figures["stages"] += state["stage"] != last_stage
            last_stage = state["stage"]
        if trace:
            print("       state: stage %s score %s playing %s popups %s bar %d board %d"
                  % (state["stage"], state["score"], state["playing"], state["popups"], len(state["bar"]),
                     len(state["board"])))
        checker.check(state, (seed, n))
        figures["pool_max"] = max(figures["pool_max"], state["pool"])
        if n % 1000 == 0:
            figures["rss"].append((round(time.time() - figures["started"]), rss_kb(d.proc.pid)))
    figures["commands"] += d.commands
    d.send("quit")
    d.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("--episodes", type=int, default=200)
    ap.add_argument("--commands", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--strict", action="store_true")
    ap.add_argument("--resources")
    ap.add_argument("--trace", action="store_true", help="print every command, answer and state")
    args = ap.parse_args()
    extra = ["--resources", args.resources] if args.resources else []
    checker = Checker()
    figures = {"stages": 0, "commands": 0, "pool_max": 0, "rss": [], "started": time.time()}
    for seed in range(args.seed, args.seed + args.episodes):
        episode(args.game, seed, args.commands, extra, checker, figures, args.trace)
    elapsed = time.time() - figures["started"]
    print("soak: %d episodes, %d stages played, %d driver commands in %.0f s, largest pool %d"
          % (args.episodes, figures["stages"], figures["commands"], elapsed, figures["pool_max"]))
    if checker.violations:
        for kind, count in checker.violations.most_common():
            seed, n = checker.first[kind]
            print("  %-20s %6d  first: tools/soak.py GAME --seed %d --episodes 1 (command %d)"
                  % (kind, count, seed, n))
    else:
        print("  no invariant violated")
    rss = figures["rss"]
    if rss:
        step = max(1, len(rss) // 10)
        print("  RSS (s, KB): " + ", ".join("%d:%d" % p for p in rss[::step]))
    return 1 if args.strict and checker.violations else 0


if __name__ == "__main__":
    sys.exit(main())
