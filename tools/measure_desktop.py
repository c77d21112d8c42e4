#!/usr/bin/env python3
"""Desktop cost of the game in a real window under Xvfb (no window manager), as a table.

Usage: tools/measure_desktop.py [--game [LABEL=]PATH[,RESOURCES] ...] [--resources resources]
                                [--screens 1920x1080,720x1280] [--runs 5]
                                [--renderer software|accelerated] [--json FILE]

Every figure is measured on each screen (the window fits the phone screen into it: scaled on
1920x1080, 1:1 on 720x1280), each the median of --runs runs (the programs' runs interleaved):
  first paint     exec to the first frame painted in the window (a screen probe reads the
                  window's pixels every few milliseconds, as it would any program's)
  board shown     exec to the first painted frame that shows the game rather than the dark
                  loading screen; the game's own start-up log says the same where it has one
  rss             resident memory on stage 70 3 s after the window maps (and its threads)
  idle            CPU, frames and wake-ups (voluntary context switches of every thread) over
                  10 s with stage 10 on the board and nothing moving, with the music on and off
  idle popup      the same with a popup open
  flights         CPU and frames over 10 s while tiles fly (18 taps)
  tutorial        CPU and frames over 10 s of the first-run tutorial's animated pointer
  per frame       CPU per drawn frame: one tile flying, a triple flying in and bursting, the
                  tutorial's pointer
  install         a simulated apt install (apt-get -s) of the packages the program needs onto a
                  minimal Debian (its required-priority and essential packages only, which are
                  not counted), plus the program's own files

Other programs: add a Program to PROGRAMS below (command, window name, packages, how to drive its
scenes). The game reports each presented frame on stderr when PEBBLEFORD_FRAME_LOG=1 (which
counts frames) and its start-up phases when PEBBLEFORD_STARTUP_LOG=1; the first paint and the
board come from the screen probe for every program alike.
"""
import argparse
import ctypes
import ctypes.util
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
    """Wake-ups: the voluntary context switches of every thread (each sleep ends in one)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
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


class Probe:
    """Reads a strip of the screen with XGetImage every few milliseconds from a thread: when the
    window first shows anything, and when it first shows the game (light) rather than the dark
    loading screen."""

    def __init__(self, display, width, height):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage = None  # a macro: the image's own destroy function frees it
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        self.root = x.XDefaultRootWindow(self.dpy)
        # A strip across the board's rows, inside the window whatever its scale.
        self.y = int(height * 0.4)
        self.w = min(width, 200)
        self.blank = self.strip()

    def strip(self):
        img = self.x.XGetImage(self.dpy, self.root, 0, self.y, self.w, 1, 0xFFFFFFFF, 2)
        if not img:
            return []
        im = img.contents
        data = ctypes.string_at(im.data, im.bytes_per_line)
        px = [(data[i + 2], data[i + 1], data[i]) for i in range(0, self.w * 4, 4)]
        destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(im.f_destroy_image)
        destroy(ctypes.cast(img, ctypes.c_void_p))
        return px

    def watch(self, started, timeout=20):
        """(first paint, board) in seconds since `started`, polling until the board shows."""
        first = board = None
        end = time.monotonic() + timeout
        while board is None and time.monotonic() < end:
            px = self.strip()
            now = time.monotonic() - started
            if px and px != self.blank:
                if first is None:
                    first = now
                light = sum(1 for r, g, b in px if r + g + b > 3 * 110)
                if light > len(px) // 2:
                    board = now
            time.sleep(0.003)
        return first, board


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f_create_image", ctypes.c_void_p), ("f_destroy_image", ctypes.c_void_p)]


class Xvfb:
    def __init__(self, size="720x1280x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.width, self.height = (int(v) for v in size.split("x")[:2])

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
        """Started now, with the frame and start-up logs on stderr."""
        args = [self.game, "--resources", self.resources, "--data-dir", data, "--seed", str(seed)]
        if stage:
            args += ["--stage", str(stage)]
        if self.renderer:
            args += ["--renderer", self.renderer]
        env = dict(env, PEBBLEFORD_FRAME_LOG="1", PEBBLEFORD_STARTUP_LOG="1", PEBBLEFORD_WINDOW_AT_ORIGIN="1")
        return Run(args, env, frame_log=True)

    def played(self, data, music=True):
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"tutorial_done": 1} if music else {"tutorial_done": 1, "music_on": 0}, f)


PROGRAMS = [Pebbleford]


class Run:
    """A program started now; frame times come from its frame log when it has one."""

    def __init__(self, args, env, frame_log):
        self.frames = []
        self.board_logged = None  # the game's own word: its start-up log's board-shown, since exec
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE if frame_log else subprocess.DEVNULL, text=True)
        if frame_log:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            if line.startswith("pebbleford-frame"):
                self.frames.append(time.monotonic())
            elif line.startswith("pebbleford-phase board-shown "):
                self.board_logged = float(line.split()[2]) / 1000 - self.started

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


def measure_once(prog, env, work, xvfb):
    out = {}
    # Start-up and memory on stage 70 (150 tiles), the probe watching the screen from exec on.
    data = os.path.join(work, "big")
    prog.played(data)
    probe = Probe(xvfb.display, xvfb.width, xvfb.height)
    run = prog.start(env, data, stage=70)
    try:
        first, board = probe.watch(run.started)
        out["first_paint_ms"] = (first if first is not None else float("nan")) * 1000
        out["board_ms"] = (board if board is not None else float("nan")) * 1000
        run.wait_map(env, prog.window)
        time.sleep(3)
        out["rss_mib"], out["threads"] = rss_and_threads(run.proc.pid)
        out["board_logged_ms"] = (run.board_logged if run.board_logged is not None else float("nan")) * 1000
    finally:
        run.close()

    # Idle on stage 10, with the music on, then a popup open, then with the music off.
    for music in (True, False):
        data = os.path.join(work, "played" if music else "quiet")
        prog.played(data, music=music)
        run = prog.start(env, data, stage=10)
        try:
            run.wait_map(env, prog.window)
            time.sleep(3)
            cpu, frames, wakeups = run.window(10)
            key = "idle" if music else "quiet"
            out[key + "_cpu_ms"], out[key + "_frames"], out[key + "_wakeups"] = cpu * 1000, frames, wakeups
            if music:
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


def minimal_base_status(path):
    """A dpkg status file of a minimal Debian, as debootstrap's minbase lays it down: the
    packages of priority required, the essential ones, and what they depend on (libc6 and
    libstdc++6 among them), taken from this machine's installed entries."""
    entries = {}
    with open("/var/lib/dpkg/status") as f:
        for entry in f.read().split("\n\n"):
            fields = dict(l.split(": ", 1) for l in entry.splitlines() if ": " in l and not l.startswith(" "))
            if fields.get("Status", "").endswith(" installed") and "Package" in fields:
                entries[fields["Package"]] = (entry, fields)
    base = sorted(n for n, (_, f) in entries.items() if f.get("Priority") == "required" or f.get("Essential") == "yes")
    deps = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                           "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + base,
                          capture_output=True, text=True).stdout
    closure = {line.strip() for line in deps.splitlines() if line and not line.startswith(" ")}
    with open(path, "w") as f:
        f.write("\n\n".join(entries[n][0] for n in sorted(closure) if n in entries) + "\n")


