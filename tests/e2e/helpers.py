"""What several test files do with the running program: wait for its pages, move focus and the
pointer, type, drag, read a note's face and its stored place, find the web processes behind the pages,
and open another program's windows for the notes to compete with. Fixtures built on these live in
conftest.py."""

import contextlib
import json
import os
import pathlib
import signal
import subprocess
import sys
import time

from desktop import HERE, Timeout, note, process_tree, wait_until

# _NET_WM_DESKTOP of a window on every workspace.
ALL_DESKTOPS = str(0xFFFFFFFF)

# The X property on each note window that tells which face it shows: "live", "picture", or "card"
# (the card the window draws itself while its first page loads, when it has no picture).
FACE = "_PELLORA_NOTE_FACE"

# Where the pointer waits: no note of the tests and no other program's window reach it.
EMPTY_PLACE = (1270, 790)

# Toolbar layout from the page's style, measured from the window's top right corner: a 1 px card
# border and 7 px toolbar padding, then from the right five 26 px buttons 2 px apart (new, pin,
# reminder, hide, complete), 2 px, the colour group with 4 px to its right and 17 px swatches 6 px
# apart. Everything is centred in the 38 px toolbar row.
TOOLBAR_HEIGHT = 38
TOOLBAR_MIDDLE = 20
BUTTON, BUTTON_GAP, SWATCH, SWATCH_GAP = 26, 2, 17, 6
TOOLBAR_END = 1 + 7

# The program with its accessibility bridge, which the tests without an accessibility bus turn off.
SPOKEN = {"NO_AT_BRIDGE": "0"}

# A picture delay short enough for the tests to wait for notes to rest.
DELAY = {"PELLORA_PICTURE_DELAY_MS": "500"}



def now_ms():
    return int(time.time() * 1000)


# -- the program's notes and pages ----------------------------------------------------------------

def wait_for_live_page(pellora, windows=None):
    """Waits until every note window's page has shown (and, at a start without pictures, perhaps
    rested again already)."""
    def faces():
        return [face(pellora.desktop, window) for window in (pellora.windows() if windows is None else windows)]
    wait_until(lambda: (lambda shown: shown and all(each in ("live", "picture") for each in shown))(faces()),
               timeout=15, what=lambda: f"every page shown (now {faces()})")


def stored_place_of(pellora, note_id):
    """(x, y, width, height) of the note in notes.json."""
    (stored,) = [stored for stored in pellora.notes() if stored["id"] == note_id]
    return tuple(int(stored[key]) for key in ("x", "y", "width", "height"))


def web_processes(pid):
    """The web processes among pid's descendants (their comm is cut to 15 characters)."""
    def comm(child):
        try:
            return pathlib.Path(f"/proc/{child}/comm").read_text()
        except OSError:
            return ""
    return [child for child in process_tree(pid) if comm(child).startswith("WebKitWebProces")]


def face(desktop, window):
    """The face the note window shows, or None before it shows one."""
    value = desktop.xprop(window, FACE)
    return value.strip('"') if value and value.startswith('"') else None


def wait_for_face(desktop, windows, wanted, timeout=20, what=""):
    wait_until(lambda: all(face(desktop, window) == wanted for window in windows), timeout,
               what=f"{wanted!r} on every note {what}(now {[face(desktop, window) for window in windows]})")


@contextlib.contextmanager
def window_manager_paused(desktop):
    """Openbox stopped meanwhile: the windows a program shows wait to be mapped until it goes on."""
    (manager,) = [process for process in desktop.processes if process.args[0] == "openbox"]
    os.kill(manager.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(manager.pid, signal.SIGCONT)


# -- hands on the desktop --------------------------------------------------------------------------

def activate(desktop, window):
    desktop.run(["xdotool", "windowactivate", "--sync", str(window)])


def stacked_above(desktop, upper, lower):
    """Whether upper comes after lower in the window manager's stacking order (bottom to top)."""
    out = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    order = [int(word.strip(","), 16) for word in out.split("#", 1)[-1].split()]
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def park_pointer(desktop):
    desktop.run(["xdotool", "mousemove", *map(str, EMPTY_PLACE)])


def click_into(desktop, window):
    """Clicks the middle of the editing area."""
    x, y, width, height = desktop.geometry(window)
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])


