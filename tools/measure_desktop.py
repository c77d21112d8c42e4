#!/usr/bin/env python3
"""Desktop cost of the game in a real window under Xvfb (no window manager), as a table.

Usage: tools/measure_desktop.py [--game [LABEL=]PATH[,RESOURCES] ...] [--resources resources]
                                [--runs 7] [--renderer software|accelerated] [--json FILE]

Figures, each the median of --runs runs (the programs' runs interleaved):
  first frame    exec to the first painted frame
  rss            resident memory 3 s after the window maps (and its thread count)
  idle           CPU and frames over 10 s with a stage on the board and nothing moving
  idle popup     the same with a popup open
  flights        CPU and frames over 10 s while tiles fly (18 taps)
  tutorial       CPU and frames over 10 s of the first-run tutorial's animated pointer
  per frame      CPU per drawn frame: one tile flying, a triple flying in and bursting, the
                 tutorial's pointer
  install        the run-time install: the closure of the packages the program needs, on top
                 of a minimal Debian (packages of priority required/important left out), plus
                 the program's own files

Other programs: add a Program to PROGRAMS below (command, window name, packages, how to find
its first frame and how to drive its scenes). The game itself reports each presented frame on
stderr when PEBBLEFORD_FRAME_LOG=1, which gives its first frame and counts frames; a program
without such a log needs a screen probe (the first non-background pixel of its window).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pfdriver  # noqa: E402

CLK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """Time on a CPU of all the process's threads, in seconds: the scheduler's nanosecond
    count where the kernel keeps one (the clock ticks of /proc/PID/stat are 10 ms coarse,
    as coarse as the idle figures themselves), else user + system time."""
    total, seen = 0, False
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
                seen = True
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            continue
    if seen:
        return total / 1e9
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def context_switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if "ctxt_switches:" in line:
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def rss_and_threads(pid):
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, threads


class Xvfb:
    def __init__(self, size="720x1280x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Pebbleford:
    name = "Pebbleford"
    window = "^Pebbleford$"
    def __init__(self, game, resources, renderer=None, name=None):
        if name:
            self.name = name
        self.game = os.path.abspath(game)
        self.resources = os.path.abspath(resources)
        self.renderer = renderer

    @property
    def packages(self):
        """The packages that own the libraries the executable loads and the system fonts it
        names: read off the build, so the figure follows what the game really needs."""
        paths = set()
        ldd = subprocess.run(["ldd", self.game], capture_output=True, text=True).stdout
        for line in ldd.splitlines():
            parts = line.split("=>")
            if len(parts) == 2 and parts[1].strip().startswith("/"):
                paths.add(os.path.realpath(parts[1].split()[0]))
        with open(os.path.join(self.resources, "fonts.json")) as f:
            fonts = json.load(f)
        for path in fonts.get("text", []) + fonts.get("fallback", []):
            if os.path.isabs(path) and os.path.exists(path):
                paths.add(os.path.realpath(path))
        owners = subprocess.run(["dpkg", "-S"] + sorted(paths), capture_output=True, text=True).stdout
        return sorted({line.split(":")[0] for line in owners.splitlines() if ":" in line})

    def own_files_mib(self):
        # The executable as installed: without its debug sections.
        size = os.path.getsize(self.game)
        if shutil.which("strip"):
            with tempfile.NamedTemporaryFile() as stripped:
                if subprocess.run(["strip", "-o", stripped.name, self.game]).returncode == 0:
                    size = os.path.getsize(stripped.name)
        for root, _, files in os.walk(self.resources):
            size += sum(os.path.getsize(os.path.join(root, f)) for f in files)
        return size / 2**20

    def start(self, env, data, stage=None, seed=7):
        args = [self.game, "--resources", self.resources, "--data-dir", data, "--seed", str(seed)]
        if stage:
            args += ["--stage", str(stage)]
        if self.renderer:
            args += ["--renderer", self.renderer]
        env = dict(env, PEBBLEFORD_FRAME_LOG="1", PEBBLEFORD_WINDOW_AT_ORIGIN="1")
        return Run(args, env, frame_log=True)

    def played(self, data):
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"tutorial_done": 1}, f)


PROGRAMS = [Pebbleford]


class Run:
    """A program started now; frame times come from its frame log when it has one."""

    def __init__(self, args, env, frame_log):
        self.frames = []
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE if frame_log else subprocess.DEVNULL, text=True)
        if frame_log:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            if line.startswith("pebbleford-frame"):
                self.frames.append(time.monotonic())

    def frames_between(self, a, b):
        return sum(1 for t in self.frames if a <= t < b)

    def wait_first_frame(self, timeout=20):
        end = time.monotonic() + timeout
        while not self.frames and time.monotonic() < end:
            time.sleep(0.002)
        return (self.frames[0] - self.started) if self.frames else None

    def wait_map(self, env, name, timeout=20):
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name], env=env,
                             capture_output=True, text=True, timeout=timeout)
        return out.stdout.split()[0]

    def window(self, seconds):
        """CPU seconds, frames and context switches over the next `seconds`."""
        pid = self.proc.pid
        c0, s0, t0 = cpu_seconds(pid), context_switches(pid), time.monotonic()
        time.sleep(seconds)
        c1, s1, t1 = cpu_seconds(pid), context_switches(pid), time.monotonic()
        return c1 - c0, self.frames_between(t0, t1), s1 - s0

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def click(env, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)


def start_played(prog, env, data):
    """The program on stage 10 (seed 7) for a player past the tutorial, its window mapped, and
    a driver playing the same stage and seed beside it."""
    shutil.rmtree(data, ignore_errors=True)
    prog.played(data)
    run = prog.start(env, data, stage=10)
    driver = pfdriver.Driver(prog.game, ["--resources", prog.resources, "--seed", "7", "--stage", "10"])
    try:
        run.wait_map(env, prog.window)
    except BaseException:
        driver.close()
        run.close()
        raise
    time.sleep(2)
    return run, driver


def greedy_taps(driver, count, wait):
    """Up to `count` taps of the greedy player, played on the driver's copy of the stage: the
    screen point of each and its tile's icon."""
    taps = []
    for _ in range(count):
        state = driver.send("state")
        tile = pfdriver.greedy_tap(state) if state else None
        if not tile:
            break
        icon = next(t["icon"] for t in state["board"] if (t["row"], t["col"], t["floor"]) == tuple(tile))
        where = driver.send("where %d %d %d" % tile)
        driver.send("tap %d %d %d" % tile)
        driver.send("wait %g" % wait)
        taps.append((int(where["x"]), int(where["y"]), icon))
    return taps


