"""The benchmark driver behind scripts/bench: builds a Release tree in build-bench/,
runs the in-process benchmarks and the real program under a private Xvfb
(through the end-to-end tests' modules), and prints one table (also saved to
build-bench/bench.txt). It measures; it asserts nothing."""

import argparse
import json
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(REPO, "build-bench")
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from dirwatch import IN_CLOSE_WRITE, IN_MOVED_TO  # noqa: E402
from editor import RESOURCES, Editor  # noqa: E402
from mapfile import MAP_FILE, map_bytes  # noqa: E402
from screen import BMP_SIZE, FRAME_SHOT, TITLE_SHOT  # noqa: E402
from xserver import XServer  # noqa: E402

LOOP_SECONDS = 5.0
U_SECONDS = 4.0
START_RUNS = 12  # interleaved pairs of the editor and its floor
GB_REPS = 8

TITLE_SECONDS = 3.0
PRESSES = 120           # key presses per program for the latency probe
PRESS_GAP_MS = (150, 250)  # > 6 frames (the key latch), at random phase
PRESS_HOLD = 0.04
PRESS_TIMEOUT = 0.5
PROBE_RECT = (0, 0, 42, 12)  # cursor cells 0 to 3 of row 0, marker included

CLK_TCK = os.sysconf("SC_CLK_TCK")


class Failure(Exception):
    pass


def now_ns():
    # The probe stamps with CLOCK_MONOTONIC too, so windows line up exactly.
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def run(cmd, **kw):
    r = subprocess.run(cmd, **kw)
    if r.returncode != 0:
        why = r.stderr[-2000:] if isinstance(r.stderr, str) else ""
        raise Failure("%s exited with %d\n%s" % (" ".join(cmd), r.returncode, why))
    return r


def build_jobs():
    """The CPUs this process may run on (a container or taskset may allow
    fewer than the machine has)."""
    return max(1, len(os.sched_getaffinity(0)))


def cmake_build(src, out, log, options, targets=()):
    """A Release tree of src in out with the project's own Release flags (an
    older tree's overrides dropped), its output in log (the tail of it shown
    on a failure)."""
    os.makedirs(out, exist_ok=True)
    with open(log, "w") as f:
        try:
            run(["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=Release",
                 "-UCMAKE_C_FLAGS_RELEASE", "-UCMAKE_CXX_FLAGS_RELEASE",
                 "-DBUILD_TESTING=OFF"] + options,
                stdout=f, stderr=subprocess.STDOUT)
            run(["cmake", "--build", out, "-j", str(build_jobs())]
                + (["--target"] + list(targets) if targets else []),
                stdout=f, stderr=subprocess.STDOUT)
        except Failure:
            sys.stderr.write(open(log).read()[-4000:])
            raise


def build():
    cmake_build(REPO, BUILD, os.path.join(BUILD, "build.log"), ["-DQUORLED_BENCH=ON"])


# ---------------------------------------------------------------- in-process

def fmt_time(ns):
    if ns >= 1e6:
        return "%.3f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f us" % (ns / 1e3)
    return "%.1f ns" % ns


UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def parse_benchmarks(text):
    """Google Benchmark JSON -> {base name: real time per iteration in ns}.
    A median aggregate, where repetitions made one, wins over single runs."""
    data = json.loads(text)
    times = {}
    medians = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name") or b.get("name", "")
        base = name.split("/")[0]
        t = float(b["real_time"]) * UNIT_NS.get(b.get("time_unit", "ns"), 1.0)
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[base] = t
        elif base not in times:
            times[base] = t
    times.update(medians)
    return times


def within(limit):
    """A goal on the ratio to the reference."""
    return lambda ratio, ns: "goal <= %.1fx: %s" % (limit, verdict(ratio <= limit))


def at_most_us(limit):
    """A goal on the time itself."""
    return lambda ratio, ns: "goal <= %.0f us: %s" % (limit, verdict(ns <= limit * 1e3))


SAME_BYTES = "same bytes: copy, write, exchange"

# (benchmark, label, reference benchmark, reference label, goal or None)
PAIRS = [
    ("BM_frame_empty", "frame drawing, empty grid", "BM_memcpy_frame", "memcpy 640x480x2", None),
    ("BM_frame_full", "frame drawing, full grid", "BM_memcpy_frame", "memcpy 640x480x2", None),
    ("BM_load_level", "load_level", "BM_plain_read_2640", "plain read 2640 B", None),
    ("BM_save_level", "save_level", "BM_plain_write_2640", "plain write 2640 B", None),
    ("BM_save_level", "save_level", "BM_plain_write_fsync_2640", "write+fsync 2640 B", None),
    ("BM_render_full_png", "quorlmap render, full grid to PNG", "BM_png_alone_full",
     "libpng alone, same picture", within(1.1)),
    ("BM_render_rooms_png", "quorlmap render, rooms to PNG", "BM_png_alone_rooms",
     "libpng alone, same picture", within(1.1)),
    ("BM_render_full_png_x8", "quorlmap render, full grid x8 to PNG", "BM_png_alone_full_x8",
     "libpng alone, same picture", within(1.1)),
    ("BM_render_full_bmp", "quorlmap render, full grid to BMP", "BM_write_same_bytes_640x400",
     SAME_BYTES, None),
    ("BM_check_level", "quorlmap check, canonical file", "BM_plain_read_2640", "plain read 2640 B",
     at_most_us(10)),
    ("BM_check_level", "quorlmap check, canonical file", "BM_load_level", "load_level", None),
    ("BM_write_bmp24", "frame screenshot, frame unchanged (U held)", "BM_write_same_bytes",
     SAME_BYTES, None),
    ("BM_write_bmp24_changed", "frame screenshot, every row changed", "BM_write_same_bytes",
     SAME_BYTES, None),
    ("BM_replace_same_bytes", "  its bytes ready, through sys_replace_file", "BM_write_same_bytes",
     SAME_BYTES, None),
]