def install_mib(packages):
    """Installed size of what `apt-get install --no-install-recommends PACKAGES` would add to a
    minimal Debian, simulated (apt-get -s) against that base's package list: what the base
    already has (libc, libstdc++, ...) is not counted."""
    with tempfile.TemporaryDirectory() as d:
        status = os.path.join(d, "status")
        minimal_base_status(status)
        sim = subprocess.run(["apt-get", "-s", "-o", "Dir::State::status=" + status, "-o", "Debug::NoLocking=1",
                              "install", "--no-install-recommends"] + packages,
                             capture_output=True, text=True)
    if sim.returncode != 0:
        raise RuntimeError("apt-get -s failed: " + sim.stderr.strip()[-500:])
    names = []
    for line in sim.stdout.splitlines():
        # Inst NAME (VERSION ...)
        if line.startswith("Inst "):
            parts = line.split()
            names.append(parts[1] + "=" + parts[2].strip("("))
    total = 0
    for chunk in range(0, len(names), 50):
        show = subprocess.run(["apt-cache", "show", "--no-all-versions"] + names[chunk:chunk + 50],
                              capture_output=True, text=True).stdout
        for line in show.splitlines():
            if line.startswith("Installed-Size:"):
                total += int(line.split()[1])
    return total / 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", action="append",
                    help="the game to measure, as [LABEL=]PATH[,RESOURCES]; given more than once, the "
                         "builds are measured side by side (default build/test/pebbleford)")
    ap.add_argument("--resources", default="resources")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--screens", default="1920x1080,720x1280",
                    help="Xvfb screens to measure on, comma-separated WxH")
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
    results = {}
    for screen in args.screens.split(","):
        xvfb = Xvfb(screen + "x24")
        env = dict(os.environ, DISPLAY=xvfb.display, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
        env.pop("WAYLAND_DISPLAY", None)
        try:
            with tempfile.TemporaryDirectory() as work:
                for i in range(args.runs):
                    for p in progs:  # interleaved, so that a busy moment of the machine hits all alike
                        key = f"{p.name} {screen}"
                        results.setdefault(key, []).append(
                            measure_once(p, env, os.path.join(work, f"{p.name}-{i}"), xvfb))
                        print(f"run {i + 1}/{args.runs} {key}: {results[key][-1]}", file=sys.stderr)
        finally:
            xvfb.close()
    table = {}
    for p in progs:
        install = install_mib(p.packages) + p.own_files_mib()
        for screen in args.screens.split(","):
            runs = results[f"{p.name} {screen}"]
            med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
            med["install_mib"] = install
            table[f"{p.name} {screen}"] = med
    rows = [("exec to first paint (ms)", "first_paint_ms"),
            ("exec to the board shown (ms)", "board_ms"),
            ("  the game's own start-up log (ms)", "board_logged_ms"),
            ("resident memory on stage 70, 3 s after map (MiB)", "rss_mib"), ("threads", "threads"),
            ("CPU over 10 s idle, music on (ms)", "idle_cpu_ms"), ("  frames drawn", "idle_frames"),
            ("  wake-ups", "idle_wakeups"),
            ("CPU over 10 s idle, music off (ms)", "quiet_cpu_ms"), ("  frames drawn", "quiet_frames"),
            ("  wake-ups", "quiet_wakeups"),
            ("CPU over 10 s idle, popup open (ms)", "popup_cpu_ms"), ("  frames drawn", "popup_frames"),
            ("CPU over 10 s of tile flights (ms)", "flights_cpu_ms"), ("  frames drawn", "flights_frames"),
            ("  taps", "flights_taps"),
            ("CPU over 10 s of the tutorial pointer (ms)", "tutorial_cpu_ms"), ("  frames drawn", "tutorial_frames"),
            ("CPU per frame, one tile flying (ms)", "one_tile_ms_per_frame"),
            ("CPU per frame, a triple flying in and bursting (ms)", "burst_ms_per_frame"),
            ("CPU per frame, the tutorial pointer (ms)", "tutorial_ms_per_frame"),
            ("install on a minimal Debian, simulated (MiB)", "install_mib")]
    print("| figure | " + " | ".join(table) + " |")
    print("|---|" + "---|" * len(table))
    for label, key in rows:
        print(f"| {label} | " + " | ".join(f"{table[n][key]:.{1 if 'per_frame' in key else 0}f}" for n in table) + " |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(table, f, indent=1)


if __name__ == "__main__":
    main()