def measure_once(prog, env, work):
    out = {}
    data = os.path.join(work, "played")
    prog.played(data)
    run = prog.start(env, data, stage=10)
    try:
        out["first_frame_ms"] = (run.wait_first_frame() or float("nan")) * 1000
        run.wait_map(env, prog.window)
        time.sleep(3)
        out["rss_mib"], out["threads"] = rss_and_threads(run.proc.pid)
        out["idle_cpu_ms"], out["idle_frames"], out["idle_switches"] = [x for x in run.window(10)]
        out["idle_cpu_ms"] *= 1000
        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True)
        time.sleep(2)
        cpu, frames, _ = run.window(10)
        out["popup_cpu_ms"], out["popup_frames"] = cpu * 1000, frames
    finally:
        run.close()

    # Tiles flying: the driver plays the same seed and stage and says where each tap goes.
    run, driver = start_played(prog, env, os.path.join(work, "flights"))
    try:
        taps = [(x, y) for x, y, _ in greedy_taps(driver, 18, 0.55)]
        pid = run.proc.pid
        c0, t0 = cpu_seconds(pid), time.monotonic()
        for i, (x, y) in enumerate(taps):
            click(env, x, y)
            wait = t0 + (i + 1) * 10 / 18 - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        time.sleep(max(0, t0 + 10 - time.monotonic()))
        c1, t1 = cpu_seconds(pid), time.monotonic()
        out["flights_cpu_ms"], out["flights_frames"] = (c1 - c0) * 1000, run.frames_between(t0, t1)
        out["flights_taps"] = len(taps)
    finally:
        driver.close()
        run.close()

    # CPU per drawn frame: one tile flying into an empty bar, then the third tile of a triple
    # flying in and the triple bursting (the greedy player's first three taps make one).
    run, driver = start_played(prog, env, os.path.join(work, "frames"))
    try:
        taps = greedy_taps(driver, 3, 0.7)
        icons = [icon for _, _, icon in taps]
        if len(taps) != 3 or len(set(icons)) != 1:
            raise RuntimeError("the first three greedy taps are not one triple: %s" % icons)

        def per_frame(x, y, seconds):
            pid = run.proc.pid
            c0, t0 = cpu_seconds(pid), time.monotonic()
            click(env, x, y)
            time.sleep(seconds)
            c1, t1 = cpu_seconds(pid), time.monotonic()
            return (c1 - c0) * 1000 / max(1, run.frames_between(t0, t1))

        out["one_tile_ms_per_frame"] = per_frame(*taps[0][:2], 0.7)
        click(env, *taps[1][:2])
        time.sleep(0.7)
        out["burst_ms_per_frame"] = per_frame(*taps[2][:2], 1.2)
    finally:
        driver.close()
        run.close()

    # The first-run tutorial: a fresh data folder.
    data = os.path.join(work, "fresh")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    run = prog.start(env, data)
    try:
        run.wait_map(env, prog.window)
        time.sleep(3)
        cpu, frames, _ = run.window(10)
        out["tutorial_cpu_ms"], out["tutorial_frames"] = cpu * 1000, frames
        out["tutorial_ms_per_frame"] = cpu * 1000 / max(1, frames)
    finally:
        run.close()
    return out


