"""Start-up time, memory, responsiveness in use and idle CPU of build/pellora beside the floor of its
stack (bench_floor: GTK and WebKitGTK alone, same windows, one shared web process, no compositing, a
static page as large as the note page in which nothing runs).

    /usr/bin/python3 bench/startup_memory.py [--build-dir build] [--runs 5] [--rest-seconds 60]
                                             [--entries 50] [--idle-runs 3] [--idle-seconds 60]
                                             [--cold-entries 10] [--used-rest-seconds 120]
                                             [--only start-up|memory|start-up-memory|in-use|idle|
                                                     used|no-pictures|scale-2]

Everything runs on a private Xvfb desktop with openbox and a session bus (tests/e2e/desktop.py).
`--only` may be given more than once.

Pellora runs as a returning user has it: with a warm picture cache. Before measuring, for every set of
notes used, one real run with a short picture delay makes the cache: it waits until every note
window's _PELLORA_NOTE_FACE reads "picture" and the cache holds a PNG for every note, then stops; each
measured run gets a copy in its own XDG_CACHE_HOME. Every note says something of its own, so no two
share a picture. A build without pictures (no _PELLORA_NOTE_FACE) runs with a cold cache and live
pages throughout, so the bench still runs against it.

- start-up: from just before exec until the first note's card is on screen, read as the colour of
  the pixel at the centre of the first window (the root behind it is black, as is an unpainted
  transparent window without a compositor). The card colour is learnt from a warm-up run.
- memory: PSS summed over the process and all its descendants (the web and network processes) and the
  pixmaps the X server holds for their connections (X-Resource; a resting note's pixels are there), with
  1, 10 and 50 open notes that nobody touches: once every window is mapped, the focus goes to
  another program's window (the program gives it to its last note at start), and memory is read
  after --rest-seconds and then once it has settled. Beside it the private dirty memory of the same tree: PSS also
  moves with whatever else maps the same libraries (other WebKit programs on the machine), private
  dirty memory does not. Pellora keeps its default picture delay here; the floor waits as long.
- in use: 10 notes side by side (no floor). For each of --entries pointer entries, taking the notes
  in turn: once the note shows its picture, the pointer moves from an empty place of the desktop into
  its text, and the time until its toolbar strip (the top 38 px of the card) visibly differs from the
  picture's is read off the root window every ~3 ms (a resting note may show it before its page is
  back); the bench then waits for the page to be live, as a person reads the toolbar first. Every fifth entry then clicks into the text and
  types a word: the time until the pixels around the click point change (the caret), and whether
  notes.json holds the whole word, in the line clicked, within a few seconds. The word follows the
  caret: typed at once, its letters can carry the caret on to a wrapped line before it is seen. The
  focus then goes to another program so the note can rest again. Times count from
  the moment the X server has the pointer in the note or its button down, not from starting
  xdotool. The picture delay is short here so notes rest again quickly. Before these entries, one
  more into a note once the program's web engine has ended (nobody used a note for a while), which
  starts it again: reported on its own.
- cold entries: --cold-entries fresh starts on pictures, each entering one note before any web
  engine runs, timed as above.
- used: 10 notes side by side, untouched, and each entered, clicked and typed into; then nobody
  touches them for --used-rest-seconds (two minutes): their memory against the untouched notes'.
- no-pictures: a start with an empty picture cache (a new user, the first start after an upgrade):
  the time to the first card, and the memory of 50 notes 30 s after exec, nobody touching them.
- scale-2: the memory of 10 notes at rest with GDK_SCALE=2 (pictures made at that scale).
- idle: with 10 notes open and settled, the CPU seconds (user and system) of the whole tree over
  --idle-seconds, scaled to a minute: first with the top window's editing area clicked into and its
  caret blinking (the floor's static page has an editing area too), then with the focus in another
  program's window, where a person mostly works: the minute from the moment every note shows its
  picture again (Pellora's web engine ends within it, 45 s after the last note rested), and then a
  minute once the tree has settled (Pellora: no web engine left; the floor: at once).

Medians over the runs; pellora and the floor take turns so drift hits both alike. A line after the
table gives what the picture caches cost on disk."""

import argparse
import contextlib
import json
import math
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from desktop import APP_ID, Desktop, Timeout, note, process_tree, stop_process, wait_until, write_notes  # noqa: E402
from helpers import FACE, face  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402
from Xlib.ext import res as xres  # noqa: E402

