"""The window behaviours under each common desktop's window manager, with a real notification server
(dunst) and, under xfwm4, a real tray host (xfce4-panel). One program start per window manager serves
every check of that window manager; the checks run in this file's order.

Each check records whether its behaviour holds; a behaviour a window manager does not give is listed
in KNOWN_LIMITS with what the window manager does, and its check must fail there (a strict xfail).
The matrix is written to <build>/desktop-matrix.md, from which the README's table is copied:

    PELLORA_BUILD_DIR=build /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e/test_desktop_matrix.py
"""

import contextlib
import subprocess
import time

import pytest

from conftest import BUILD_DIR, EXECUTABLE, start_pellora
from desktop import note, wait_until
from helpers import ALL_DESKTOPS, OtherWindows, activate, drag, stacked_above, stored_place_of
from tray_item import TrayItem
from window_managers import WINDOW_MANAGERS, WindowManagerDesktop

BEHAVIOURS = {
    "place": "opens at its stored place",
    "levels": "pinned above another program's window, unpinned below it, raised while in use",
    "workspaces": "on every workspace, pinned notes on top after a switch",
    "show-hide": "show all and hide all",
    "drag": "dragged by its toolbar, the new place stored",
    "resize": "resized from an edge, the new size stored",
    "reminder": "a reminder shown by dunst",
    "tray": "the tray item registers with xfce4-panel's status tray",
}

# The matrix's columns: the desktop each window manager stands for.
DESKTOPS = {
    "openbox": "openbox",
    "xfwm4": "Xfce (xfwm4)",
    "kwin_x11": "KDE Plasma on X11 (KWin)",
    "mutter-x11": "GNOME on X11 (Mutter)",
    "mutter-wayland": "GNOME on Wayland (Mutter, Xwayland)",
}

# (window manager, behaviour): what the window manager does instead.
KNOWN_LIMITS = {}

# What each check gave, by window manager and behaviour: "holds", "known limit" or "fails".
RESULTS = {}
MATRIX_FILE = BUILD_DIR / "desktop-matrix.md"

WIDTH, HEIGHT = 320, 260
NOTES = [note("plain", x=100, y=120), note("pinned", x=480, y=120, pinned=True), note("dragged", x=860, y=120),
         note("resized", x=100, y=440),
         note("due", x=860, y=440, hidden=True, content="Buy milk", reminderAt=int(time.time() * 1000) - 60_000)]


class Session:
    """One window manager's desktop with the program running on it; windows by note id."""

    def __init__(self, desktop, pellora):
        self.desktop = desktop
        self.pellora = pellora
        windows = pellora.wait_for_windows(len(NOTES))
        stored = {(int(entry["x"]), int(entry["y"])): entry["id"] for entry in NOTES}
        self.windows = {stored.get(desktop.geometry(window)[:2], window): window for window in windows}

    def command(self, option):
        """Runs `pellora option` beside the running program, as a launcher or a key binding does."""
        result = subprocess.run([str(EXECUTABLE), option], env=self.pellora.env, capture_output=True, text=True,
                                timeout=20)
        assert result.returncode == 0, result.stderr


@pytest.fixture(scope="module", params=WINDOW_MANAGERS)
def session(request):
    desktop = WindowManagerDesktop(request.param)
    pellora = None
    try:
        pellora = start_pellora(desktop, NOTES)
        yield Session(desktop, pellora)
    finally:
        if pellora:
            pellora.close()
        desktop.close()
        write_matrix()


# On the session's desktop rather than conftest's.
@pytest.fixture
def other_window(session):
    """other_window(title, floating=False) opens a window of another program and gives its X id."""
    windows = OtherWindows(session.desktop)
    yield windows.open
    windows.close()


@contextlib.contextmanager
def behaviour(session, name):
    """Records whether the behaviour holds under the session's window manager; a known limit must fail."""
    window_manager = session.desktop.window_manager
    limit = KNOWN_LIMITS.get((window_manager, name))
    try:
        yield
    except Exception:
        RESULTS[window_manager, name] = "known limit" if limit else "fails"
        if limit:
            pytest.xfail(f"{window_manager}: {limit}")
        raise
    RESULTS[window_manager, name] = "holds"
    assert not limit, f"{name} holds under {window_manager}, listed as a known limit: {limit}"


def write_matrix():
    header = "| behaviour | " + " | ".join(DESKTOPS[wm] for wm in WINDOW_MANAGERS) + " |"
    lines = [header, "|---" * (len(WINDOW_MANAGERS) + 1) + "|"]
    for name, text in BEHAVIOURS.items():
        lines.append(f"| {text} | " + " | ".join(RESULTS.get((wm, name), "—") for wm in WINDOW_MANAGERS) + " |")
    lines += ["", *(f"- {wm}, {BEHAVIOURS[name]}: {limit}" for (wm, name), limit in KNOWN_LIMITS.items())]
    MATRIX_FILE.write_text("\n".join(lines) + "\n")