def install_mib(packages):
    """Installed size of the packages' dependency closure, less what a minimal Debian has."""
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", "--installed"]
                         + packages, capture_output=True, text=True).stdout
    names = {line.strip() for line in out.splitlines() if line and not line.startswith(" ")}
    names = {n for n in names if not n.startswith("<")}
    total = 0
    query = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Priority}\t${Essential}\t${Installed-Size}\n"]
                           + sorted(names), capture_output=True, text=True).stdout
    for line in query.splitlines():
        pkg, prio, essential, size = line.split("\t")
        if prio in ("required", "important") or essential == "yes" or not size:
            continue
        total += int(size)
    return total / 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", action="append",
                    help="the game to measure, as [LABEL=]PATH[,RESOURCES]; given more than once, the "
                         "builds are measured side by side (default build/test/pebbleford)")
    ap.add_argument("--resources", default="resources")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--renderer", choices=["software", "accelerated"])
    ap.add_argument("--json", help="also write the medians here")
    args = ap.parse_args()
    games = args.game or ["build/test/pebbleford"]
    progs = []
    for game in games:
        label, _, path = game.rpartition("=")
        path, _, resources = path.partition(",")
        progs.append(Pebbleford(path, resources or args.resources, args.renderer, label or None))
    progs += [p(args.game, args.resources, args.renderer) for p in PROGRAMS if p is not Pebbleford]
    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    env.pop("WAYLAND_DISPLAY", None)
    results = {p.name: [] for p in progs}
    try:
        with tempfile.TemporaryDirectory() as work:
            for i in range(args.runs):
                for p in progs:  # interleaved, so that a busy moment of the machine hits all alike
                    results[p.name].append(measure_once(p, env, os.path.join(work, f"{p.name}-{i}")))
                    print(f"run {i + 1}/{args.runs} {p.name}: {results[p.name][-1]}", file=sys.stderr)
    finally:
        xvfb.close()
    table = {}
    for p in progs:
        med = {k: statistics.median(r[k] for r in results[p.name]) for k in results[p.name][0]}
        med["install_mib"] = install_mib(p.packages) + p.own_files_mib()
        table[p.name] = med
    rows = [("exec to first painted frame (ms)", "first_frame_ms"),
            ("resident memory 3 s after map (MiB)", "rss_mib"), ("threads", "threads"),
            ("CPU over 10 s idle, stage on the board (ms)", "idle_cpu_ms"), ("  frames drawn", "idle_frames"),
            ("  context switches", "idle_switches"),
            ("CPU over 10 s idle, popup open (ms)", "popup_cpu_ms"), ("  frames drawn", "popup_frames"),
            ("CPU over 10 s of tile flights (ms)", "flights_cpu_ms"), ("  frames drawn", "flights_frames"),
            ("  taps", "flights_taps"),
            ("CPU over 10 s of the tutorial pointer (ms)", "tutorial_cpu_ms"), ("  frames drawn", "tutorial_frames"),
            ("CPU per frame, one tile flying (ms)", "one_tile_ms_per_frame"),
            ("CPU per frame, a triple flying in and bursting (ms)", "burst_ms_per_frame"),
            ("CPU per frame, the tutorial pointer (ms)", "tutorial_ms_per_frame"),
            ("run-time install (MiB)", "install_mib")]
    print("| figure | " + " | ".join(table) + " |")
    print("|---|" + "---|" * len(table))
    for label, key in rows:
        print(f"| {label} | " + " | ".join(f"{table[n][key]:.{1 if 'per_frame' in key else 0}f}" for n in table) + " |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(table, f, indent=1)


if __name__ == "__main__":
    main()
