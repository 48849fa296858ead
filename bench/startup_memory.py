"""Start-up time, memory and idle CPU of build/pellora beside the floor of its stack (bench_floor:
GTK and WebKitGTK alone, same windows, one shared web process, no compositing, a static page as large
as the note page in which nothing runs).

    /usr/bin/python3 bench/startup_memory.py [--build-dir build] [--runs 5] [--idle-runs 3]
                                             [--only start-up-memory|idle]

Everything runs on a private Xvfb desktop with openbox and a session bus (tests/e2e/desktop.py).

- start-up: from just before exec until the first note's card is on screen, read as the colour of
  the pixel at the centre of the first window (the root behind it is black, as is an unpainted
  transparent window without a compositor). The card colour is learnt from a warm-up run.
- memory: PSS summed over the process and all its descendants (the web and network processes), with
  1, 10 and 50 open notes, once every window is mapped, the first card painted and memory has
  settled. Beside it the private dirty memory of the same tree: PSS also moves with whatever else
  maps the same libraries (other WebKit programs on the machine), private dirty memory does not.
- idle: with 10 notes open and settled, the CPU seconds (user and system) of the whole tree over
  --idle-seconds, scaled to a minute: first with the top window's editing area clicked into and its
  caret blinking (the floor's static page has an editing area too), then with the focus in another
  program's window, where a person mostly works.

Medians over the runs; pellora and the floor take turns so drift hits both alike."""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from desktop import APP_ID, Desktop, note, process_tree, stop_process, wait_until, write_notes  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

NOTE_COUNTS = (1, 10, 50)
IDLE_COUNT = 10
FIRST_CARD_CENTRE = (160 + 320 // 2, 140 + 260 // 2)
GOALS = {"start-up": 1.2, "memory": 1.15, "idle": 0.6}


# Another program's window that takes the keyboard focus.
FOCUS_ELSEWHERE = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="elsewhere")
window.move(900, 560)
window.show_all()
window.present()
Gtk.main()
"""


def cascade(index):
    """Where the store places its index-th note; the floor places its windows the same way."""
    step = 28 * (index % 6)
    return 160 + step, 140 + step


class Subject:
    """One program under measurement, started afresh for every run with its own HOME."""

    def __init__(self, name, window_title, bench):
        self.name = name
        self.window_title = window_title
        self.bench = bench

    def argv(self, count):
        raise NotImplementedError

    def prepare(self, home, count):
        pass

    def start(self, count):
        home = pathlib.Path(tempfile.mkdtemp(prefix=f"{self.name}-", dir=self.bench.desktop.root))
        self.prepare(home, count)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": str(home),
               "XDG_DATA_HOME": str(home / "data"), "XDG_RUNTIME_DIR": str(home), "NO_AT_BRIDGE": "1",
               **self.bench.desktop.env}
        started = time.perf_counter()
        process = subprocess.Popen(self.argv(count), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=open(home / "stderr", "wb"))
        return process, started


class PelloraSubject(Subject):
    def __init__(self, bench, build_dir):
        super().__init__("pellora", "Pellora", bench)
        self.executable = build_dir / "pellora"

    def argv(self, count):
        return [str(self.executable)]

    def prepare(self, home, count):
        notes = []
        for index in range(count):
            x, y = cascade(index)
            notes.append(note(f"{index:032x}", x=x, y=y))
        write_notes(home / "data" / APP_ID, notes)


class FloorSubject(Subject):
    def __init__(self, bench, build_dir, page_dir):
        super().__init__("floor", "Floor", bench)
        self.executable = build_dir / "bench" / "bench_floor"
        self.page_dir = page_dir

    def argv(self, count):
        return [str(self.executable), str(count), str(self.page_dir)]


def memory_kib(pids):
    """PSS and private dirty memory summed over the processes, in KiB. PSS shares each mapped page
    among every process that maps it, so other programs on the machine that map the same libraries
    move it; private dirty memory is what the processes wrote themselves, whoever else runs."""
    totals = {"pss": 0, "private": 0}
    for pid in pids:
        try:
            lines = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()
        except OSError:
            continue
        for line in lines:
            if line.startswith("Pss:"):
                totals["pss"] += int(line.split()[1])
            elif line.startswith("Private_Dirty:"):
                totals["private"] += int(line.split()[1])
    return totals


def foreign_web_processes(ours):
    """WebKit web processes on the machine outside the measured tree: they share library pages."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and int(entry.name) not in ours \
                    and (entry / "comm").read_text().startswith("WebKitWebProces"):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total


