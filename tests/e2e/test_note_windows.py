"""Note windows on a real desktop: levels that follow pinning and focus, every workspace, the
raise after a workspace switch, typing and dragging that reach notes.json, the minimum size."""

from desktop import note, wait_until
from helpers import ALL_DESKTOPS, activate, drag, stacked_above, type_into, wait_for_live_page

ABOVE = "_NET_WM_STATE_ABOVE"
BELOW = "_NET_WM_STATE_BELOW"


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

    type_into(desktop, window, "written by hand")

    wait_until(lambda: pellora.notes()[0]["content"] == "written by hand", timeout=10,
               what="the typed text in notes.json")


def test_a_note_dragged_by_its_toolbar_is_stored_at_its_new_place(launch_pellora, desktop):
    pellora = launch_pellora([note("dragged", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    # The drag handle, at the left end of the 38 px toolbar.
    drag(desktop, window, (20, 19), (200, 120), lambda geometry: geometry[0] >= 390 and geometry[1] >= 260)

    def stored_where_it_is():
        stored = pellora.notes()[0]
        return (stored["x"], stored["y"]) == tuple(float(v) for v in desktop.geometry(window)[:2])

    wait_until(stored_where_it_is, timeout=3, what="the place of the window in notes.json")


def test_a_note_stored_smaller_than_the_minimum_opens_at_the_minimum(launch_pellora, desktop):
    pellora = launch_pellora([note("small", x=240, y=160, width=100.0, height=50.0)])

    (window,) = pellora.wait_for_windows(1)

    wait_until(lambda: desktop.geometry(window) == (240, 160, 240, 180),
               what=f"a 240 by 180 window (now {desktop.geometry(window)})")
