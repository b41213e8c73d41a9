#!/usr/bin/env python3
"""Measures the browser against the floor program, side by side, on the display it is started on.

scripts/bench starts it under a private X server and session bus; see there. Figures are taken from
outside the programs where the X server can tell (the window caption with xprop, /proc, screenshots,
X events and pings through the probe); the start-up stages inside a program come from the times
that a build with QUORLIN_BENCH_MARKS writes to the file named by QUORLIN_BENCH_MARKS_FILE.
"""

import argparse
import datetime
import json
import os
import platform
import queue
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE_SIZES = [5_000, 500_000, 5_000_000]
FORUM_DELAY_MS = 1500
SETTLE_S = 10
ROTATION_S = 30
CLICKS = 7
STALL_S = 16
TICK_LEAD_S = 0.005
TICK_TAIL_S = 0.05
STALL_GOAL_MS = 8
# The loading panel is about 200 x 25 pixels; its text covers part of it.
PANEL_MIN_PIXELS = 1500

started = []  # every process this run started, so that only those are ever ended


def log(*words):
    print("bench:", *words, file=sys.stderr, flush=True)


def spawn(argv, **kwargs):
    process = subprocess.Popen(argv, **kwargs)
    started.append(process)
    return process


def end(process, grace=3.0):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ---- /proc -------------------------------------------------------------------------------------

def proc_stat(pid):
    """(comm, ppid, utime+stime ticks, start time) or None when the process is gone.

    A zombie counts as gone: nobody may be reaping the web processes once their parent has left.
    """
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    if fields[0] in ("Z", "X"):
        return None
    return comm, int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def tree(root):
    """The process and all its descendants: {pid: (comm, start time)}."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = proc_stat(int(entry))
            if st:
                children.setdefault(st[1], []).append((int(entry), st))
    found, todo = {}, [root]
    root_st = proc_stat(root)
    if root_st:
        found[root] = (root_st[0], root_st[3])
    while todo:
        for pid, st in children.get(todo.pop(), []):
            found[pid] = (st[0], st[3])
            todo.append(pid)
    return found


def cpu_ticks(pids):
    out = {}
    for pid in pids:
        st = proc_stat(pid)
        if st:
            out[pid] = st[2]
    return out


def rollup(pid):
    """PSS and USS (pages no other process maps) in KiB."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                name, _, rest = line.partition(":")
                if name in ("Pss", "Private_Clean", "Private_Dirty"):
                    values[name] = int(rest.split()[0])
    except OSError:
        pass
    return values.get("Pss", 0), values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)


def maps_library(pid, name):
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any(name in line for line in f)
    except OSError:
        return False


def kind(comm):
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


# ---- windows -----------------------------------------------------------------------------------

class Spy:
    """Follows xprop -spy; every line it prints arrives with the time it was read."""

    def __init__(self, argv):
        self.lines = queue.Queue()
        self.process = spawn(["stdbuf", "-oL"] + argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, encoding="utf-8", errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))

    def close(self):
        end(self.process, 1.0)


def window_ids(line):
    return re.findall(r"0x[0-9a-fA-F]+", line.split("#", 1)[1]) if "#" in line else []