NOTE_COUNTS = (1, 10, 50)
IDLE_COUNT = 10
IN_USE_COUNT = 10
FIRST_CARD_CENTRE = (160 + 320 // 2, 140 + 260 // 2)
# Where the pointer rests between measurements: no window of either program reaches it.
EMPTY_PLACE = (1270, 790)
GOALS = {"start-up": 0.4, "memory-10": 0.8, "memory-50": 0.6, "toolbar": 50, "caret": 200,
         "idle-unfocused": 0.08, "start-up-no-pictures": 0.6, "used": 1.3, "scale-2": 0.4}
# Notes used one after another, then left alone this long before memory is read.
USED_COUNT = 10
USED_REST_S = 120
# No pictures at all: how soon 50 notes must be at their resting memory.
NO_PICTURES_COUNT = 50
NO_PICTURES_READ_S = 30
SCALE_COUNT = 10
# Fresh starts, each entering one note with no web engine yet.
COLD_ENTRIES = 10
# How long Pellora's web engine may take to end: its notes rest, then 45 s pass.
ENGINE_END_S = 180

# Short enough that the pictures are made within seconds, long enough for the windows to settle first.
PREPARE_PICTURE_DELAY_MS = 300
# A note entered in use rests again half a second after the pointer leaves it.
IN_USE_PICTURE_DELAY_MS = 500
# The default delay the memory and idle runs keep, and how long a photograph may take on top.
DEFAULT_PICTURE_DELAY_S = 10
PICTURE_SLACK_S = 30

TOOLBAR_HEIGHT = 38
# The rounded corners and top edge of the strip are left out: a live page draws them over the
# bare root a little unlike its picture, toolbar or not.
CARD_CORNER = 12
CARD_TOP_EDGE = 3
# A change a person sees: enough pixels, each clearly apart, unlike the rounding between two renderings.
VISIBLE_PIXELS = 20
VISIBLE_STEP = 8
# A caret is a line one or two pixels wide and a little shorter than the text line.
CARET_PIXELS = 10
IN_USE_TIMEOUT_S = 5
CLICK_EVERY = 5
# The caret box around the click point: a text line high, clear of the toolbar.
CARET_BOX = (10, 11)
TYPED_DEADLINE_S = 5

# Another program's window that takes the keyboard focus, in a corner no note covers.
FOCUS_ELSEWHERE = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="elsewhere")
window.set_default_size(200, 100)
window.move(900, 560)
window.show_all()
window.present()
Gtk.main()
"""


def notes_named(count):
    return f"{count} note" if count == 1 else f"{count} notes"


def cascade(index):
    """Where the store places its index-th note; the floor places its windows the same way."""
    step = 28 * (index % 6)
    return 160 + step, 140 + step


def cascade_notes(count):
    return [note(f"{index:032x}", x=cascade(index)[0], y=cascade(index)[1], content=f"Note {index + 1}")
            for index in range(count)]


# Side by side for the pointer to enter each alone: four columns, the third row half empty.
GRID_SIZE = (300, 220)
GRID_STEP = (318, 240)
# In the second line of the text, amid its words.
GRID_CLICK = (90, 87)
GRID_CLICK_LINE = 2


def grid_place(index):
    return 10 + GRID_STEP[0] * (index % 4), 10 + GRID_STEP[1] * (index // 4)


def grid_notes(count):
    return [note(f"{index:032x}", x=grid_place(index)[0], y=grid_place(index)[1],
                 width=float(GRID_SIZE[0]), height=float(GRID_SIZE[1]),
                 content=f"Note {index + 1}: things to do this week\nBuy oat milk, bread and apples\n"
                         "Call the dentist about Tuesday\nReturn the library books")
            for index in range(count)]


LAYOUTS = {"cascade": cascade_notes, "grid": grid_notes}


class Subject:
    """One program under measurement, started afresh for every run with its own HOME."""

    def __init__(self, name, window_title, bench):
        self.name = name
        self.window_title = window_title
        self.bench = bench

    def argv(self, count):
        raise NotImplementedError

    def prepare(self, home, count, layout, pictures):
        pass

    def start(self, count, layout="cascade", env=None, scale=1, pictures=True):
        """Starts the program on count notes; pictures=False leaves Pellora's picture cache empty, as
        a new user or the first start after an upgrade finds it."""
        home = pathlib.Path(tempfile.mkdtemp(prefix=f"{self.name}-", dir=self.bench.desktop.root))
        self.prepare(home, count, layout, self.bench.pictures.get((layout, count, scale)) if pictures else None)
        if scale != 1:
            env = {**(env or {}), "GDK_SCALE": str(scale)}
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": str(home),
               "XDG_DATA_HOME": str(home / "data"), "XDG_CACHE_HOME": str(home / "cache"),
               "XDG_RUNTIME_DIR": str(home), "NO_AT_BRIDGE": "1", **self.bench.desktop.env, **(env or {})}
        self.bench.park_pointer()
        started = time.perf_counter()
        process = subprocess.Popen(self.argv(count), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=open(home / "stderr", "wb"))
        process.home = home
        return process, started


def snapshot(bench, executable):
    """A copy of the executable for the whole run, so that a rebuild meanwhile changes nothing."""
    copy = bench.desktop.root / executable.name
    shutil.copy2(executable, copy)
    return copy


class PelloraSubject(Subject):
    def __init__(self, bench, build_dir):
        super().__init__("pellora", "Pellora", bench)
        self.executable = snapshot(bench, build_dir / "pellora")

    def argv(self, count):
        return [str(self.executable)]

    def prepare(self, home, count, layout, pictures):
        write_notes(home / "data" / APP_ID, LAYOUTS[layout](count))
        if pictures:
            shutil.copytree(pictures, pictures_dir(home))


class FloorSubject(Subject):
    def __init__(self, bench, build_dir, page_dir):
        super().__init__("floor", "Floor", bench)
        self.executable = snapshot(bench, build_dir / "bench" / "bench_floor")
        self.page_dir = page_dir

    def argv(self, count):
        return [str(self.executable), str(count), str(self.page_dir)]


def pictures_dir(home):
    return home / "cache" / APP_ID / "pictures"


def notes_file(home):
    return home / "data" / APP_ID / "notes.json"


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


def pixmap_kib(display_name, pids):
    """What the X server holds in pixmaps for the processes' connections, in KiB: a resting note's
    pixels live there, so they count as the program's memory."""
    connection = xdisplay.Display(display_name)
    try:
        total = 0
        for client in connection.res_query_clients().clients:
            base = client.resource_base
            owners = connection.res_query_client_ids([{"client": base, "mask": xres.LocalClientPIDMask}]).ids
            if owners and owners[0].value and owners[0].value[0] in pids:
                reply = connection.res_query_client_pixmap_bytes(base)
                total += reply.bytes + (reply.bytes_overflow << 32)
        return total // 1024
    finally:
        connection.close()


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
    """CPU time of the processes and of the children they have reaped: a web process that ends
    meanwhile (Pellora ends its engine once no note is used) still counts, in its parent."""
    total = 0
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += sum(int(field) for field in fields[11:15])  # utime, stime, cutime, cstime
    return total