def test_notes_open_at_their_stored_places(session):
    with behaviour(session, "place"):
        for note_id in ("plain", "pinned", "dragged", "resized"):
            window = session.windows[note_id]
            (stored,) = [entry for entry in NOTES if entry["id"] == note_id]
            assert session.desktop.geometry(window) == (stored["x"], stored["y"], WIDTH, HEIGHT), note_id


def test_a_pinned_note_stays_above_another_program_and_an_unpinned_one_rests_below_until_used(session, other_window):
    desktop, plain, pinned = session.desktop, session.windows["plain"], session.windows["pinned"]
    with behaviour(session, "levels"):
        other = other_window("Other")
        activate(desktop, other)
        wait_until(lambda: stacked_above(desktop, other, plain), what="the unpinned note below the other window")
        wait_until(lambda: stacked_above(desktop, pinned, other), what="the pinned note above the other window")

        activate(desktop, plain)
        wait_until(lambda: stacked_above(desktop, plain, other), what="the note in use above the other window")
        assert stacked_above(desktop, pinned, other)


def test_notes_are_on_every_workspace_and_pinned_ones_come_to_the_front_after_a_switch(session, other_window):
    desktop, pinned = session.desktop, session.windows["pinned"]
    with behaviour(session, "workspaces"):
        for window in session.windows.values():
            wait_until(lambda: desktop.xprop(window, "_NET_WM_DESKTOP") == ALL_DESKTOPS, what="on every workspace")
        # Another program's window that floats on every workspace, activated last, so it starts on top.
        other = other_window("Floating", floating=True)
        try:
            for workspace in (1, 0):
                # Activated again while it is not on top: a raise of the notes after the last switch,
                # still on its way when it was activated, may come after it on a busy machine.
                def other_on_top():
                    if stacked_above(desktop, other, pinned):
                        return True
                    activate(desktop, other)
                    return False

                wait_until(other_on_top, interval=0.5, what="the floating window above the note")

                desktop.run(["xdotool", "set_desktop", str(workspace)])

                wait_until(lambda: desktop.current_workspace() == workspace, what=f"workspace {workspace} is current")
                wait_until(lambda: stacked_above(desktop, pinned, other),
                           what=f"the pinned note on top after switching to workspace {workspace}")
                assert sorted(session.pellora.windows()) == sorted(session.windows.values())
        finally:
            desktop.run(["xdotool", "set_desktop", "0"], check=False)


def test_hide_all_and_show_all(session):
    with behaviour(session, "show-hide"):
        session.command("--hide-all")
        wait_until(lambda: not session.pellora.windows(), what="every note window hidden")

        session.command("--show-all")

        windows = session.pellora.wait_for_windows(len(NOTES))
        assert sorted(windows) == sorted(session.windows.values())
        assert session.desktop.geometry(session.windows["plain"]) == (100, 120, WIDTH, HEIGHT)


def test_a_note_dragged_by_its_toolbar_is_stored_at_its_new_place(session):
    desktop, window = session.desktop, session.windows["dragged"]
    with behaviour(session, "drag"):
        drag(desktop, window, (20, 19), (-120, 80), lambda geometry: geometry[0] <= 750 and geometry[1] >= 190)

        x, y, width, height = desktop.geometry(window)
        assert (width, height) == (WIDTH, HEIGHT)
        wait_until(lambda: stored_place_of(session.pellora, "dragged") == (x, y, width, height),
                   what=f"the new place in notes.json (now {stored_place_of(session.pellora, 'dragged')})")


def test_a_note_resized_from_its_corner_is_stored_at_its_new_size(session):
    desktop, window = session.desktop, session.windows["resized"]
    with behaviour(session, "resize"):
        drag(desktop, window, (WIDTH - 2, HEIGHT - 2), (80, 60),
             lambda geometry: geometry == (100, 440, WIDTH + 80, HEIGHT + 60))

        wait_until(lambda: stored_place_of(session.pellora, "resized") == (100, 440, WIDTH + 80, HEIGHT + 60),
                   what=f"the new size in notes.json (now {stored_place_of(session.pellora, 'resized')})")


def test_a_due_reminder_is_shown_by_dunst(session):
    with behaviour(session, "reminder"):
        expected = ("Pellora", "Pellora", "Reminder: Buy milk")
        wait_until(lambda: expected in session.desktop.notifications(),
                   what=f"the reminder in dunst's history (now {session.desktop.notifications()})")
        assert session.desktop.notifications().count(expected) == 1


def test_the_tray_item_registers_with_the_panel(session):
    if not session.desktop.tray_host:
        pytest.skip("only the Xfce desktop runs a tray host")
    with behaviour(session, "tray"):
        tray = TrayItem(session.desktop, session.pellora.pid).wait_until_registered()
        assert tray.properties()["Title"] == "Pellora"
