"""Note windows on a real desktop: levels that follow pinning and focus, every workspace, the
raise after a workspace switch, typing and dragging that reach notes.json, the minimum size."""

import os
import subprocess
import sys

import pytest

from desktop import Timeout, note, wait_until

ALL_DESKTOPS = str(0xFFFFFFFF)
ABOVE = "_NET_WM_STATE_ABOVE"
BELOW = "_NET_WM_STATE_BELOW"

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


@pytest.fixture
def other_window(desktop):
    """other_window(title, floating=False) opens a window of another program and gives its X id."""
    processes = []

    def open_window(title, floating=False):
        process = subprocess.Popen([sys.executable, "-c", OTHER_WINDOW, title, "floating" if floating else "normal"],
                                   env={**os.environ, **desktop.env, "NO_AT_BRIDGE": "1"},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(process)
        (window,) = wait_until(lambda: desktop.windows_of(process.pid, title), what=f"the window {title!r}")
        return window

    yield open_window
    for process in processes:
        process.terminate()
        process.wait(10)


def states(desktop, window):
    return desktop.xprop(window, "_NET_WM_STATE") or ""


def wait_for_states(desktop, window, present=(), absent=(), what=""):
    def matches():
        current = states(desktop, window)
        return all(state in current for state in present) and not any(state in current for state in absent)
    wait_until(matches, what=f"{what}: {present} set and {absent} unset (now {states(desktop, window)!r})")


def windows_by_note(pellora, desktop, count):
    """The note windows, keyed by the x at which each note was stored (the tests give distinct ones)."""
    windows = pellora.wait_for_windows(count)
    return {desktop.geometry(window)[0]: window for window in windows}


def wait_for_live_page(pellora):
    """Waits until the page has loaded: its first placement report moves updatedAt past the written time."""
    written = note("any")["updatedAt"]
    wait_until(lambda: all(stored["updatedAt"] > written for stored in pellora.notes()), timeout=15,
               what="the page reports its placement")


def activate(desktop, window):
    desktop.run(["xdotool", "windowactivate", "--sync", str(window)])


def stacked_above(desktop, upper, lower):
    """Whether upper comes after lower in the window manager's stacking order (bottom to top)."""
    out = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    order = [int(word.strip(","), 16) for word in out.split("#", 1)[-1].split()]
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def test_a_pinned_note_floats_from_the_start(launch_pellora, desktop):
    pellora = launch_pellora([note("pinned", x=200, y=200, pinned=True)])

    (window,) = pellora.wait_for_windows(1)

    wait_for_states(desktop, window, present=[ABOVE], absent=[BELOW], what="the pinned note")
    # The native helpers reached the real window and configured it.
    assert "note window" not in pellora.stderr()


def test_focus_moves_unpinned_notes_between_the_bottom_and_the_normal_level(launch_pellora, desktop, other_window):
    pellora = launch_pellora([note("first", x=100, y=100), note("second", x=500, y=100),
                              note("pinned", x=900, y=100, pinned=True)])
    windows = windows_by_note(pellora, desktop, 3)
    first, second, pinned = windows[100], windows[500], windows[900]

    # Another program takes focus: every unpinned note rests at the bottom; the pinned one floats.
    activate(desktop, other_window("Other"))
    for window in (first, second):
        wait_for_states(desktop, window, present=[BELOW], absent=[ABOVE], what="an unpinned note at rest")
    wait_for_states(desktop, pinned, present=[ABOVE], absent=[BELOW], what="the pinned note")

    # The note in use comes up to the normal level; the other one stays at the bottom.
    activate(desktop, first)
    wait_for_states(desktop, first, absent=[ABOVE, BELOW], what="the focused note")
    assert BELOW in states(desktop, second)


def test_notes_are_on_every_workspace_and_pinned_ones_come_to_the_front_after_a_switch(
        launch_pellora, desktop, other_window):
    pellora = launch_pellora([note("pinned", x=300, y=200, pinned=True), note("plain", x=700, y=200)])
    windows = windows_by_note(pellora, desktop, 2)
    pinned = windows[300]
    for window in windows.values():
        wait_until(lambda: desktop.xprop(window, "_NET_WM_DESKTOP") == ALL_DESKTOPS, what="on every workspace")
    wait_for_states(desktop, pinned, present=[ABOVE], what="the pinned note")

    # Another program's floating window on every workspace, activated last, so it starts on top.
    other = other_window("Floating", floating=True)
    wait_for_states(desktop, other, present=[ABOVE], what="the other floating window")
    try:
        for workspace in (1, 0):
            activate(desktop, other)
            wait_until(lambda: stacked_above(desktop, other, pinned),
                       what="the other floating window above the pinned note")

            desktop.run(["xdotool", "set_desktop", str(workspace)])

            wait_until(lambda: desktop.run(["xdotool", "get_desktop"]).strip() == str(workspace),
                       what=f"workspace {workspace} is current")
            wait_until(lambda: stacked_above(desktop, pinned, other),
                       what=f"the pinned note on top after switching to workspace {workspace}")
            assert sorted(pellora.windows()) == sorted(windows.values())
    finally:
        desktop.run(["xdotool", "set_desktop", "0"], check=False)


def test_typed_text_reaches_the_file(launch_pellora, desktop):
    pellora = launch_pellora([note("typed", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    x, y, width, height = desktop.geometry(window)

    # Into the editing area, in the middle of the card.
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])
    desktop.run(["xdotool", "type", "--delay", "30", "written by hand"])

    wait_until(lambda: pellora.notes()[0]["content"] == "written by hand", timeout=10,
               what="the typed text in notes.json")


def test_a_note_dragged_by_its_toolbar_is_stored_at_its_new_place(launch_pellora, desktop):
    pellora = launch_pellora([note("dragged", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    def place():
        return desktop.geometry(window)[:2]

    def press_until_held():
        """Presses the drag handle, at the left end of the 38 px toolbar, and nudges the pointer a
        pixel at a time until the window follows; gives the held pointer's place, or None."""
        # The toolbar fades in under the pointer and takes presses only once shown, and the window
        # manager's move grab starts a little after the press.
        start = place()
        pointer = [start[0] + 20, start[1] + 19]
        desktop.run(["xdotool", "mousemove", *map(str, pointer), "mousedown", "1"])

        def nudged_window_follows():
            pointer[0] += 1
            pointer[1] += 1
            desktop.run(["xdotool", "mousemove", *map(str, pointer)])
            return place() != start

        try:
            wait_until(nudged_window_follows, timeout=2, interval=0.1)
            return pointer
        except Timeout:
            desktop.run(["xdotool", "mouseup", "1"])
            return None

    pointer_x, pointer_y = wait_until(press_until_held, timeout=20,
                                      what="the note follows the pointer that holds its toolbar")
    try:
        held_at = place()
        for step in range(1, 11):
            desktop.run(["xdotool", "mousemove", str(pointer_x + 20 * step), str(pointer_y + 12 * step)])
        # Once held, the window follows every motion; allow for one still on its way at the grab.
        wait_until(lambda: place()[0] - held_at[0] >= 190 and place()[1] - held_at[1] >= 110,
                   timeout=3, what=f"the note moved by 200 by 120 from {held_at}")
    finally:
        desktop.run(["xdotool", "mouseup", "1"])

    def stored_where_it_is():
        stored = pellora.notes()[0]
        return (stored["x"], stored["y"]) == tuple(float(v) for v in place())

    wait_until(stored_where_it_is, timeout=3, what="the place of the window in notes.json")


def test_a_note_stored_smaller_than_the_minimum_opens_at_the_minimum(launch_pellora, desktop):
    pellora = launch_pellora([note("small", x=240, y=160, width=100.0, height=50.0)])

    (window,) = pellora.wait_for_windows(1)

    wait_until(lambda: desktop.geometry(window) == (240, 160, 240, 180),
               what=f"a 240 by 180 window (now {desktop.geometry(window)})")