def visibly_different(before, after, pixels=VISIBLE_PIXELS):
    """Whether two captures of the same area differ as a person would see it: at least pixels of
    them clearly apart."""
    changed = 0
    for offset in range(0, min(len(before), len(after)) - 2, 3):
        if max(abs(before[offset] - after[offset]), abs(before[offset + 1] - after[offset + 1]),
               abs(before[offset + 2] - after[offset + 2])) > VISIBLE_STEP:
            changed += 1
            if changed >= pixels:
                return True
    return False


def percentile(values, share):
    """The nearest-rank percentile: the smallest value with at least share of them at or below it."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def typed_line(home, word):
    """The line (from 1) of the note in notes.json that holds word whole, or None."""
    try:
        notes = json.loads(notes_file(home).read_text())["notes"]
    except (OSError, ValueError, KeyError):
        return None  # not there yet, or caught while being replaced
    for stored in notes:
        for number, text in enumerate(stored["content"].split("\n"), 1):
            if word in text:
                return number
    return None


def typed_word(index):
    """A short word of letters only, unlike any other entry's and anything in the notes."""
    return "zq" + "".join(chr(ord("a") + int(digit)) for digit in f"{index:03d}")


class Bench:
    def __init__(self):
        self.desktop = Desktop()
        display = Gdk.Display.open(self.desktop.display)
        self.root_window = display.get_default_screen().get_root_window()
        self.pointer = display.get_default_seat().get_pointer()
        self.card_colour = {}
        self.disturbed = False
        # (layout, count) -> the prepared picture directory, or None when the build makes no pictures.
        self.pictures = {}
        self.cache_sizes = {}
        self.faces = None

    def area(self, x, y, width, height):
        """The area's RGB pixels, row after row without the padding the pixbuf keeps."""
        pixbuf = Gdk.pixbuf_get_from_window(self.root_window, x, y, width, height)
        pixels, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
        rows = (pixels[row * stride:row * stride + width * channels] for row in range(height))
        if channels == 3:
            return b"".join(rows)
        return b"".join(bytes(value for index, value in enumerate(row) if index % channels < 3) for row in rows)

    def pixel(self, x, y):
        return tuple(self.area(x, y, 1, 1)[:3])

    def park_pointer(self):
        self.desktop.run(["xdotool", "mousemove", *map(str, EMPTY_PLACE)])

    def active_window_name(self):
        return self.desktop.run(["xdotool", "getactivewindow", "getwindowname"], check=False).strip()

    # -- faces and pictures ----------------------------------------------------------------------

    def face(self, window):
        """What the note window shows, "picture" or "live", or None when the build does not say."""
        return face(self.desktop, window)

    def wait_for_pictures(self, windows, timeout, what):
        if self.faces:
            wait_until(lambda: all(self.face(window) == "picture" for window in windows),
                       timeout=timeout, interval=0.2, what=f"every note shows its picture ({what})")

    def prepare_pictures(self, subject, layout, count, scale=1):
        """Makes the picture cache a real run leaves for these notes; measured runs start with a copy."""
        if (layout, count, scale) in self.pictures:
            return
        process, _ = subject.start(count, layout, {"PELLORA_PICTURE_DELAY_MS": str(PREPARE_PICTURE_DELAY_MS)},
                                   scale=scale, pictures=False)
        try:
            windows = wait_until(lambda: self.windows(subject, process, count), timeout=120, interval=0.25,
                                 what=f"{count} {subject.name} windows")
            if self.faces is None:
                try:
                    wait_until(lambda: any(self.face(window) for window in windows), timeout=5)
                    self.faces = True
                except Timeout:
                    self.faces = False
                    print(f"  this build marks no window with {FACE}: it runs with live pages and a "
                          "cold picture cache", file=sys.stderr)
            if not self.faces:
                self.pictures[(layout, count, scale)] = None
                return
            directory = pictures_dir(process.home)
            with self.focus_elsewhere():
                wait_until(lambda: all(self.face(window) == "picture" for window in windows)
                           and len(list(directory.glob("*.png"))) >= count,
                           timeout=60 + count, interval=0.25,
                           what=f"{count} pictures in {directory}")
        finally:
            self.stop(process, self.first_card_centre(layout, scale))
        kept = self.desktop.root / f"pictures-{layout}-{count}-{scale}"
        shutil.copytree(directory, kept)
        self.pictures[(layout, count, scale)] = kept
        pngs = list(kept.glob("*.png"))
        self.cache_sizes[(layout, count, scale)] = (sum(png.stat().st_size for png in pngs), len(pngs))

    # -- start, settle, stop ---------------------------------------------------------------------

    def windows(self, subject, process, count):
        windows = self.desktop.windows_of(process.pid, subject.window_title)
        return windows if len(windows) == count else None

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

    def settle(self, subject, process, count, rest=0):
        """Waits for every window, then rest seconds, then for the private memory to stop moving;
        gives the tree's pids, its memory and the windows."""
        windows = wait_until(lambda: self.windows(subject, process, count), timeout=120, interval=0.25,
                             what=f"{count} {subject.name} windows")
        if rest:
            # Nobody touches the notes: the person works in another program, as for idle CPU.
            with self.focus_elsewhere():
                time.sleep(rest)
                tree, memory = self.steady_memory(subject, process, windows)
        else:
            tree, memory = self.steady_memory(subject, process)
        if foreign_web_processes(tree):
            self.disturbed = True
        return tree, memory, windows

    def memory(self, tree):
        """PSS and private dirty memory of the tree with the X server's pixmaps of its windows added
        to both, and those pixmaps alone, in KiB."""
        memory = memory_kib(tree)
        memory["pixmaps"] = pixmap_kib(self.desktop.display, tree)
        memory["pss"] += memory["pixmaps"]
        memory["private"] += memory["pixmaps"]
        return memory

    @staticmethod
    def wait_for_engine_end(process):
        """Until the program runs alone: its web and network processes have ended."""
        wait_until(lambda: process_tree(process.pid) == [process.pid], timeout=ENGINE_END_S, interval=1,
                   what="the web engine ended")

    def steady_memory(self, subject, process, windows=()):
        """Once the private memory stops moving: the tree's pids and its memory, with how many of the
        windows still show a live page."""
        self.wait_for_steady_memory(process)
        tree = process_tree(process.pid)
        memory = self.memory(tree)
        if windows and subject.name == "pellora" and self.faces:
            memory["live"] = sum(self.face(window) != "picture" for window in windows)
        return tree, memory

    @staticmethod
    def wait_for_steady_memory(process):
        previous = None
        steady = 0
        deadline = time.monotonic() + 90
        while steady < 3 and time.monotonic() < deadline:
            time.sleep(1)
            current = memory_kib(process_tree(process.pid))["private"]
            steady = steady + 1 if previous and abs(current - previous) <= previous * 0.01 else 0
            previous = current

    def learn_card_colour(self, subject):
        """A warm-up run that also fills the disk cache: the settled colour is the card's."""
        process, _ = subject.start(1)
        try:
            self.wait_for_first_card(subject, process)
            self.settle(subject, process, 1)
            self.card_colour[subject.name] = self.pixel(*FIRST_CARD_CENTRE)
        finally:
            self.stop(process)

    @staticmethod
    def first_card_centre(layout, scale=1):
        if layout == "grid":
            x, y = grid_place(0)
            return x + GRID_SIZE[0] // 2, y + GRID_SIZE[1] // 2
        # At a scale of 2 the first note keeps its logical place: twice as far on the screen.
        return FIRST_CARD_CENTRE[0] * scale, FIRST_CARD_CENTRE[1] * scale

    def stop(self, process, centre=FIRST_CARD_CENTRE):
        stop_process(process)
        wait_until(lambda: self.pixel(*centre) == (0, 0, 0), what="the screen is clear again")

    @contextlib.contextmanager
    def focus_elsewhere(self):
        """Another program's window holds the keyboard focus meanwhile."""
        elsewhere = subprocess.Popen([sys.executable, "-c", FOCUS_ELSEWHERE],
                                     env={**os.environ, **self.desktop.env}, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: self.active_window_name() == "elsewhere", timeout=30,
                       what="the focus in another window")
            yield
        finally:
            stop_process(elsewhere)

    # -- the measurements ------------------------------------------------------------------------

    def measure(self, subject, count, rest=0, idle_seconds=None):
        process, started = subject.start(count)
        try:
            shown = self.wait_for_first_card(subject, process)
            tree, memory, windows = self.settle(subject, process, count, rest)
            result = {"start-up": shown - started, **memory}
            if idle_seconds:
                self.focus_top_editing_area(subject, count, windows)
                # A pictured note's page starts on the way in; what it costs to start is not idling.
                self.wait_for_steady_memory(process)
                result["idle"] = self.idle_cpu(process, idle_seconds)
                with self.focus_elsewhere():
                    if subject.name == "pellora":
                        self.wait_for_pictures(windows, DEFAULT_PICTURE_DELAY_S + PICTURE_SLACK_S,
                                               "the focus elsewhere")
                    result["idle-resting"] = self.idle_cpu(process, idle_seconds)
                    if subject.name == "pellora":
                        self.wait_for_engine_end(process)
                    result["idle-unfocused"] = self.idle_cpu(process, idle_seconds)
            return result
        finally:
            self.stop(process)

    def focus_top_editing_area(self, subject, count, windows):
        """Clicks into the editing area of the top window, where a person would type, and moves the
        pointer off every window, so that a caret blinks in both programs alike. A pictured note is
        entered first and clicked once its page is live, as a person's second look would find it."""
        x, y = cascade(count - 1)
        self.desktop.run(["xdotool", "mousemove", str(x + 160), str(y + 130)])
        if subject.name == "pellora" and self.faces:
            wait_until(lambda: any(self.face(window) == "live" for window in windows),
                       what="a live page under the pointer")
        self.desktop.run(["xdotool", "click", "1", "mousemove", *map(str, EMPTY_PLACE)])
        wait_until(lambda: self.active_window_name() == subject.window_title,
                   what=f"the focus in a {subject.name} window")

    def idle_cpu(self, process, seconds):
        """CPU seconds per minute that the whole tree uses over the next seconds."""
        before = cpu_ticks(process_tree(process.pid))
        time.sleep(seconds)
        after = cpu_ticks(process_tree(process.pid))
        return (after - before) / os.sysconf("SC_CLK_TCK") * 60 / seconds

    def used(self, subject, touch, count=USED_COUNT, rest=USED_REST_S):
        """Notes side by side; with touch each is entered, clicked and typed into in turn, as someone
        going through their notes. Then nobody touches them for rest seconds, the focus in another
        program; gives the memory then."""
        process, _ = subject.start(count, "grid")
        try:
            windows = wait_until(lambda: self.windows(subject, process, count), timeout=60, interval=0.25,
                                 what=f"{count} {subject.name} windows")
            placed = sorted((self.desktop.geometry(window), window) for window in windows)
            with self.focus_elsewhere():
                for index, ((x, y, _, _), window) in enumerate(placed if touch else ()):
                    self.desktop.run(["xdotool", "mousemove", str(x + GRID_CLICK[0]), str(y + GRID_CLICK[1])])
                    if subject.name == "pellora" and self.faces:
                        wait_until(lambda: self.face(window) == "live", timeout=30, what="a live page under the pointer")
                    else:
                        time.sleep(0.5)
                    word = typed_word(index)
                    self.desktop.run(["xdotool", "click", "1", "type", "--delay", "0", word])
                    if subject.name == "pellora":
                        wait_until(lambda: typed_line(process.home, word), timeout=TYPED_DEADLINE_S,
                                   what=f"{word} in notes.json")
                    self.give_focus_back()
                self.park_pointer()
                time.sleep(rest)
                _, memory = self.steady_memory(subject, process, windows)
            return memory
        finally:
            self.stop(process, self.first_card_centre("grid"))

    def no_pictures(self, subject, count, read_after):
        """A start with an empty picture cache: the time to the first card, and with read_after the
        memory that many seconds after exec, nobody touching the notes."""
        process, started = subject.start(count, pictures=False)
        try:
            result = {"start-up": self.wait_for_first_card(subject, process) - started}
            if read_after:
                windows = wait_until(lambda: self.windows(subject, process, count), timeout=read_after,
                                     interval=0.25, what=f"{count} {subject.name} windows")
                with self.focus_elsewhere():
                    time.sleep(max(0.0, started + read_after - time.perf_counter()))
                    result.update(self.memory(process_tree(process.pid)))
                    if subject.name == "pellora" and self.faces:
                        result["live"] = sum(self.face(window) != "picture" for window in windows)
            return result
        finally:
            self.stop(process)

    def scaled(self, subject, scale, count, rest):
        """The memory of count notes at rest at a scale, nobody touching them."""
        process, _ = subject.start(count, scale=scale)
        try:
            _, memory, _ = self.settle(subject, process, count, rest)
            return memory
        finally:
            self.stop(process, self.first_card_centre("cascade", scale))

    def cold_entry(self, subject, index):
        """A fresh start on pictures, then the pointer into one note: no web engine runs yet."""
        process, _ = subject.start(IN_USE_COUNT, "grid")
        try:
            windows = wait_until(lambda: self.windows(subject, process, IN_USE_COUNT), timeout=60,
                                 interval=0.25, what=f"{IN_USE_COUNT} {subject.name} windows")
            (x, y, width, _), window = sorted((self.desktop.geometry(window), window) for window in windows)[
                index % IN_USE_COUNT]
            with self.focus_elsewhere():
                self.wait_for_pictures(windows, 60, "before a cold entry")
                return self.enter(x, y, width)
        finally:
            self.park_pointer()
            self.stop(process, self.first_card_centre("grid"))

    def in_use(self, subject, entries):
        """Pointer entries into resting notes, with a click and a typed word in every fifth; gives
        the milliseconds to each toolbar and caret and the words notes.json lost."""
        result = {"toolbar": [], "caret": [], "typed": 0, "dropped": [], "misplaced": []}
        process, _ = subject.start(IN_USE_COUNT, "grid", {"PELLORA_PICTURE_DELAY_MS": str(IN_USE_PICTURE_DELAY_MS)})
        try:
            windows = wait_until(lambda: self.windows(subject, process, IN_USE_COUNT), timeout=60,
                                 interval=0.25, what=f"{IN_USE_COUNT} {subject.name} windows")
            placed = sorted((self.desktop.geometry(window), window) for window in windows)
            with self.focus_elsewhere():
                self.wait_for_pictures(windows, 60, "before the first entry")
                # Once nobody has used a note for a while the web engine ends: the first entry after
                # that starts it again.
                if self.faces:
                    self.wait_for_engine_end(process)
                    (x, y, width, _), window = placed[0]
                    result["cold"] = self.enter(x, y, width)
                    print(f"  {subject.name:8} in use, no web engine running: toolbar {result['cold']:5.0f} ms",
                          file=sys.stderr)
                    self.park_pointer()
                for entry in range(entries):
                    (x, y, width, _), window = placed[entry % len(placed)]
                    self.wait_for_pictures([window], 30, f"entry {entry}")
                    shown = self.enter(x, y, width)
                    result["toolbar"].append(shown)
                    # The toolbar may show before the page is back: a person reads it, then acts.
                    if self.faces:
                        wait_until(lambda: self.face(window) == "live", timeout=30, what=f"entry {entry} live")
                    line = f"  {subject.name:8} in use {entry:2}: toolbar {shown:5.0f} ms"
                    if entry % CLICK_EVERY == 0 and not math.isinf(shown):
                        word = typed_word(entry)
                        caret = self.click_and_type(x + GRID_CLICK[0], y + GRID_CLICK[1], word)
                        result["caret"].append(caret)
                        result["typed"] += 1
                        line += f", caret {caret:4.0f} ms, {word!r} "
                        try:
                            landed = wait_until(lambda: typed_line(process.home, word), timeout=TYPED_DEADLINE_S,
                                                what=f"{word} in notes.json")
                            # Nothing changed at the click point yet the word went in: it went
                            # where the caret was before, not where the click put it.
                            if landed == GRID_CLICK_LINE and not math.isinf(caret):
                                line += "kept"
                            else:
                                result["misplaced"].append(word)
                                line += f"kept in line {landed}, not where clicked"
                        except Timeout:
                            result["dropped"].append(word)
                            line += "NOT in notes.json"
                        self.give_focus_back()
                    self.park_pointer()
                    print(line, file=sys.stderr)
        finally:
            self.stop(process, self.first_card_centre("grid"))
        return result

    def pointer_state(self):
        """Where the pointer is and whether its first button is down, as the X server has it now."""
        _, x, y, mask = self.root_window.get_device_position(self.pointer)
        return x, y, bool(mask & Gdk.ModifierType.BUTTON1_MASK)

    def xdotool_until(self, argv, condition):
        """Runs xdotool and gives the moment the X server's pointer first meets condition: the
        program under test sees the events then, however long xdotool takes to start and end."""
        tool = subprocess.Popen(["xdotool", *argv], env={**os.environ, **self.desktop.env})
        try:
            moment = wait_until(lambda: condition(*self.pointer_state()) and time.perf_counter(),
                                timeout=IN_USE_TIMEOUT_S, interval=0.001, what=f"xdotool {' '.join(argv)}")
        finally:
            tool.wait(20)
        return moment

    def poll_change(self, area, before, pixels, started):
        """Milliseconds from started until the area visibly differs from before, polled every ~3 ms;
        inf when it does not within the time allowed."""
        deadline = started + IN_USE_TIMEOUT_S
        while time.perf_counter() < deadline:
            if visibly_different(before, self.area(*area), pixels):
                return (time.perf_counter() - started) * 1000
            time.sleep(0.003)
        return math.inf

    def enter(self, x, y, width):
        """Moves the pointer from the empty place into the card's text; gives the milliseconds from
        the pointer's arrival until its toolbar strip visibly differs from the resting card's."""
        strip = (x + CARD_CORNER, y + CARD_TOP_EDGE, width - 2 * CARD_CORNER, TOOLBAR_HEIGHT - CARD_TOP_EDGE)
        resting = self.area(*strip)
        target = (x + GRID_CLICK[0], y + GRID_CLICK[1])
        started = self.xdotool_until(["mousemove", *map(str, target)],
                                     lambda px, py, pressed: (px, py) == target)
        return self.poll_change(strip, resting, VISIBLE_PIXELS, started)

    def click_and_type(self, x, y, word):
        """Clicks at the pointer once the card has stopped changing around it, then types word;
        gives the milliseconds from the button's press until the pixels around the click point
        change (a caret is placed on the press). The word follows the caret, or the time allowed for
        it: typed at once, it may carry the caret on to a wrapped line before the caret was seen."""
        box = (x - CARET_BOX[0], y - CARET_BOX[1], 2 * CARET_BOX[0] + 1, 2 * CARET_BOX[1] + 1)
        previous = self.area(*box)
        for _ in range(50):  # the live page's first frames, for at most ~1 s
            time.sleep(0.02)
            current = self.area(*box)
            if current == previous:
                break
            previous = current
        pressed = self.xdotool_until(["mousedown", "1"], lambda px, py, down: down)
        self.desktop.run(["xdotool", "mouseup", "1"])
        caret = self.poll_change(box, previous, CARET_PIXELS, pressed)
        self.desktop.run(["xdotool", "type", "--delay", "0", word])
        return caret

    def give_focus_back(self):
        """Clicks the other program's window so the typed-in note can rest again."""
        self.desktop.run(["xdotool", "search", "--onlyvisible", "--limit", "1", "--name", "^elsewhere$",
                          "windowactivate", "--sync"])
        wait_until(lambda: self.active_window_name() == "elsewhere", what="the focus back in another window")

    def close(self):
        self.desktop.close()


