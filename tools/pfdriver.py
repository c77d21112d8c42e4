"""Talks to the game's automation driver through a pipe, and a greedy player for it.

Shared by tools/kill_test.py and tools/soak.py.
"""
import collections
import json
import subprocess


class Driver:
    def __init__(self, game, args, env=None):
        self.proc = subprocess.Popen([game, "--drive", "-"] + list(args), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                     text=True, encoding="utf-8", errors="replace", bufsize=1)
        self.commands = 0

    def send(self, line):
        """The answer to one command as a dict; None once the game has gone."""
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline()
        except (BrokenPipeError, OSError, ValueError):
            return None
        self.commands += 1
        if not answer.endswith("\n"):
            return None  # gone, perhaps in the middle of an answer
        return json.loads(answer)

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()


def greedy_tap(state):
    """The tile a greedy player taps: one of an icon that the bar already holds most of and the
    free tiles can complete, else any free tile of an icon in the bar, else the icon with the
    most free tiles. None when nothing is free."""
    free = [t for t in state["board"] if t["free"] and t["visible"]]
    if not free:
        return None
    in_bar = collections.Counter(t["icon"] for t in state["bar"])
    by_icon = collections.defaultdict(list)
    for t in free:
        by_icon[t["icon"]].append(t)

    def score(icon):
        have, can = in_bar[icon], len(by_icon[icon])
        return (have + can >= 3, have, can)

    icon = max(by_icon, key=score)
    t = by_icon[icon][0]
    return t["row"], t["col"], t["floor"]