class Bench:
    def __init__(self):
        self.desktop = Desktop()
        display = Gdk.Display.open(self.desktop.display)
        self.root_window = display.get_default_screen().get_root_window()
        self.card_colour = {}
        self.disturbed = False

    def pixel(self, x, y):
        return tuple(Gdk.pixbuf_get_from_window(self.root_window, x, y, 1, 1).get_pixels()[:3])

    def wait_for_first_card(self, subject, process, timeout=30):
        """Seconds from exec until the centre of the first window shows the card, polled every 5 ms."""
        target = self.card_colour.get(subject.name)
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            colour = self.pixel(*FIRST_CARD_CENTRE)
            if colour == target or (target is None and colour != (0, 0, 0)):
                return time.perf_counter()
            if process.poll() is not None:
                raise RuntimeError(f"{subject.name} ended with status {process.returncode}")
            time.sleep(0.005)
        raise RuntimeError(f"{subject.name}: no card on screen within {timeout} s")

    def settle(self, subject, process, count):
        """Waits for every window and for the private memory to stop moving; gives the tree's pids
        and its memory."""
        wait_until(lambda: len(self.desktop.windows_of(process.pid, subject.window_title)) == count,
                   timeout=120, interval=0.25, what=f"{count} {subject.name} windows")
        previous = None
        steady = 0
        deadline = time.monotonic() + 90
        while steady < 3 and time.monotonic() < deadline:
            time.sleep(1)
            current = memory_kib(process_tree(process.pid))["private"]
            steady = steady + 1 if previous and abs(current - previous) <= previous * 0.01 else 0
            previous = current
        tree = process_tree(process.pid)
        if foreign_web_processes(tree):
            self.disturbed = True
        return tree, memory_kib(tree)

    def learn_card_colour(self, subject):
        """A warm-up run that also fills the disk cache: the settled colour is the card's."""
        process, _ = subject.start(1)
        try:
            self.wait_for_first_card(subject, process)
            self.settle(subject, process, 1)
            self.card_colour[subject.name] = self.pixel(*FIRST_CARD_CENTRE)
        finally:
            self.stop(process)

    def stop(self, process):
        stop_process(process)
        wait_until(lambda: self.pixel(*FIRST_CARD_CENTRE) == (0, 0, 0), what="the screen is clear again")

    def measure(self, subject, count, idle_seconds=None):
        process, started = subject.start(count)
        try:
            shown = self.wait_for_first_card(subject, process)
            tree, memory = self.settle(subject, process, count)
            result = {"start-up": shown - started, **memory}
            if idle_seconds:
                self.focus_top_editing_area(subject, count)
                result["idle"] = self.idle_cpu(process, idle_seconds)
                elsewhere = subprocess.Popen([sys.executable, "-c", FOCUS_ELSEWHERE],
                                             env={**os.environ, **self.desktop.env}, stderr=subprocess.DEVNULL)
                try:
                    wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow", "getwindowname"],
                                                        check=False).strip() == "elsewhere",
                               what="the focus in another window")
                    result["idle-unfocused"] = self.idle_cpu(process, idle_seconds)
                finally:
                    stop_process(elsewhere)
            return result
        finally:
            self.stop(process)

    def focus_top_editing_area(self, subject, count):
        """Clicks into the editing area of the top window, where a person would type, and moves the
        pointer off every window, so that a caret blinks in both programs alike."""
        x, y = cascade(count - 1)
        self.desktop.run(["xdotool", "mousemove", str(x + 160), str(y + 130), "click", "1",
                          "mousemove", "1200", "20"])
        wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow", "getwindowname"],
                                            check=False).strip() == subject.window_title,
                   what=f"the focus in a {subject.name} window")

    def idle_cpu(self, process, seconds):
        """CPU seconds per minute that the whole tree uses over the next seconds."""
        before = cpu_ticks(process_tree(process.pid))
        time.sleep(seconds)
        after = cpu_ticks(process_tree(process.pid))
        return (after - before) / os.sysconf("SC_CLK_TCK") * 60 / seconds

    def close(self):
        self.desktop.close()