def embedded_page_dir(build_dir):
    """page/dist, or the prebuilt page the build was told to embed instead."""
    cache = build_dir / "CMakeCache.txt"
    for line in cache.read_text().splitlines() if cache.exists() else []:
        if line.startswith("PELLORA_PAGE_DIST:") and line.split("=", 1)[1]:
            return pathlib.Path(line.split("=", 1)[1])
    return REPO / "page" / "dist"


PARTS = ("start-up", "memory", "in-use", "idle", "used", "no-pictures", "scale-2")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=REPO / "build")
    parser.add_argument("--page-dir", type=pathlib.Path,
                        help="the built note page, whose size the floor's static page takes "
                             "(default: the one the build embeds)")
    parser.add_argument("--runs", type=int, default=5, help="runs for start-up and memory")
    parser.add_argument("--rest-seconds", type=float, default=60,
                        help="how long nobody touches the notes before memory is read")
    parser.add_argument("--entries", type=int, default=50, help="pointer entries in use")
    parser.add_argument("--cold-entries", type=int, default=COLD_ENTRIES,
                        help="fresh starts, each entering one note before any web engine runs")
    parser.add_argument("--used-rest-seconds", type=float, default=USED_REST_S,
                        help="how long used notes are left alone before memory is read")
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--only", action="append", choices=(*PARTS, "start-up-memory"),
                        help="run only these measurements (may be repeated)")
    args = parser.parse_args()
    parts = set(PARTS)
    if args.only:
        parts = {part for choice in args.only
                 for part in (("start-up", "memory") if choice == "start-up-memory" else (choice,))}
    build_dir = args.build_dir.resolve()
    page_dir = (args.page_dir or embedded_page_dir(build_dir)).resolve()

    bench = Bench()
    pellora = PelloraSubject(bench, build_dir)
    subjects = [pellora, FloorSubject(bench, build_dir, page_dir)]
    samples = {subject.name: {} for subject in subjects}
    counts = NOTE_COUNTS if "memory" in parts else (1,) if "start-up" in parts else ()
    try:
        needed = [("cascade", count) for count in counts]
        needed += [("cascade", IDLE_COUNT)] if "idle" in parts else []
        needed += [("grid", IN_USE_COUNT)] if parts & {"in-use", "used"} else []
        for layout, count in needed:
            bench.prepare_pictures(pellora, layout, count)
        if "scale-2" in parts:
            bench.prepare_pictures(pellora, "cascade", SCALE_COUNT, scale=2)
        if counts or "no-pictures" in parts:
            for subject in subjects:
                bench.learn_card_colour(subject)
        rest = args.rest_seconds if "memory" in parts else 0
        for count in counts:
            for _ in range(args.runs):
                for subject in subjects:
                    result = bench.measure(subject, count, rest)
                    record = samples[subject.name]
                    line = f"  {subject.name:8} {notes_named(count):>8}: start-up {result['start-up'] * 1000:6.0f} ms"
                    if "memory" in parts:
                        record.setdefault(f"pss-{count}", []).append(result["pss"] / 1024)
                        record.setdefault(f"private-{count}", []).append(result["private"] / 1024)
                        record.setdefault(f"pixmaps-{count}", []).append(result["pixmaps"] / 1024)
                        line += (f", PSS {result['pss'] / 1024:6.1f} MB (pixmaps {result['pixmaps'] / 1024:.1f}), "
                                 f"private dirty {result['private'] / 1024:6.1f} MB")
                    if "live" in result:
                        record.setdefault(f"live-{count}", []).append(result["live"])
                        line += f", {result['live']} live"
                    if count == 1 and "start-up" in parts:
                        record.setdefault("start-up", []).append(result["start-up"] * 1000)
                    print(line, file=sys.stderr)
        if "in-use" in parts:
            samples["pellora"]["in-use"] = bench.in_use(pellora, args.entries)
            cold = samples["pellora"]["in-use"]["cold-starts"] = []
            for entry in range(args.cold_entries):
                cold.append(bench.cold_entry(pellora, entry))
                print(f"  pellora  fresh start, entry {entry:2}: toolbar {cold[-1]:5.0f} ms", file=sys.stderr)
        for _ in range(args.runs if "no-pictures" in parts else 0):
            for subject in subjects:
                first = bench.no_pictures(subject, 1, 0)
                many = bench.no_pictures(subject, NO_PICTURES_COUNT, NO_PICTURES_READ_S)
                record = samples[subject.name]
                record.setdefault("start-up-no-pictures", []).append(first["start-up"] * 1000)
                for key in ("pss", "private", "pixmaps"):
                    record.setdefault(f"no-pictures-{key}", []).append(many[key] / 1024)
                record.setdefault("no-pictures-live", []).append(many.get("live", 0))
                print(f"  {subject.name:8} no pictures: start-up {first['start-up'] * 1000:6.0f} ms; "
                      f"{NO_PICTURES_COUNT} notes {NO_PICTURES_READ_S} s after exec: PSS {many['pss'] / 1024:6.1f} MB "
                      f"(pixmaps {many['pixmaps'] / 1024:.1f}), {many.get('live', 0)} live", file=sys.stderr)
        for _ in range(args.runs if "scale-2" in parts else 0):
            for subject in subjects:
                memory = bench.scaled(subject, 2, SCALE_COUNT, args.rest_seconds)
                for key in ("pss", "private", "pixmaps"):
                    samples[subject.name].setdefault(f"scale-2-{key}", []).append(memory[key] / 1024)
                print(f"  {subject.name:8} GDK_SCALE=2, {SCALE_COUNT} notes: PSS {memory['pss'] / 1024:6.1f} MB "
                      f"(pixmaps {memory['pixmaps'] / 1024:.1f}), private dirty {memory['private'] / 1024:6.1f} MB",
                      file=sys.stderr)
        for _ in range(args.runs if "used" in parts else 0):
            for subject in subjects:
                for touch in (False, True):
                    memory = bench.used(subject, touch, rest=args.used_rest_seconds)
                    kind = "used" if touch else "untouched"
                    for key in ("pss", "private", "pixmaps"):
                        samples[subject.name].setdefault(f"{kind}-{key}", []).append(memory[key] / 1024)
                    print(f"  {subject.name:8} {USED_COUNT} notes {kind}, {args.used_rest_seconds:g} s later: "
                          f"PSS {memory['pss'] / 1024:6.1f} MB (pixmaps {memory['pixmaps'] / 1024:.1f}), "
                          f"private dirty {memory['private'] / 1024:6.1f} MB, {memory.get('live', 0)} live",
                          file=sys.stderr)
        for _ in range(args.idle_runs if "idle" in parts else 0):
            for subject in subjects:
                result = bench.measure(subject, IDLE_COUNT, idle_seconds=args.idle_seconds)
                for key in ("idle", "idle-resting", "idle-unfocused"):
                    samples[subject.name].setdefault(key, []).append(result[key])
                print(f"  {subject.name:8} idle: {result['idle']:.2f} CPU-s/min with a note focused, "
                      f"{result['idle-resting']:.2f} with the focus elsewhere as the notes rest, "
                      f"{result['idle-unfocused']:.2f} once settled", file=sys.stderr)
    finally:
        bench.close()

    print_table(samples, args, parts, bench)