def in_process_rows():
    exe = os.path.join(BUILD, "quorled_bench")
    if not os.path.exists(exe):
        return [("in-process benchmarks", "not built", "no bench/bench_*.cpp", "")]
    env = dict(os.environ, QUORLED_RES_DIR=os.path.join(BUILD, "quorl"))
    with tempfile.TemporaryDirectory(prefix="quorled-gbench-") as cwd:
        # Medians of repetitions: this machine is shared and single runs drift;
        # the repetitions of all benchmarks in random turns, so that drift
        # hits a figure and its floor alike.
        r = run([exe, "--benchmark_format=json", "--benchmark_repetitions=%d" % GB_REPS,
                 "--benchmark_enable_random_interleaving=true",
                 "--benchmark_report_aggregates_only=true"], env=env, cwd=cwd,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return benchmark_rows(parse_benchmarks(r.stdout))


def benchmark_rows(times):
    rows = []
    used = set()
    for name, label, ref, ref_label, goal in PAIRS:
        if name not in times:
            continue
        used.add(name)
        if ref in times:
            used.add(ref)
            ratio = times[name] / times[ref] if times[ref] > 0 else float("inf")
            text = "%.2fx" % ratio + (", " + goal(ratio, times[name]) if goal else "")
            rows.append((label, fmt_time(times[name]),
                         "%s %s" % (ref_label, fmt_time(times[ref])), text))
        else:
            rows.append((label, fmt_time(times[name]), "(%s not run)" % ref, ""))
    for name in sorted(times):
        if name not in used:
            rows.append((name, fmt_time(times[name]), "", ""))
    return rows


# ------------------------------------------------------------- live program

class Session:
    """A private X server on which the programs run, each as the end-to-end
    tests run the editor: a copy beside its own quorl/ folder, and a HOME
    whose ALSA default is a file sink."""

    def __init__(self, size="1024x768x24"):
        self.x = XServer(size).start()

    def close(self):
        self.x.stop()

    def program(self, exe, build=BUILD):
        """An Editor for `exe` of a build tree (build-bench by default);
        bare_start gets an empty quorl/."""
        ed = Editor(self.x, bin_path=os.path.join(build, exe), res_dir=os.path.join(build, "quorl"))
        ed.name = exe
        return ed

    def wait_shot(self, ed, watch, timeout=10.0):
        """The moment the title screenshot has been written in full."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            watch.wait(deadline - time.monotonic())
            if watch.count(TITLE_SHOT, IN_CLOSE_WRITE | IN_MOVED_TO) and os.path.getsize(ed.path(TITLE_SHOT)) >= BMP_SIZE:
                return now_ns()
            if not ed.alive():
                raise Failure("%s ended (%d) before writing %s: %s"
                              % (ed.name, ed.proc.returncode, TITLE_SHOT, ed.stderr_text()[-500:]))
        raise Failure("%s wrote no %s in %.0f s" % (ed.name, TITLE_SHOT, timeout))

    def stop(self, ed):
        """Esc, held until the program is gone, as a user would leave."""
        try:
            code = ed.quit(5)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end on Esc" % ed.name)
        if code != 0:
            raise Failure("%s exited with %d" % (ed.name, code))

    def start_time_ms(self, exe):
        ed = self.program(exe)
        try:
            ed.prepare(remove=() if exe == "quorled" else RESOURCES)
            watch = ed.watch()
            t0 = now_ns()
            ed.spawn()
            t1 = self.wait_shot(ed, watch)
            self.stop(ed)
        finally:
            ed.stop()
        return (t1 - t0) / 1e6


def cpu_ticks(pid):
    """utime+stime of the process and of each of its threads, in clock ticks."""
    def ticks(path):
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def runtime_ns(path):
        try:
            with open(path) as f:
                return int(f.read().split()[0])
        except OSError:
            return None

    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            threads[int(tid)] = (ticks("/proc/%d/task/%s/stat" % (pid, tid)),
                                 runtime_ns("/proc/%d/task/%s/schedstat" % (pid, tid)))
        except (OSError, IndexError, ValueError):
            pass
    return {"total": ticks("/proc/%d/stat" % pid), "threads": threads, "t": now_ns()}


def cpu_share(a, b):
    wall = (b["t"] - a["t"]) / 1e9
    total = 100.0 * (b["total"] - a["total"]) / CLK_TCK / wall
    per = {}
    for tid, (tk, rt) in b["threads"].items():
        tk0, rt0 = a["threads"].get(tid, (0, 0))
        exact = None
        if rt is not None and rt0 is not None:
            exact = 100.0 * (rt - rt0) / 1e9 / wall
        per[tid] = (100.0 * (tk - tk0) / CLK_TCK / wall, exact)
    return total, per


def read_probe(path, copies=None):
    """(returns, calls, lateness) of each frame, and the probe's two counts
    of sleeps that are no frames. copies, a list, gets (end, ns) of each copy
    to the screen."""
    with open(path, "rb") as f:
        data = f.read()
    n, other, foreign = struct.unpack_from("qqq", data, 0)
    arrays = [struct.unpack_from("%dq" % n, data, 24 + 8 * n * k) for k in range(3)]
    at = 24 + 24 * n
    polls = []
    if len(data) >= at + 8:
        (m,) = struct.unpack_from("q", data, at)
        flat = struct.unpack_from("%dq" % (4 * m), data, at + 8)
        polls = [flat[i:i + 4] for i in range(0, len(flat), 4)]
        at += 8 + 32 * m
    if copies is not None and len(data) >= at + 8:
        (k,) = struct.unpack_from("q", data, at)
        flat = struct.unpack_from("%dq" % (2 * k), data, at + 8)
        copies += [flat[i:i + 2] for i in range(0, len(flat), 2)]
    if n == 0 and polls:
        arrays = frames_of_polls(polls)
    else:  # a sleep to each tick: its deadline is the stamp less its lateness
        arrays.append([t - l for t, l in zip(arrays[0], arrays[2])])
    return arrays, other, foreign


def frames_of_polls(polls):
    """Frames of an editor that waits in ppoll: its calls wait for the tick
    they name (call time plus timeout), one tick a frame, several calls when
    input comes in between. A frame begins at the last return of its tick's
    calls; it was late by how far that return passed the tick (a wake that
    ran it early counts as on time)."""
    back, call, late, ticks = [], [], [], []
    deadline = None
    for entered, returned, due, _ in polls:
        if due < 0:
            continue
        if deadline is None or abs(due - deadline) > 1000000:
            back.append(returned)
            call.append(entered)
            late.append(max(0, returned - due))
            ticks.append(due)
        else:
            back[-1] = returned
            late[-1] = max(0, returned - due)
        deadline = due
    return back, call, late, ticks


def frames_in(probe, t0, t1):
    """Frames whose wake-up fell in [t0, t1]: rate, gaps, and what each gap
    was made of (the frame's own work, and how late the wake-up came). A
    gap is counted on the beat: from the tick of the frame before to this
    frame's start, so a frame that a key woke before its tick makes no gap
    of the one after it, and a tick without a frame (work that overran it)
    shows as a gap of two frames. "start_gap" is the longest between two
    frames' starts."""
    back, call, late, ticks = probe
    idx = [i for i, t in enumerate(back) if t0 <= t <= t1]
    r = {"n": len(idx), "fps": len(idx) / ((t1 - t0) / 1e9)}
    pairs = [i for i in idx if i > 0 and back[i - 1] >= t0]
    gaps = [((max(back[i], ticks[i]) - ticks[i - 1]) / 1e6, (call[i] - back[i - 1]) / 1e6,
             late[i] / 1e6) for i in pairs]
    r["start_gap"] = max([(back[i] - back[i - 1]) / 1e6 for i in pairs] or [float("nan")])
    if not gaps:
        gaps = [(float("nan"),) * 3]
    r["gap"] = max(gaps)
    r["over20"] = sum(1 for g in gaps if g[0] >= 20)
    r["work_max"] = max(g[1] for g in gaps)
    r["work_med"] = statistics.median(g[1] for g in gaps)
    r["late_max"] = max(g[2] for g in gaps)
    r["late_med"] = statistics.median(g[2] for g in gaps)
    return r


def frame_loop(s):
    """One editor run: title, Enter, the plain frame loop, then U held."""
    ed = s.program("quorled")
    try:
        ed.prepare()
        probe_out = os.path.join(ed.tmp, "probe.bin")
        ed.spawn(env_extra={"LD_PRELOAD": os.path.join(BUILD, "frame_probe.so"),
                            "FRAME_PROBE_OUT": probe_out})
        ed.wait_ready()
        ed.leave_title(settle=0.5)

        ref = subprocess.Popen([os.path.join(BUILD, "tick_ref"), str(LOOP_SECONDS)],
                               stdout=subprocess.PIPE, text=True)
        a = cpu_ticks(ed.proc.pid)
        xa = cpu_ticks(s.x.proc.pid)
        time.sleep(LOOP_SECONDS)
        b = cpu_ticks(ed.proc.pid)
        xb = cpu_ticks(s.x.proc.pid)
        ref_out = ref.communicate(timeout=10)[0].split()
        if ref.returncode != 0 or len(ref_out) != 4:
            raise Failure("tick_ref failed")

        watch = ed.watch()
        ed.down("u")
        time.sleep(0.5)
        watch.reset()
        c = cpu_ticks(ed.proc.pid)
        # Read as they come: inotify merges a repeated event into one while
        # the first is still unread, so a single read at the end counts one.
        end = c["t"] + int(U_SECONDS * 1e9)
        while now_ns() < end:
            watch.wait((end - now_ns()) / 1e9)
        shots = watch.count(FRAME_SHOT, IN_CLOSE_WRITE | IN_MOVED_TO)
        d = cpu_ticks(ed.proc.pid)
        ed.up("u")
        time.sleep(0.2)
        s.stop(ed)
        probe, other, foreign = read_probe(probe_out)
        pid = ed.proc.pid
    finally:
        ed.stop()
    return {
        "loop": frames_in(probe, a["t"], b["t"]),
        "loop_cpu": cpu_share(a, b),
        "xvfb_cpu": cpu_share(xa, xb)[0],
        "ref": [int(v) for v in ref_out],
        "u": frames_in(probe, c["t"], d["t"]),
        "u_cpu": cpu_share(c, d),
        "u_shots": shots / ((d["t"] - c["t"]) / 1e9),
        "other": other,
        "foreign": foreign,
        "pid": pid,
    }


def verdict(ok):
    return "ok" if ok else "MISSED"


def thread_rows(per, pid):
    rows = []
    others = 0
    # Thread ids grow in creation order: allegro_init starts the background
    # thread (X events, sound mixing), install_timer then the timer thread,
    # as profiling this Allegro build showed.
    names = {1: " (X events, mixer)", 2: " (timer)"} if len(per) == 3 else {}
    for tid in sorted(per):
        stat, exact = per[tid]
        if tid == pid:
            label = "  main thread"
        else:
            others += 1
            label = "  library thread %d%s" % (others, names.get(others, ""))
        value = "%.1f %%" % stat
        ref = "schedstat %.2f %%" % exact if exact is not None else ""
        rows.append((label, value, ref, ""))
    return rows


def gap_rows(what, f, goal):
    gap, work, late = f["gap"]
    return [
        ("%s, longest gap on the beat" % what, "%.2f ms" % gap,
         "its work %.2f ms, wake-up %.2f ms late" % (work, late), goal),
        ("  longest between two frames' starts", "%.2f ms" % f["start_gap"],
         "after a frame a key woke early", ""),
        ("  gaps >= 20 ms", "%d" % f["over20"], "of %d" % f["n"], ""),
        ("  frame work, max / median", "%.2f / %.2f ms" % (f["work_max"], f["work_med"]),
         "wake-up to next retrace wait", ""),
        ("  wake-up lateness, max / median", "%.2f / %.3f ms" % (f["late_max"], f["late_med"]),
         "past the deadline: scheduler", ""),
    ]


# ------------------------------------------------- latency and idle floors

def picture(x, rect):
    """An area of the program's 640 x 480 window, read over the bench's own X
    connection (the one its keys go through)."""
    win = x.find_viewable(640, 480)
    if not win:
        raise Failure("no mapped 640 x 480 window")
    return x.window_area(win, rect)


def key_latencies(x, pic, presses=PRESSES):
    """Key press (XTest) to the first change of the picture, ms, for Right
    and Left in turn (the cursor goes back and forth); None for a press
    whose change never came. Presses follow at random intervals, so they
    fall at random phase against the program's frame beat."""
    out = []
    for i in range(presses):
        time.sleep(random.uniform(*PRESS_GAP_MS) / 1000.0)
        k = ("Right", "Left")[i % 2]
        before = pic.read()
        t0 = now_ns()
        x.down(k)
        seen = None
        held = True
        while now_ns() - t0 < PRESS_TIMEOUT * 1e9:
            changed = pic.read() != before
            t = now_ns()
            if changed and seen is None:
                seen = t
            if held and t - t0 >= PRESS_HOLD * 1e9:
                x.up(k)
                held = False
            if seen is not None and not held:
                break
        if held:
            x.up(k)
        out.append(None if seen is None else (seen - t0) / 1e6)
    return out


def started(s, ed, ending=None, sound=True):
    """Start a program; past the title for the editor (Enter), then settled.
    Without sound its HOME has no .asoundrc: ALSA finds no device."""
    ed.prepare(remove=RESOURCES if ending else ())
    if not sound:
        os.remove(os.path.join(ed.home, ".asoundrc"))
    watch = ed.watch()
    ed.spawn(env_extra={"BARE_START": ending} if ending else None)
    s.wait_shot(ed, watch)
    time.sleep(0.3)
    if not ending:
        ed.leave_title()
    time.sleep(0.5)


def latency_samples(s, ed, ending=None, presses=PRESSES):
    try:
        started(s, ed, ending)
        with picture(s.x, PROBE_RECT) as pic:
            samples = key_latencies(s.x, pic, presses)
        s.stop(ed)
    finally:
        ed.stop()
    return samples


def program_latency(s, ed, ending=None):
    return latency_figures(latency_samples(s, ed, ending))


LATENCY_ROUNDS = 4  # interleaved runs of each program whose ratio is a goal


def interleaved_latency(s, programs):
    """{name: figures} of programs [(name, make_editor, ending)], each run
    LATENCY_ROUNDS times in turn with PRESSES presses in all, so that drift
    of the machine falls on all of them alike."""
    samples = {name: [] for name, _, _ in programs}
    for _ in range(LATENCY_ROUNDS):
        for name, make, ending in programs:
            samples[name] += latency_samples(s, make(), ending, PRESSES // LATENCY_ROUNDS)
    return {name: latency_figures(v) for name, v in samples.items()}


def sitting_cpu(s, ed, ending=None, title=False, seconds=LOOP_SECONDS, sound=True):
    """CPU share per thread of a program left alone: on its title screen if
    asked, else on its first frame."""
    try:
        if title:
            ed.prepare()
            ed.spawn()
            ed.wait_ready(settle=0.5)
        else:
            started(s, ed, ending, sound)
        a = cpu_ticks(ed.proc.pid)
        time.sleep(seconds)
        b = cpu_ticks(ed.proc.pid)
        pid = ed.proc.pid
        s.stop(ed)
    finally:
        ed.stop()
    total, per = cpu_share(a, b)
    return {"total": total, "per": per, "pid": pid}


def percentile(values, q):
    v = sorted(values)
    k = (len(v) - 1) * q
    i = int(k)
    return v[i] if i + 1 >= len(v) else v[i] + (v[i + 1] - v[i]) * (k - i)


def latency_figures(samples):
    got = [v for v in samples if v is not None]
    if not got:
        raise Failure("no key press reached the screen")
    return {"median": statistics.median(got), "p90": percentile(got, 0.9),
            "min": min(got), "max": max(got), "n": len(got), "lost": len(samples) - len(got)}


def before_build(rev):
    """The editor as it was at git revision rev, built beside the bench tree."""
    src = os.path.join(BUILD, "before-src")
    out = os.path.join(BUILD, "before")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(src)
    archive = subprocess.run(["git", "-C", REPO, "archive", rev], stdout=subprocess.PIPE)
    if archive.returncode != 0:
        raise Failure("git archive %s failed" % rev)
    run(["tar", "-x", "-C", src], input=archive.stdout)
    cmake_build(src, out, os.path.join(BUILD, "before-build.log"), [], ("quorled", "resources"))
    return out


def floor_measures(s, before):
    """Latency, idle and title CPU of the editor (and of the editor before,
    if built) beside the floor programs, one after another on one server."""
    eds = [("editor", BUILD)] + ([("editor before", before)] if before else [])
    m = {"latency": {}, "idle": {}, "idle, no sound device": {}, "title": {}}
    m["latency"] = interleaved_latency(
        s, [(what, lambda tree=tree: s.program("quorled", tree), None) for what, tree in eds] +
        [("floor", lambda: s.program("bare_start"), "keys")])
    m["latency"]["60 Hz floor"] = program_latency(s, s.program("bare_start"), "keys60")
    for what, tree in eds:
        m["idle"][what] = sitting_cpu(s, s.program("quorled", tree))
        m["idle, no sound device"][what] = sitting_cpu(s, s.program("quorled", tree), sound=False)
        m["title"][what] = sitting_cpu(s, s.program("quorled", tree), title=True,
                                       seconds=TITLE_SECONDS)
    # The file sink takes sound faster than a device plays it (2.3 times
    # here), so the library's mixing costs more than on a real machine: the
    # editor is held against a floor that mixes into the same sink, and, with
    # no device, against the floor without sound.
    m["idle"]["floor"] = sitting_cpu(s, s.program("bare_start"), "idle-sound")
    m["idle, no sound device"]["floor"] = sitting_cpu(s, s.program("bare_start"), "idle",
                                                      sound=False)
    m["shots floor"] = sitting_cpu(s, s.program("bare_start"), "shots", seconds=U_SECONDS)
    return m


def exact_total(e):
    """A sitting program's CPU share from its threads' schedstat run times:
    a few per cent over seconds are only some dozen clock ticks."""
    exact = [x for _, x in e["per"].values()]
    return sum(exact) if exact and None not in exact else e["total"]


def latency_ratio(e, floor):
    return e["median"] / floor["median"], e["p90"] / floor["p90"]


def floor_rows(m, before_rev):
    rows = []
    lat = m["latency"]
    floor, paced = lat["floor"], lat["60 Hz floor"]
    for what, e in lat.items():
        if what in ("floor", "60 Hz floor"):
            continue
        rm, rp = latency_ratio(e, floor)
        goal = ("goal <= 1.2x / 1.2x: %s" % verdict(rm <= 1.2 and rp <= 1.2)
                if what == "editor" else "at %s" % before_rev)
        rows.append(("key to screen, %s, median / p90" % what,
                     "%.1f / %.1f ms" % (e["median"], e["p90"]),
                     "flushing floor %.1f / %.1f ms" % (floor["median"], floor["p90"]),
                     "%.2fx / %.2fx %s" % (rm, rp, goal)))
        pm, pp = latency_ratio(e, paced)
        rows.append(("  against the 60 Hz floor", "", "60 Hz floor %.1f / %.1f ms"
                     % (paced["median"], paced["p90"]),
                     "%.2fx / %.2fx: what the editor adds to pacing" % (pm, pp)))
        rows.append(("  min / max, presses", "%.1f / %.1f ms" % (e["min"], e["max"]),
                     "%d seen, %d lost" % (e["n"], e["lost"]), ""))
    rm, rp = latency_ratio(paced, floor)
    rows.append(("key to screen, 60 Hz floor, median / p90",
                 "%.1f / %.1f ms" % (paced["median"], paced["p90"]),
                 "flushing floor %.1f / %.1f ms" % (floor["median"], floor["p90"]),
                 "%.2fx / %.2fx: what pacing costs" % (rm, rp)))
    rows.append(("  min / max, presses", "%.1f / %.1f ms" % (paced["min"], paced["max"]),
                 "%d seen, %d lost" % (paced["n"], paced["lost"]),
                 "looks at key[] once a 60 Hz frame"))
    rows.append(("key to screen, flushing floor, min / max",
                 "%.1f / %.1f ms" % (floor["min"], floor["max"]),
                 "%d seen, %d lost" % (floor["n"], floor["lost"]),
                 "redraws and flushes the moment key[] changes"))
    for kind, suffix, floor_label in (
            ("idle", "", "idle CPU, floor: one copy, then sleeps, mixing sound"),
            ("idle, no sound device", ", no sound device", "idle CPU, floor: the same, no sound")):
        idle = m[kind]["floor"]
        floor_cpu = exact_total(idle)
        for what, e in m[kind].items():
            if what == "floor":
                continue
            ratio = exact_total(e) / floor_cpu if floor_cpu > 0 else float("inf")
            goal = ("goal <= 1.5x: %s" % verdict(ratio <= 1.5) if what == "editor"
                    else "at %s" % before_rev)
            rows.append(("idle CPU, %s%s" % (what, suffix), "%.2f %%" % exact_total(e),
                         "floor %.2f %% (schedstat)" % floor_cpu, "%.2fx %s" % (ratio, goal)))
            rows += thread_rows(e["per"], e["pid"])
        rows.append((floor_label, "%.2f %%" % floor_cpu, "schedstat", ""))
        rows += thread_rows(idle["per"], idle["pid"])
    for what, e in m["title"].items():
        main = e["per"].get(e["pid"], (0.0, None))
        main = main[1] if main[1] is not None else main[0]
        goal = ("title's own wait <= 2 %%: %s" % verdict(main <= 2) if what == "editor"
                else "at %s" % before_rev)
        rows.append(("title screen CPU, %s" % what, "%.1f %%" % e["total"],
                     "main thread %.2f %%" % main, goal))
        rows += thread_rows(e["per"], e["pid"])
    return rows


def live_rows(before, before_rev):
    s = Session()
    try:
        start = {"quorled": [], "bare_start": []}
        # The first starts on a fresh server are slower for both programs:
        # two untimed pairs, then pairs alternate so drift hits both alike.
        for warm in [True] * 2 + [False] * START_RUNS:
            e = s.start_time_ms("quorled")
            b = s.start_time_ms("bare_start")
            if not warm:
                start["quorled"].append(e)
                start["bare_start"].append(b)
        m = frame_loop(s)
        floors = floor_measures(s, before)
    finally:
        s.close()

    rows = []
    f = m["loop"]
    total, per = m["loop_cpu"]
    rows.append(("frame loop, frames/s", "%.2f" % f["fps"], "%d frames in %.0f s" % (f["n"], LOOP_SECONDS),
                 "goal 60 +- 1: " + verdict(abs(f["fps"] - 60) <= 1)))
    rows += gap_rows("frame loop", f, "goal < 20 ms: " + verdict(f["gap"][0] < 20))
    _, ref_gap, ref_late, ref_med = m["ref"]
    rows.append(("  same sleep, no work, beside it", "%.2f ms" % (ref_gap / 1e6),
                 "wake-up late max %.2f / median %.3f ms" % (ref_late / 1e6, ref_med / 1e6),
                 "the machine's share"))
    rows.append(("frame loop, CPU of process", "%.1f %%" % total, "/proc stat, one core = 100 %",
                 "goal <= 12 %: " + verdict(total <= 12)))
    rows += thread_rows(per, m["pid"])
    rows.append(("  Xvfb meanwhile (not counted)", "%.1f %%" % m["xvfb_cpu"], "", ""))

    eds = start["quorled"]
    bas = start["bare_start"]
    me, mb = statistics.median(eds), statistics.median(bas)
    rows.append(("start-up to screen001.bmp", "%.1f ms" % me,
                 "bare_start %.1f ms" % mb,
                 "%.2fx, goal <= 1.3x: %s" % (me / mb, verdict(me / mb <= 1.3))))
    for what, runs in (("  editor runs", eds), ("  bare_start runs", bas)):
        rows.append((what, " ".join("%.0f" % v for v in runs),
                     "%d interleaved, %.0f to %.0f ms" % (len(runs), min(runs), max(runs)), ""))

    u = m["u"]
    total, per = m["u_cpu"]
    base = m["loop"]["fps"]
    rows.append(("U held, frames/s", "%.2f" % u["fps"], "plain loop %.2f" % base,
                 "goal 60 +- 1: " + verdict(abs(u["fps"] - 60) <= 1)))
    rows += gap_rows("U held", u, "")
    rows.append(("U held, frame work median", "%.2f ms" % u["work_med"], "screenshot included",
                 "goal <= 3 ms: " + verdict(u["work_med"] <= 3)))
    rows.append(("U held, screenshots/s", "%.2f" % m["u_shots"], "%d B each" % BMP_SIZE,
                 "%.2f per frame" % (m["u_shots"] / u["fps"]) if u["fps"] else ""))
    u_cpu = exact_total({"per": per, "total": total})
    shots = floors["shots floor"]
    shots_cpu = exact_total(shots)
    sleeping = exact_total(floors["idle"]["floor"])
    rows.append(("U held, CPU of process", "%.2f %%" % u_cpu,
                 "floor writing the same bytes %.2f %%" % shots_cpu,
                 "%.2fx" % (u_cpu / shots_cpu) if shots_cpu > 0 else ""))
    rows += thread_rows(per, m["pid"])
    ratio = u_cpu / sleeping if sleeping > 0 else float("inf")
    rows.append(("  against the sleeping floor", "", "idle floor %.2f %% (schedstat)" % sleeping,
                 "%.2fx, goal <= 1.5x: %s" % (ratio, verdict(ratio <= 1.5))))
    rows.append(("U floor: 60 Hz, same bytes each frame", "%.2f %%" % shots_cpu,
                 "%.2fx the sleeping floor" % (shots_cpu / sleeping) if sleeping > 0 else "",
                 "copy, write, exchange"))
    rows += thread_rows(shots["per"], shots["pid"])
    rows.append(("probe: other absolute sleeps", "%d" % (m["other"] + m["foreign"]),
                 "%d off main thread, %d from libraries" % (m["other"], m["foreign"]),
                 "stamps are frames" if m["other"] + m["foreign"] == 0 else "stamps suspect"))
    return rows, floor_rows(floors, before_rev)


# ------------------------------------------------------------ scaled frames

SCALES = (1, 2, 4)
SCALED_SCREEN = "3840x2160x24"  # room for a 2560 x 1920 window


FULL_LEVEL = map_bytes({(c, r): 1 + (c + r) % 6 for c in range(64) for r in range(40)})


# What changes in a tenth of the frames of a scaled run: its keys, held.
SCALED_CHANGES = {
    "cursor": (("Right",), "Right held: marker, readouts"),
    "whole": (("z", "y"), "Z and Y held: the level area"),
    "selection": (("Shift_L", "Right"), "Shift+Right held: selection outline"),
}
SELECTION_SCALES = (1, 4)


def scaled_run(s, scale, change):
    """The editor in a window at `scale`, with a tenth of its frames changed
    (SCALED_CHANGES): Right held moves the cursor every sixth frame (the
    marker and readouts change); Z and Y held after L of a full level undo
    and redo the load in turn (the whole level area changes); Shift+Right
    held after Shift+Page Down grows a selection of every row by a column
    every sixth frame over a full level (the outline's right side moves and
    its top and bottom grow, drawn over the frame, besides the marker and
    readouts)."""
    ed = Editor(s.x, bin_path=os.path.join(BUILD, "quorled"),
                res_dir=os.path.join(BUILD, "quorl"), args=["--window", "--scale", str(scale)],
                scale=scale)
    ed.name = "quorled --scale %d" % scale
    copies = []
    keys = SCALED_CHANGES[change][0]
    try:
        ed.prepare(data_overrides={MAP_FILE: FULL_LEVEL})
        probe_out = os.path.join(ed.tmp, "probe.bin")
        ed.spawn(env_extra={"LD_PRELOAD": os.path.join(BUILD, "frame_probe.so"),
                            "FRAME_PROBE_OUT": probe_out})
        ed.wait_ready()
        ed.point(320, 240)  # keys go to the window under the pointer
        ed.leave_title(settle=0.5)
        if change != "cursor":
            ed.load()
            time.sleep(0.2)
        if change == "selection":
            ed.key(("Shift_L", "Next"))
        t0 = now_ns()
        ed.down(*keys)
        time.sleep(LOOP_SECONDS)
        ed.up(*keys)
        t1 = now_ns()
        s.stop(ed)
        probe, _, _ = read_probe(probe_out, copies)
    finally:
        ed.stop()
    copy_ms = [ns / 1e6 for end, ns in copies if t0 <= end <= t1]
    return frames_in(probe, t0, t1), copy_ms


def scale_rows(changes=("cursor", "whole", "selection")):
    s = Session(SCALED_SCREEN)
    try:
        runs = {(n, change): scaled_run(s, n, change) for change in changes
                for n in (SELECTION_SCALES if change == "selection" else SCALES)}
    finally:
        s.close()
    rows = []
    order = {change: i for i, change in enumerate(SCALED_CHANGES)}
    for (n, change), (f, copy_ms) in sorted(runs.items(), key=lambda r: (r[0][0], order[r[0][1]])):
        what = SCALED_CHANGES[change][1]
        rows.append(("%dx (%d x %d), %s" % (n, 640 * n, 480 * n, what),
                     "%.2f frames/s" % f["fps"], "%d frames, %d copied" % (f["n"], len(copy_ms)),
                     "goal 60 +- 1: " + verdict(abs(f["fps"] - 60) <= 1)))
        if copy_ms:
            rows.append(("  copy of a changed frame, median / max",
                         "%.2f / %.2f ms" % (statistics.median(copy_ms), max(copy_ms)),
                         "blits onto the screen and the flush", ""))
        rows += gap_rows("  %dx" % n, f, "goal < 20 ms: " + verdict(f["gap"][0] < 20))
    return rows


# -------------------------------------------------------------------- table

def render(sections):
    head = ("measurement", "value", "reference", "ratio / goal")
    all_rows = [head] + [r for _, rows in sections for r in rows]
    widths = [max(len(r[i]) for r in all_rows) for i in range(4)]

    def line(r):
        return " | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()

    rule = "-+-".join("-" * w for w in widths)
    out = [line(head), rule]
    for title, rows in sections:
        out.append("[%s]" % title)
        out += [line(r) for r in rows]
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- quorlmap

QUORLMAP_RUNS = 15
CHECK_FILES = 10000
CHECK_RUNS = 5


def process_ms(commands, cwd, runs=QUORLMAP_RUNS):
    """Median wall time of whole runs of each command, in ms, the commands
    taking turns so that drift hits them alike."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, args in enumerate(commands):
            t0 = now_ns()
            run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            times[i].append((now_ns() - t0) / 1e6)
    return [statistics.median(t) for t in times]


BATCH_LEVELS = 1000
BATCH_RUNS = 3


def timed_ms(work, runs):
    """Median wall time of runs calls of work(), in ms."""
    times = []
    for _ in range(runs):
        t0 = now_ns()
        work()
        times.append((now_ns() - t0) / 1e6)
    return statistics.median(times)


def batch_rows(exe, cwd, level):
    """A thousand levels to CSV: one process for all (convert --to), against
    one process a level (as before it), and a floor of the same files' bytes
    copied by one cp (reading and writing each file, no conversion)."""
    many = os.path.join(cwd, "many")
    os.makedirs(many)
    names = []
    for i in range(BATCH_LEVELS):
        names.append(os.path.join(many, "l%04d.map" % i))
        with open(names[-1], "wb") as f:
            f.write(level)
    copies = os.path.join(cwd, "copies")
    os.makedirs(copies)
    floor = timed_ms(lambda: run(["cp"] + names + [copies]), BATCH_RUNS)
    one = timed_ms(lambda: run([exe, "convert", "--to", "csv"] + names), BATCH_RUNS)
    each = timed_ms(lambda: [run([exe, "convert", n, n[:-4] + ".csv"]) for n in names], BATCH_RUNS)
    label = "%d levels to CSV" % BATCH_LEVELS
    return [("quorlmap convert, %s, a process each" % label, "%.0f ms" % each,
             "cp of the files %.0f ms" % floor, "%.1fx" % (each / floor)),
            ("quorlmap convert --to csv, %s in one process" % label, "%.0f ms" % one,
             "cp of the files %.0f ms" % floor, "%.1fx" % (one / floor))]


def quorlmap_rows():
    """The whole quorlmap process on a full grid, against a program that only
    starts and exits, built as quorlmap is; check of many canonical files
    against a process that only reads them."""
    exe = os.path.join(BUILD, "quorlmap")
    with tempfile.TemporaryDirectory(prefix="quorlmap-bench-") as cwd:
        full = map_bytes({(c, r): (r * 5 + c * 3) % 6 + 1 for r in range(40) for c in range(64)})
        with open(os.path.join(cwd, "full.map"), "wb") as f:
            f.write(full)
        commands = [("trivial process start", [os.path.join(BUILD, "trivial_start")]),
                    ("quorlmap --help", [exe, "--help"])]
        for label, args in [("render full grid to PNG", ["render", "full.map", "o.png"]),
                            ("render full grid x8 to PNG", ["render", "full.map", "o8.png",
                                                            "--scale", "8"]),
                            ("render --frame to BMP", ["render", "full.map", "o.bmp", "--frame"]),
                            ("check, canonical file", ["check", "full.map"]),
                            ("text", ["text", "full.map"])]:
            commands.append(("quorlmap %s" % label, [exe] + args))
        times = process_ms([c for _, c in commands], cwd)
        floor = times[0]
        rows = [("trivial process start", "%.2f ms" % floor,
                 "median of %d, interleaved" % QUORLMAP_RUNS, "")]
        for (label, _), t in zip(commands[1:], times[1:]):
            rows.append(("%s, whole process" % label, "%.2f ms" % t,
                         "trivial start %.2f ms" % floor, "%.2fx" % (t / floor)))

        names = [os.path.join("canonical", "%05d.map" % i) for i in range(CHECK_FILES)]
        os.mkdir(os.path.join(cwd, "canonical"))
        for name in names:
            with open(os.path.join(cwd, name), "wb") as f:
                f.write(full)
        # Once untimed: a new file's first read also writes its access time.
        run([os.path.join(BUILD, "read_files")] + names, cwd=cwd)
        check, read = process_ms([[exe, "check"] + names,
                                  [os.path.join(BUILD, "read_files")] + names], cwd, CHECK_RUNS)
        per, per_read = check * 1e3 / CHECK_FILES, read * 1e3 / CHECK_FILES
        rows.append(("quorlmap check, %d canonical files" % CHECK_FILES, "%.1f us a file" % per,
                     "reading them %.1f us a file" % per_read,
                     "%.2fx, goal <= 10 us: %s" % (per / per_read, verdict(per <= 10))))
        rows += batch_rows(exe, cwd, full)
    return rows


def png_settings():
    env = dict(os.environ, QUORLED_RES_DIR=os.path.join(BUILD, "quorl"))
    r = run([os.path.join(BUILD, "png_settings")], env=env, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
    sys.stdout.write(r.stdout)
    with open(os.path.join(BUILD, "png-settings.txt"), "w") as f:
        f.write(r.stdout)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--before", metavar="REV",
                    help="also measure the editor as of git revision REV "
                         "(key latency, idle and title CPU)")
    ap.add_argument("--live-only", action="store_true", help="skip the in-process benchmarks")
    ap.add_argument("--png-settings", action="store_true",
                    help="only measure the PNG writer's candidate filters and zlib levels "
                         "over the bench levels (the table behind src/png_out.cpp's choice)")
    ap.add_argument("--scaled-only", action="store_true",
                    help="only the scaled windows' frame rows")
    ap.add_argument("--selection-only", action="store_true",
                    help="only the scaled windows' rows of a selection's outline changing")
    opt = ap.parse_args()
    try:
        build()
        if opt.png_settings:
            return png_settings()
        if opt.scaled_only or opt.selection_only:
            changes = ("selection",) if opt.selection_only else tuple(SCALED_CHANGES)
            table = render([("scaled windows on a 3840 x 2160 screen", scale_rows(changes))])
            sys.stdout.write(table)
            return 0
        before = before_build(opt.before) if opt.before else None
        sections = []
        if not opt.live_only:
            sections.append(("in process, Google Benchmark, real time per iteration",
                             in_process_rows()))
            sections.append(("quorlmap, whole processes", quorlmap_rows()))
        live, floors = live_rows(before, opt.before)
        sections.append(("real program under Xvfb", live))
        sections.append(("scaled windows on a 3840 x 2160 screen: the changed frames' copy",
                         scale_rows()))
        sections.append(("key to screen (XTest press to XGetImage change), idle and title "
                         "CPU, against floor programs", floors))
    except Failure as e:
        sys.stderr.write("bench: %s\n" % e)
        return 1
    table = render(sections)
    sys.stdout.write(table)
    with open(os.path.join(BUILD, "bench.txt"), "w") as f:
        f.write(table)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