def embedded_page_dir(build_dir):
    """page/dist, or the prebuilt page the build was told to embed instead."""
    cache = build_dir / "CMakeCache.txt"
    for line in cache.read_text().splitlines() if cache.exists() else []:
        if line.startswith("PELLORA_PAGE_DIST:") and line.split("=", 1)[1]:
            return pathlib.Path(line.split("=", 1)[1])
    return REPO / "page" / "dist"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=REPO / "build")
    parser.add_argument("--page-dir", type=pathlib.Path,
                        help="the built note page, whose size the floor's static page takes "
                             "(default: the one the build embeds)")
    parser.add_argument("--runs", type=int, default=5, help="runs for start-up and memory")
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--only", choices=("start-up-memory", "idle"), help="run only these measurements")
    args = parser.parse_args()
    build_dir = args.build_dir.resolve()
    page_dir = (args.page_dir or embedded_page_dir(build_dir)).resolve()

    bench = Bench()
    subjects = [PelloraSubject(bench, build_dir), FloorSubject(bench, build_dir, page_dir)]
    samples = {subject.name: {} for subject in subjects}
    try:
        if args.only != "idle":
            for subject in subjects:
                bench.learn_card_colour(subject)
        for count in NOTE_COUNTS if args.only != "idle" else ():
            for _ in range(args.runs):
                for subject in subjects:
                    result = bench.measure(subject, count)
                    record = samples[subject.name]
                    record.setdefault(f"pss-{count}", []).append(result["pss"] / 1024)
                    record.setdefault(f"private-{count}", []).append(result["private"] / 1024)
                    if count == 1:
                        record.setdefault("start-up", []).append(result["start-up"] * 1000)
                    print(f"  {subject.name:8} {count:2} notes: start-up {result['start-up'] * 1000:6.0f} ms, "
                          f"PSS {result['pss'] / 1024:6.1f} MB, private dirty {result['private'] / 1024:6.1f} MB",
                          file=sys.stderr)
        for _ in range(args.idle_runs if args.only != "start-up-memory" else 0):
            for subject in subjects:
                result = bench.measure(subject, IDLE_COUNT, args.idle_seconds)
                for key in ("idle", "idle-unfocused"):
                    samples[subject.name].setdefault(key, []).append(result[key])
                print(f"  {subject.name:8} idle: {result['idle']:.2f} CPU-s/min with a note focused, "
                      f"{result['idle-unfocused']:.2f} with the focus elsewhere", file=sys.stderr)
    finally:
        bench.close()

    print_table(samples, args, bench.disturbed)


def print_table(samples, args, disturbed):
    pellora, floor = samples["pellora"], samples["floor"]
    # (title, key, goal on the ratio to the floor, or None; goal on pellora's own figure, or None)
    rows = [("start-up to first card (ms)", "start-up", GOALS["start-up"], None)]
    rows += [(f"PSS, {count} notes (MB)", f"pss-{count}", GOALS["memory"], None) for count in NOTE_COUNTS]
    rows += [(f"private dirty, {count} notes (MB)", f"private-{count}", None, None) for count in NOTE_COUNTS]
    rows += [(f"idle, {IDLE_COUNT} notes, one focused (CPU-s/min)", "idle", None, GOALS["idle"]),
             (f"idle, {IDLE_COUNT} notes, focus elsewhere", "idle-unfocused", None, GOALS["idle"])]
    if args.only == "idle":
        print(f"medians of {args.idle_runs} runs of {args.idle_seconds:g} s")
    else:
        print(f"medians of {args.runs} runs (idle: {args.idle_runs} runs of {args.idle_seconds:g} s)")
    print(f"{'metric':42} {'pellora':>9} {'floor':>9} {'ratio':>7}  goal")
    for title, key, ratio_goal, own_goal in rows:
        if key not in pellora:
            continue
        ours, base = statistics.median(pellora[key]), statistics.median(floor[key])
        ratio = ours / base if base else float("inf")
        goal = ""
        if ratio_goal is not None:
            goal = f"ratio <= {ratio_goal:.2f} {'met' if ratio <= ratio_goal else 'MISSED'}"
        elif own_goal is not None:
            goal = f"pellora <= {own_goal} {'met' if ours <= own_goal else 'MISSED'}"
        print(f"{title:42} {ours:9.2f} {base:9.2f} {ratio:7.2f}  {goal}")
    if disturbed:
        print("note: other WebKit processes ran on the machine meanwhile; they share library pages, which "
              "lowers PSS by chance: compare private dirty memory")


if __name__ == "__main__":
    main()