def verdict(met):
    return "met" if met else "MISSED"


def print_table(samples, args, parts, bench):
    pellora, floor = samples["pellora"], samples["floor"]
    runs = []
    if parts & {"start-up", "memory"}:
        runs.append(f"medians of {args.runs} runs"
                    + (f", memory after {args.rest_seconds:g} s at rest" if "memory" in parts else ""))
    if "in-use" in parts:
        runs.append(f"in use: {args.entries} entries")
    if "idle" in parts:
        runs.append(f"idle: medians of {args.idle_runs} runs of {args.idle_seconds:g} s")
    print("; ".join(runs))
    print(f"{'metric':46} {'pellora':>9} {'floor':>9} {'ratio':>7}  goal")

    def compared(title, key, ratio_goal=None, own_goal=None):
        if key not in pellora:
            return
        ours, base = statistics.median(pellora[key]), statistics.median(floor[key])
        ratio = ours / base if base else float("inf")
        goal = ""
        if ratio_goal is not None:
            goal = f"ratio <= {ratio_goal:.2f} {verdict(ratio <= ratio_goal)}"
        elif own_goal is not None:
            goal = f"pellora <= {own_goal} {verdict(ours <= own_goal)}"
        print(f"{title:46} {ours:9.2f} {base:9.2f} {ratio:7.2f}  {goal}")

    def alone(title, shown, goal=""):
        print(f"{title:46} {shown:>9} {'-':>9} {'-':>7}  {goal}")

    compared("start-up to first card, warm pictures (ms)", "start-up", GOALS["start-up"])
    for count in NOTE_COUNTS:
        compared(f"PSS, {notes_named(count)} at rest (MB)", f"pss-{count}", GOALS.get(f"memory-{count}"))
    for count in NOTE_COUNTS:
        compared(f"  of it pixmaps, {notes_named(count)} (MB)", f"pixmaps-{count}")
    for count in NOTE_COUNTS:
        compared(f"private dirty, {notes_named(count)} at rest (MB)", f"private-{count}", GOALS.get(f"memory-{count}"))
    compared("start-up to first card, no pictures (ms)", "start-up-no-pictures", GOALS["start-up-no-pictures"])
    compared(f"PSS, {NO_PICTURES_COUNT} notes, no pictures, at {NO_PICTURES_READ_S} s (MB)", "no-pictures-pss")
    compared("  of it the X server's pixmaps (MB)", "no-pictures-pixmaps")
    compared("private dirty, the same (MB)", "no-pictures-private")
    for key in ("pss", "private"):
        if f"no-pictures-{key}" in pellora and f"{key}-50" in pellora:
            at_rest = statistics.median(pellora[f"{key}-50"])
            ours = statistics.median(pellora[f"no-pictures-{key}"])
            alone(f"  {key} against the same notes at rest ({at_rest:.1f} MB)", f"{ours / at_rest:.2f}",
                  f"at their resting memory {verdict(ours <= at_rest * 1.05)}")
    if "no-pictures-live" in pellora:
        alone(f"  notes still live at {NO_PICTURES_READ_S} s", f"{max(pellora['no-pictures-live'])}")
    for kind in ("untouched", "used"):
        compared(f"PSS, {USED_COUNT} notes {kind}, {args.used_rest_seconds:g} s at rest (MB)", f"{kind}-pss")
        compared("  of it the X server's pixmaps (MB)", f"{kind}-pixmaps")
        compared(f"private dirty, {USED_COUNT} notes {kind} (MB)", f"{kind}-private")
    for key in ("pss", "private"):
        if f"used-{key}" in pellora:
            ratio = statistics.median(pellora[f"used-{key}"]) / statistics.median(pellora[f"untouched-{key}"])
            alone(f"{key}, used against untouched", f"{ratio:.2f}",
                  f"ratio <= {GOALS['used']} {verdict(ratio <= GOALS['used'])}")
    compared(f"PSS, {SCALE_COUNT} notes at rest, GDK_SCALE=2 (MB)", "scale-2-pss", GOALS["scale-2"])
    compared("  of it the X server's pixmaps (MB)", "scale-2-pixmaps")
    compared(f"private dirty, {SCALE_COUNT} notes at rest, GDK_SCALE=2 (MB)", "scale-2-private")
    in_use = pellora.get("in-use")
    if in_use:
        for title, key, goal in (("pointer in to toolbar shown", "toolbar", GOALS["toolbar"]),
                                 ("click to caret shown", "caret", GOALS["caret"])):
            times = in_use[key]
            if not times:
                alone(f"in use, {title} (ms)", "none")
                continue
            alone(f"in use, {title}, p50 (ms)", f"{percentile(times, 0.5):.0f}")
            p95 = percentile(times, 0.95)
            alone(f"in use, {title}, p95 (ms)", f"{p95:.0f}", f"pellora <= {goal} {verdict(p95 <= goal)}")
        if "cold" in in_use:
            alone("in use, first entry, web engine ended (ms)", f"{in_use['cold']:.0f}",
                  f"pellora <= {GOALS['toolbar']} {verdict(in_use['cold'] <= GOALS['toolbar'])}")
        if in_use.get("cold-starts"):
            times = in_use["cold-starts"]
            alone("in use, fresh start, entry to toolbar, p50 (ms)", f"{percentile(times, 0.5):.0f}")
            p95 = percentile(times, 0.95)
            alone("in use, fresh start, entry to toolbar, p95 (ms)", f"{p95:.0f}",
                  f"pellora <= {GOALS['toolbar']} {verdict(p95 <= GOALS['toolbar'])}")
        alone("in use, typing dropped", f"{len(in_use['dropped'])} of {in_use['typed']}",
              f"none {verdict(not in_use['dropped'])}")
        late = sum(math.isinf(shown) for shown in in_use["toolbar"])
        if late:
            print(f"note: {late} of {len(in_use['toolbar'])} entries showed no toolbar within {IN_USE_TIMEOUT_S} s")
        if in_use["misplaced"]:
            print(f"note: {len(in_use['misplaced'])} typed words went in, but not where the click was")
    compared(f"idle, {IDLE_COUNT} notes, one focused (CPU-s/min)", "idle")
    compared(f"idle, {IDLE_COUNT} notes, focus elsewhere, resting", "idle-resting")
    compared(f"idle, {IDLE_COUNT} notes, focus elsewhere, settled", "idle-unfocused",
             own_goal=GOALS["idle-unfocused"])

    sizes = []
    for (layout, count, scale), (total, pngs) in sorted(bench.cache_sizes.items()):
        where = notes_named(count) + (" side by side" if layout == "grid" else "") + (f" at scale {scale}" if scale != 1 else "")
        sizes.append(f"{where} {total / 1024:.0f} KB in {pngs} files ({total / 1024 / max(count, 1):.1f} KB a note)")
    if sizes:
        print("picture cache on disk: " + "; ".join(sizes))
    elif bench.faces is False:
        print("picture cache on disk: none, this build shows live pages only")
    live = {key: value for key, value in pellora.items() if key.startswith("live-") and max(value)}
    if live and "memory" in parts:
        print("note: some notes were still live when memory was read: "
              + ", ".join(f"{max(value)} of {notes_named(int(key[5:]))}" for key, value in live.items()))
    if bench.disturbed and "memory" in parts:
        print("note: other WebKit processes ran on the machine meanwhile; they share library pages, which "
              "lowers PSS by chance: compare private dirty memory")


if __name__ == "__main__":
    main()