class Watch:
    """The top-level windows of one process and the times their captions changed."""

    def __init__(self):
        self.root = Spy(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"])
        self.windows = {}  # id -> Spy
        # xprop's first line lists the windows there before the program starts.
        try:
            self.known = set(window_ids(self.root.lines.get(timeout=5)[1]))
        except queue.Empty:
            sys.exit("bench: xprop printed no window list")

    def wait_caption(self, pid, caption, deadline):
        """(time the caption became `caption`, window id, time the window was first managed)."""
        mapped = {}
        while time.monotonic() < deadline:
            try:
                at, line = self.root.lines.get(timeout=0.002)
                for w in window_ids(line):
                    if w not in self.known:
                        self.known.add(w)
                        self.windows[w] = Spy(["xprop", "-id", w, "-spy", "_NET_WM_PID", "_NET_WM_NAME"])
                        mapped[w] = at
            except queue.Empty:
                pass
            for w, spy in self.windows.items():
                while not spy.lines.empty():
                    at, line = spy.lines.get()
                    if line.startswith("_NET_WM_PID") and not line.endswith(f"= {pid}"):
                        spy.foreign = True
                    if getattr(spy, "foreign", False) or not line.startswith("_NET_WM_NAME"):
                        continue
                    value = line.split("=", 1)[1].strip()
                    if value == json.dumps(caption, ensure_ascii=False):
                        return at, w, mapped.get(w)
        return None, None, None

    def close(self):
        for spy in self.windows.values():
            spy.close()
        self.root.close()


# ---- one run of one program --------------------------------------------------------------------

class Run:
    probe = None  # the probe binary; without it the stages seen by the X server are left out

    def __init__(self, argv, cwd, caption, timeout=30):
        self.watch = Watch()
        marks = tempfile.NamedTemporaryFile(prefix="quorlin-marks-", delete=False)
        marks.close()
        seen = self._start_probe(caption, timeout)
        self.t0 = time.monotonic()
        self.process = spawn(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, QUORLIN_BENCH_MARKS_FILE=marks.name))
        if seen:
            seen.stdin.write(f"{self.process.pid}\n")
            seen.stdin.flush()
        self.done, self.window, self.mapped = self.watch.wait_caption(self.process.pid, caption, self.t0 + timeout)
        self.family = {}
        # Stage -> ms from exec: the program's own marks, then what the X server saw.
        self.marks_file = marks.name
        self.stages = {stage: (times[0] - self.t0) * 1000 for stage, times in self.marks().items()}
        if seen:
            try:
                out, _ = seen.communicate(timeout=2)
            except subprocess.TimeoutExpired:
                end(seen)
                out = ""
            for line in out.splitlines():
                stage, _, at = line.rpartition(" ")
                if stage:
                    self.stages["X: " + stage] = (float(at) - self.t0) * 1000

    def _start_probe(self, caption, timeout):
        if not self.probe:
            return None
        seen = spawn([self.probe, "startup", caption, str(timeout * 1000)], stdin=subprocess.PIPE,
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        if seen.stdout.readline().strip() != "ready":
            end(seen)
            return None
        return seen

    def marks(self):
        """Stage -> the CLOCK_MONOTONIC seconds of each time the program marked it, in order."""
        times = {}
        with open(self.marks_file) as f:
            for line in f:
                stage, _, at = line.rstrip("\n").rpartition(" ")
                times.setdefault(stage, []).append(float(at))
        return times

    @property
    def startup_ms(self):
        return None if self.done is None else (self.done - self.t0) * 1000

    def members(self):
        for pid, info in tree(self.process.pid).items():
            self.family.setdefault(pid, info)
        return [pid for pid in self.family if self.alive(pid)]

    def alive(self, pid):
        """Still the process first seen under `pid`; read once, as it may end between two reads."""
        st = proc_stat(pid)
        return st is not None and st[3] == self.family[pid][1]

    def memory(self):
        """MiB: PSS of the tree, its parts, and USS of the tree."""
        parts, uss = {}, 0
        for pid in self.members():
            k = "program" if pid == self.process.pid else kind(self.family[pid][0])
            pss, private = rollup(pid)
            parts[k] = parts.get(k, 0) + pss / 1024
            uss += private / 1024
        return sum(parts.values()), parts, uss

    def renderer(self):
        """Says "gpu" once the web process maps GLES for WebKit's compositing, which a hidden view has not yet."""
        web = [pid for pid in self.members() if kind(self.family[pid][0]) == "web"]
        return "gpu" if any(maps_library(pid, "libGLESv2") for pid in web) else "non-gpu"

    def cpu_sample(self):
        return cpu_ticks(self.members())

    def stop(self):
        pids = self.members()
        end(self.process)
        # The web and network processes leave when the program goes; any that stays is ended.
        limit = time.monotonic() + 3
        while time.monotonic() < limit and any(self.alive(p) for p in pids):
            time.sleep(0.05)
        for pid in pids:
            if self.alive(pid):
                os.kill(pid, signal.SIGKILL)
        self.watch.close()
        os.unlink(self.marks_file)


def cpu_percent(before, after, seconds):
    """The tree's CPU in % of one core between the two samples."""
    return sum(after[p] - before.get(p, 0) for p in after) / CLK_TCK / seconds * 100


def cpu_parts(run, before, after, seconds):
    parts = {}
    for pid in after:
        k = "program" if pid == run.process.pid else kind(run.family[pid][0])
        parts[k] = parts.get(k, 0) + (after[pid] - before.get(pid, 0)) / CLK_TCK / seconds * 100
    return parts


def threads(pid, seconds, before):
    """The program's threads that used CPU since `before` ({tid: (name, ticks)})."""
    now = {}
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            st = proc_stat(f"{pid}/task/{tid}")
            if st:
                now[tid] = (st[0], st[2])
    except OSError:
        pass
    if before is None:
        return now
    used = {}
    for tid, (name, ticks) in now.items():
        delta = ticks - before.get(tid, (name, 0))[1]
        if delta:
            used[name] = used.get(name, 0) + delta / CLK_TCK / seconds * 100
    return dict(sorted(used.items(), key=lambda kv: -kv[1]))


# ---- the site ----------------------------------------------------------------------------------

class Site:
    def __init__(self, binary, port, size):
        self.process = spawn([binary, str(port), str(size), str(FORUM_DELAY_MS)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(100):
            if self.process.poll() is not None:
                sys.exit(f"bench: the site did not start: {self.process.stderr.read().decode().strip()}")
            try:
                socket.create_connection(("127.0.0.1", port), 0.1).close()
                return
            except OSError:
                time.sleep(0.05)
        sys.exit(f"bench: the site on port {port} did not answer")

    def stop(self):
        end(self.process)


# ---- figures -----------------------------------------------------------------------------------

def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def ratios(a, b):
    return [x / y for x, y in zip(a, b) if x is not None and y]


def xvfb_pid():
    number = os.environ.get("DISPLAY", ":0").split(":")[1].split(".")[0]
    try:
        with open(f"/tmp/.X{number}-lock") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), cpu)
    except OSError:
        pass

    def version(module):
        r = subprocess.run(["pkg-config", "--modversion", module], capture_output=True, text=True)
        return r.stdout.strip() or "unknown"

    render_nodes = [n for n in os.listdir("/dev/dri") if n.startswith("renderD")] if os.path.isdir("/dev/dri") else []
    return {
        "cpu": cpu, "cores": os.cpu_count(), "kernel": platform.release(),
        "memory_gib": round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30, 1),
        "webkit2gtk": version("webkit2gtk-4.1"), "gtk": version("gtk+-3.0"),
        "gpu_render_node": bool(render_nodes), "display": "Xvfb 1920x1080x24 + openbox",
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--browser", help="the browser to measure (default: the build's src/quorlin)")
    parser.add_argument("--budget", type=float, default=560, help="seconds; later parts are left out past it")
    args = parser.parse_args()
    deadline = time.monotonic() + args.budget

    quorlin = os.path.abspath(args.browser or os.path.join(args.build, "src", "quorlin"))
    floor, probe, site_binary = (os.path.abspath(os.path.join(args.build, "bench", f"quorlin-bench-{n}"))
                                 for n in ("floor", "probe", "site"))
    url = f"http://127.0.0.1:{args.port}"
    programs = {
        "quorlin": [quorlin],
        "floor": [floor, url],
        "floor_nogpu": [floor, "--no-gpu", url],
    }
    xvfb = xvfb_pid()
    Run.probe = probe if os.access(probe, os.X_OK) else None
    results = {"date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %z"),
               "machine": machine(), "rounds": args.rounds, "runs": [], "latency": None, "notes": []}

    wm = spawn(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                             capture_output=True, text=True).stdout:
                break
            time.sleep(0.1)
        else:
            sys.exit("bench: openbox did not come up")

        # One start of each, not measured: the first start on a fresh display pays for caches.
        site = Site(site_binary, args.port, PAGE_SIZES[0])
        try:
            for argv in programs.values():
                Run(argv, args.pictures, f"Bench home {PAGE_SIZES[0]}").stop()
        finally:
            site.stop()

        for size in PAGE_SIZES:
            site = Site(site_binary, args.port, size)
            caption = f"Bench home {size}"
            try:
                for round_number in range(args.rounds):
                    for name, argv in programs.items():
                        if time.monotonic() > deadline:
                            results["notes"].append(f"budget spent: {size} B round {round_number + 1} {name} left out")
                            continue
                        record = {"program": name, "size": size, "round": round_number + 1}
                        run = Run(argv, args.pictures, caption)
                        record["startup_ms"] = run.startup_ms
                        record["stages_ms"] = run.stages
                        if run.mapped is not None:
                            record["mapped_ms"] = (run.mapped - run.t0) * 1000
                        if run.done is not None and size == PAGE_SIZES[0]:
                            settle(run, name, record, xvfb)
                        run.stop()
                        results["runs"].append(record)
                        log(json.dumps(record, ensure_ascii=False))
                        time.sleep(0.2)
            finally:
                site.stop()

        if time.monotonic() + 40 < deadline:
            site = Site(site_binary, args.port, PAGE_SIZES[0])
            try:
                results["latency"] = latency(probe, programs["quorlin"], args.pictures, f"Bench home {PAGE_SIZES[0]}")
            finally:
                site.stop()
        else:
            results["notes"].append("budget spent: input latency left out")

        if time.monotonic() + 2 * (STALL_S + 8) < deadline:
            site = Site(site_binary, args.port, PAGE_SIZES[0])
            try:
                results["stalls"] = {name: stalls(probe, programs[name], args.pictures, f"Bench home {PAGE_SIZES[0]}")
                                     for name in ("quorlin", "floor_nogpu")}
            finally:
                site.stop()
        else:
            results["notes"].append("budget spent: main-loop stalls left out")
    finally:
        end(wm)
        for process in started:
            end(process, 1.0)

    results["figures"] = figures(results)
    # The network process does the same work in every run, so a spread in its PSS means that other
    # processes on the machine were sharing WebKit's pages for part of the time.
    network = [r["pss_parts"].get("network") for r in results["runs"] if r.get("pss_parts")]
    network = [v for v in network if v]
    if network and max(network) - min(network) > 3:
        results["notes"].append(
            f"Memory disturbed: the network process's PSS ranged {min(network):.1f}–{max(network):.1f} MiB, "
            "so other WebKit processes on this machine shared its pages in some runs; PSS and USS of those "
            "runs are lower. Compare runs whose network PSS agree, or run on an otherwise idle machine.")
    with open(args.results, "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)
    print(table(results))


def settle(run, name, record, xvfb):
    """Memory and CPU after the home page: the first 10 s, then 30 s more for the browser."""
    before = run.cpu_sample()
    x_before = proc_stat(xvfb)[2] if xvfb and proc_stat(xvfb) else None
    wake = run.done + SETTLE_S
    time.sleep(max(0.0, wake - time.monotonic()))
    record["pss_mib"], record["pss_parts"], record["uss_mib"] = run.memory()
    after = run.cpu_sample()
    record["cpu_settle_pct"] = cpu_percent(before, after, SETTLE_S)
    record["cpu_settle_parts"] = cpu_parts(run, before, after, SETTLE_S)
    record["renderer"] = run.renderer()
    if x_before is not None and proc_stat(xvfb):
        record["xvfb_settle_pct"] = (proc_stat(xvfb)[2] - x_before) / CLK_TCK / SETTLE_S * 100
    if name != "quorlin":
        return
    x_before = proc_stat(xvfb)[2] if xvfb and proc_stat(xvfb) else None
    thread_before = threads(run.process.pid, 0, None)
    time.sleep(max(0.0, wake + ROTATION_S - time.monotonic()))
    final = run.cpu_sample()
    record["cpu_rotation_pct"] = cpu_percent(after, final, ROTATION_S)
    record["cpu_rotation_parts"] = cpu_parts(run, after, final, ROTATION_S)
    record["cpu_rotation_threads"] = threads(run.process.pid, ROTATION_S, thread_before)
    if x_before is not None and proc_stat(xvfb):
        record["xvfb_rotation_pct"] = (proc_stat(xvfb)[2] - x_before) / CLK_TCK / ROTATION_S * 100


def latency(probe, argv, pictures, caption):
    """Clicks on the third menu item and times the loading panel's coming up on the screen."""
    out = {"clicks_ms": [], "capture_ms": [], "forum_ms": []}
    run = Run(argv, pictures, caption)
    try:
        if run.window is None:
            out["error"] = "the home page never completed"
            return out
        time.sleep(1.0)
        items = subprocess.run([probe, "menu", run.window], capture_output=True, text=True).stdout.split("\n")
        items = [tuple(map(int, line.split())) for line in items if line.strip()]
        out["menu_items"] = items
        if len(items) < 3:
            out["error"] = f"found {len(items)} menu items, not 5"
            return out
        x, y = items[2]
        learned = subprocess.run([probe, "click", run.window, str(x), str(y), "learn", "0", "0"],
                                 capture_output=True, text=True).stdout.split()
        if len(learned) < 4 or learned[1] == "none" or int(learned[3]) < PANEL_MIN_PIXELS:
            out["error"] = f"no loading panel seen after a click on 论坛 ({' '.join(learned)})"
            return out
        out["panel_colour"] = learned[1]
        time.sleep(FORUM_DELAY_MS / 1000 + 0.5)
        for _ in range(CLICKS):
            words = subprocess.run([probe, "click", run.window, str(x), str(y), learned[1], str(PANEL_MIN_PIXELS),
                                    str(FORUM_DELAY_MS + 3000)], capture_output=True, text=True).stdout.split()
            seen = float(words[1]) if len(words) == 6 else -1
            if seen >= 0:
                out["clicks_ms"].append(seen)
                out["capture_ms"].append(float(words[3]))
                out["forum_ms"].append(float(words[5]))
            else:
                out.setdefault("missed", 0)
                out["missed"] += 1
            time.sleep(0.3)
    finally:
        run.stop()
    return out


def stalls(probe, argv, pictures, caption):
    """How long the main loop kept a ping to the window waiting, around the rotation's ticks and elsewhere.

    Starts a second after the caption and runs STALL_S seconds, so that three ticks (5 s apart) fall
    inside. A tick runs from the picture being asked for until TICK_TAIL_S after it is shown, which
    covers the drawing of it. A program that marks no tick (the floor) has only "elsewhere".
    """
    run = Run(argv, pictures, caption)
    try:
        if run.window is None:
            return {"error": "the home page never completed"}
        time.sleep(1.0)
        lines = subprocess.run([probe, "stalls", run.window, str(STALL_S)], capture_output=True, text=True).stdout.split("\n")
        pings = [(float(w[1]), float(w[2])) for w in (line.split() for line in lines) if len(w) == 3 and w[0] == "ping"]
        if not pings:
            return {"error": "the probe got no answers to its pings"}
        first, last = pings[0][1], pings[-1][1]
        marks = run.marks()
        shown = marks.get("picture shown", [])
        ticks = []
        for asked in (a for a in marks.get("picture asked", []) if first <= a <= last):
            after = [t for t in shown if t >= asked]
            ticks.append((asked - TICK_LEAD_S, (after[0] if after else asked + 1.0) + TICK_TAIL_S))
        during = [ms for ms, sent in pings if any(lo <= sent <= hi for lo, hi in ticks)]
        elsewhere = [ms for ms, sent in pings if not any(lo <= sent <= hi for lo, hi in ticks)]
        out = {"pings": len(pings), "ticks": len(ticks), "elsewhere_ms": max(elsewhere, default=0.0)}
        if during:
            out["tick_ms"] = max(during)
        return out
    finally:
        run.stop()


STAGE_ORDER = ["main entered", "toolkit ready", "built-in picture decoded", "controls made", "load handler done", "menu bar measured",
               "controls sized", "show returned", "X: window mapped", "window mapped", "first draw",
               "X: first frame drawn", "page committed", "page finished", "page read returned", "page converted",
               "caption set", "X: caption seen"]


def timeline(results, size):
    """Markdown: the median ms from exec to each stage, for each program, for pages of `size`."""
    names = ("quorlin", "floor_nogpu", "floor")
    medians = {}
    for name in names:
        stages = {}
        for r in results["runs"]:
            if r["program"] == name and r["size"] == size:
                for stage, ms in (r.get("stages_ms") or {}).items():
                    stages.setdefault(stage, []).append(ms)
        medians[name] = {stage: statistics.median(v) for stage, v in stages.items()}
    known = [s for s in STAGE_ORDER if any(s in m for m in medians.values())]
    known += sorted({s for m in medians.values() for s in m} - set(known))
    if not known:
        return ""
    lines = [f"Start-up stages, {size // 1000} KB home page, ms from exec (medians; \"X:\" is what the X server "
             "reported, the rest the programs' own marks)", "",
             "| stage | quorlin | floor, non-GPU | floor, default |", "|---|---|---|---|"]
    for stage in known:
        cells = [f"{medians[n][stage]:.0f}" if stage in medians[n] else "—" for n in names]
        lines.append(f"| {stage} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def figures(results):
    runs = results["runs"]

    def series(name, key, size=PAGE_SIZES[0]):
        ordered = sorted((r for r in runs if r["program"] == name and r["size"] == size), key=lambda r: r["round"])
        return {r["round"]: r.get(key) for r in ordered}

    def paired(key, size=PAGE_SIZES[0]):
        q = series("quorlin", key, size)
        out = {}
        for floor in ("floor", "floor_nogpu"):
            f = series(floor, key, size)
            rounds = sorted(set(q) & set(f))
            out[floor] = summary(ratios([q[r] for r in rounds], [f[r] for r in rounds]))
        return out

    renderer = next((r.get("renderer") for r in runs if r["program"] == "quorlin" and r.get("renderer")), None)
    same = "floor" if renderer == "gpu" else "floor_nogpu"
    rows = []
    for label, key, size, unit, goal in [
        ("Start-up, 5 KB home page", "startup_ms", PAGE_SIZES[0], "ms", 1.05),
        ("of which: until the window is on the screen", "mapped_ms", PAGE_SIZES[0], "ms", None),
        ("Start-up, 500 KB home page", "startup_ms", PAGE_SIZES[1], "ms", 1.10),
        ("Start-up, 5 MB home page", "startup_ms", PAGE_SIZES[2], "ms", 1.10),
        ("PSS of the process tree, 10 s after load", "pss_mib", PAGE_SIZES[0], "MiB", 1.05),
        ("USS of the process tree, 10 s after load", "uss_mib", PAGE_SIZES[0], "MiB", None),
        ("CPU, first 10 s after load", "cpu_settle_pct", PAGE_SIZES[0], "% core", None),
        ("CPU, next 30 s (rotation running)", "cpu_rotation_pct", PAGE_SIZES[0], "% core", None),
    ]:
        row = {"figure": label, "key": key, "size": size, "unit": unit, "ratio_goal": goal}
        for name in ("quorlin", "floor", "floor_nogpu"):
            row[name] = summary(list(series(name, key, size).values()))
        ratio = paired(key, size)
        row["ratio_default"] = ratio["floor"]
        row["ratio_same"] = ratio[same]
        rows.append(row)
    lat = results.get("latency") or {}
    rows.append({"figure": "Click on 论坛 to loading panel on screen", "key": "latency", "unit": "ms",
                 "quorlin": summary(lat.get("clicks_ms", [])), "absolute_goal": None})
    next(r for r in rows if r["key"] == "cpu_rotation_pct")["absolute_goal"] = 1.0
    return {"browser_renderer": renderer, "same_renderer_floor": same, "rows": rows}


def cell(s, digits):
    if not s:
        return "—"
    return f"{s['median']:.{digits}f} ({s['min']:.{digits}f}–{s['max']:.{digits}f})"


def table(results):
    f = results["figures"]
    same = "default" if f["same_renderer_floor"] == "floor" else "non-GPU"
    lines = [
        f"Quorlin vs floor, {results['rounds']} interleaved rounds, {results['date']}, "
        f"{results['machine']['cpu']} ×{results['machine']['cores']}, WebKitGTK {results['machine']['webkit2gtk']}, "
        f"GPU render node: {'yes' if results['machine']['gpu_render_node'] else 'no'}. "
        f"quorlin's web process 10 s after load: "
        f"{ {'gpu': 'GL compositing', 'non-gpu': 'no GL compositing'}.get(f['browser_renderer'], '?')}, "
        f"so the same-renderer floor is the {same} one.",
        "",
        "| Figure | quorlin | floor, default renderer | floor, non-GPU | quorlin / floor default "
        f"| quorlin / floor same renderer ({same}) | goal | met |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for row in f["rows"]:
        digits = 2 if row["unit"] == "% core" else 0 if row["unit"] == "ms" else 1
        goal, met = "—", "—"
        if row.get("ratio_goal") and row.get("ratio_same"):
            goal = f"≤ {row['ratio_goal']:.2f}× same renderer"
            met = "yes" if row["ratio_same"]["median"] <= row["ratio_goal"] else "no"
        if row.get("absolute_goal") and row.get("quorlin"):
            goal = f"≤ {row['absolute_goal']:.0f} % core"
            met = "yes" if row["quorlin"]["median"] <= row["absolute_goal"] else "no"
        lines.append(f"| {row['figure']} ({row['unit']}) | {cell(row.get('quorlin'), digits)} "
                     f"| {cell(row.get('floor'), digits)} | {cell(row.get('floor_nogpu'), digits)} "
                     f"| {cell(row.get('ratio_default'), 2)} | {cell(row.get('ratio_same'), 2)} | {goal} | {met} |")
    stall = results.get("stalls") or {}
    if stall:
        quorlin, floor = stall.get("quorlin") or {}, stall.get("floor_nogpu") or {}
        tick = f"{quorlin['tick_ms']:.1f}" if "tick_ms" in quorlin else quorlin.get("error", "no tick seen")
        met = ("yes" if quorlin["tick_ms"] < STALL_GOAL_MS else "no") if "tick_ms" in quorlin else "—"
        lines.append(f"| Longest main-loop stall around a rotation tick ({quorlin.get('ticks', 0)} ticks in {STALL_S} s; ms) "
                     f"| {tick} | — | — | — | — | < {STALL_GOAL_MS} ms | {met} |")
        cells = [f"{s['elsewhere_ms']:.1f}" if "elsewhere_ms" in s else s.get("error", "—") for s in (quorlin, floor)]
        lines.append(f"| Longest main-loop stall elsewhere in those {STALL_S} s (ms; the engine and the machine; "
                     f"the floor has no rotation) | {cells[0]} | — | {cells[1]} | — | — | — | — |")
    for size in PAGE_SIZES[::2]:
        text = timeline(results, size)
        if text:
            lines.append("\n" + text)
    for note in results["notes"]:
        lines.append(f"\n{note}")
    return "\n".join(lines)


if __name__ == "__main__":
    main()