def type_into(desktop, window, text):
    """Clicks into the editing area, goes to the end of the text and types."""
    click_into(desktop, window)
    desktop.run(["xdotool", "key", "ctrl+End"])
    desktop.run(["xdotool", "type", "--delay", "20", text])


def drag(display, window, press_at, by, settled):
    """Presses at press_at (inside the window) and drags by (dx, dy) until settled(geometry) holds.
    The pointer is nudged a pixel at a time after the press until the window changes: the window
    manager takes the drag a little after the press (and the toolbar takes presses only once shown)."""
    def held():
        start = display.geometry(window)
        pointer = [start[0] + press_at[0], start[1] + press_at[1]]
        origin = tuple(pointer)
        display.run(["xdotool", "mousemove", *map(str, pointer), "mousedown", "1"])

        def nudged_window_follows():
            pointer[0] += 1 if by[0] >= 0 else -1
            pointer[1] += 1 if by[1] >= 0 else -1
            display.run(["xdotool", "mousemove", *map(str, pointer)])
            return display.geometry(window) != start

        try:
            wait_until(nudged_window_follows, timeout=2, interval=0.1)
            return origin
        except Timeout:
            display.run(["xdotool", "mouseup", "1"])
            return None

    origin = wait_until(held, timeout=20, what="the window follows the held pointer")
    try:
        # Several steps, as a hand moves.
        for step in range(1, 5):
            display.run(["xdotool", "mousemove", str(origin[0] + by[0] * step // 4),
                         str(origin[1] + by[1] * step // 4)])
        end = (origin[0] + by[0], origin[1] + by[1])
        trembles = [0]

        def settles():
            # xfwm4 applies at most one motion a frame and drops the last of a quick series: the
            # pointer comes back to its end a pixel at a time, as a hand at rest trembles.
            if settled(display.geometry(window)):
                return True
            trembles[0] ^= 1
            display.run(["xdotool", "mousemove", str(end[0] + trembles[0]), str(end[1] + trembles[0])])
            return False

        wait_until(settles, timeout=5, what=f"the dragged window settles (now {display.geometry(window)})")
    finally:
        display.run(["xdotool", "mouseup", "1"])


# -- another program -------------------------------------------------------------------------------

# A window of another program, so that focus and stacking have something to compete with.
OTHER_WINDOW = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
title, floating = sys.argv[1], sys.argv[2] == "floating"
window = Gtk.Window(title=title)
window.set_default_size(500, 400)
if floating:
    window.set_keep_above(True)
    window.stick()
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class OtherWindows:
    """Windows of another program on a desktop; close() ends them."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.processes = []

    def open(self, title, floating=False):
        """Opens a window titled title, on every workspace and above others when floating; gives its X id."""
        process = subprocess.Popen([sys.executable, "-c", OTHER_WINDOW, title, "floating" if floating else "normal"],
                                   env={**os.environ, **self.desktop.env, "NO_AT_BRIDGE": "1"},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        (window,) = wait_until(lambda: self.desktop.windows_of(process.pid, title), what=f"the window {title!r}")
        return window

    def close(self):
        for process in self.processes:
            process.terminate()
            process.wait(10)


# -- a program that takes the focus from the notes ----------------------------------------------

# Another program's window that takes the keyboard focus, in a corner no note of these tests covers.
ELSEWHERE = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="elsewhere")
window.set_default_size(200, 100)
window.move(900, 560)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
Gtk.main()
"""


def active_name(desktop):
    return desktop.run(["xdotool", "getactivewindow", "getwindowname"], check=False).strip()


class Elsewhere:
    """Another program's window, which takes the keyboard focus from the notes."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.process = subprocess.Popen([sys.executable, "-c", ELSEWHERE],
                                        env={**os.environ, **desktop.env, "NO_AT_BRIDGE": "1"},
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        (self.window,) = wait_until(lambda: desktop.windows_of(self.process.pid, "elsewhere"),
                                    what="the other program's window")

    def take_focus(self):
        activate(self.desktop, self.window)
        wait_until(lambda: active_name(self.desktop) == "elsewhere", what="the focus in the other program")

    def after_start(self):
        """Takes the focus back once the program has given it to one of its notes at start-up."""
        wait_until(lambda: active_name(self.desktop) == "Pellora", what="the focus the program takes at start")
        self.take_focus()

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def resting(launch_pellora, desktop, elsewhere, notes, env=DELAY):
    """Starts the program on notes with a short picture delay and waits until every note rests."""
    pellora = launch_pellora(notes, env=env)
    windows = pellora.wait_for_windows(len(notes))
    elsewhere.after_start()
    wait_for_face(desktop, windows, "picture", what="with the focus and the pointer elsewhere ")
    return pellora, windows


def launched_windows(desktop, process, count):
    return wait_until(lambda: (lambda found: found if len(found) == count else None)(
        desktop.windows_of(process.pid, "Pellora")), 20, what=f"{count} windows of the restarted program")


def restart(pellora, **env):
    """Stops the program and starts it again on the same HOME; gives the new process."""
    assert pellora.stop() == 0
    pellora.env.update(env)
    return pellora.launch_again()


def ask(desktop, bus, pid, *args):
    """Runs accessible_tree.py against the program and gives what it printed, read as JSON."""
    out = subprocess.run([sys.executable, str(HERE / "accessible_tree.py"), str(pid), *args],
                         env={**os.environ, **desktop.env, "AT_SPI_BUS_ADDRESS": bus},
                         capture_output=True, text=True, timeout=60, check=True).stdout
    return json.loads(out)


def nodes(tree):
    yield tree
    for child in tree["children"]:
        yield from nodes(child)


def window_tree(desktop, bus, pid, name):
    """The tree of the program's window named so on the accessibility bus; None while there is none,
    or while the tree changed as it was read."""
    try:
        found = [window for window in ask(desktop, bus, pid) if window["name"] == name]
    except subprocess.CalledProcessError:
        return None
    return found[0] if found else None


def table_cells(window, table, column=None):
    """The names of the named table's cells, row by row; with column, only that column's (from 0)."""
    tables = [node for node in nodes(window or {"children": []}) if node["role"] == "table" and node["name"] == table]
    if not tables:
        return []
    columns = sum(node["role"] == "table column header" for node in tables[0]["children"])
    cells = [node["name"] for node in tables[0]["children"] if node["role"] == "table cell"]
    return cells if column is None else cells[column::columns]


# -- files as the kernel sees them ----------------------------------------------------------------

class Replacements:
    """Counts the times a file is put in place in its folder (created, or renamed or exchanged onto
    its name), by inotify from the moment it is made until closed."""

    IN_CREATE, IN_MOVED_TO = 0x100, 0x80

    def __init__(self, path):
        import ctypes
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0 or self._libc.inotify_add_watch(
                self._fd, str(path.parent).encode(), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {path.parent}")
        self._name = path.name
        self._count = 0

    def count(self):
        """How many times the file has been put in place so far."""
        while True:
            try:
                events = os.read(self._fd, 65536)
            except BlockingIOError:
                return self._count
            offset = 0
            while offset < len(events):
                length = int.from_bytes(events[offset + 12:offset + 16], sys.byteorder)
                name = events[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                self._count += name == self._name
                offset += 16 + length

    def close(self):
        os.close(self._fd)
