"""Ctrl+Shift+N from anywhere on the desktop, and what happens when another program holds it."""

import time

import pytest
from Xlib import X, XK, display

from desktop import note, wait_until
from tray_item import TrayItem

LOCK_VARIANTS = (0, X.Mod2Mask, X.LockMask, X.Mod2Mask | X.LockMask)
LOCK_MASKS = {"Num_Lock": X.Mod2Mask, "Caps_Lock": X.LockMask}


def lock_is_on(desktop, lock):
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        return bool(connection.screen().root.query_pointer().mask & LOCK_MASKS[lock])
    finally:
        connection.close()


@pytest.fixture
def combination_held_elsewhere(desktop):
    """Another client holding Control+Shift+N on the root window, with every lock variant."""
    other = display.Display(desktop.env["DISPLAY"])
    root = other.screen().root
    keycode = other.keysym_to_keycode(XK.string_to_keysym("N"))
    for locks in LOCK_VARIANTS:
        root.grab_key(keycode, X.ControlMask | X.ShiftMask | locks, False, X.GrabModeAsync, X.GrabModeAsync)
    other.sync()
    yield
    other.close()


@pytest.fixture
def key_repeat_on(desktop):
    """The server's key auto-repeat switched on (as `xset r on` does), restored afterwards."""
    connection = display.Display(desktop.env["DISPLAY"])
    was_on = connection.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOn
    connection.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOn)
    connection.sync()
    yield
    if not was_on:
        connection.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        connection.sync()
    connection.close()


def test_each_press_makes_a_note_with_its_window(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    for _ in range(3):
        desktop.run(["xdotool", "key", "ctrl+shift+n"])

    pellora.wait_for_windows(4)
    assert len(pellora.notes()) == 4


def test_a_held_combination_makes_one_note(launch_pellora, desktop, key_repeat_on):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    desktop.run(["xdotool", "keydown", "ctrl+shift+n"])
    try:
        wait_until(lambda: len(pellora.notes()) >= 2, what="the note of the press")
        time.sleep(2)  # the hold itself, long past the repeat delay
    finally:
        desktop.run(["xdotool", "keyup", "ctrl+shift+n"])

    # Key events are handled in order, so once the next press has made its note, every event of the
    # hold has been handled too.
    desktop.run(["xdotool", "key", "ctrl+shift+n"])
    notes = wait_until(lambda: (lambda found: found if len(found) >= 3 else None)(pellora.notes()),
                       what="the note of the next press")
    assert len(notes) == 3
    pellora.wait_for_windows(3)


@pytest.mark.parametrize("lock", ["Num_Lock", "Caps_Lock"])
def test_the_shortcut_works_with_a_lock_key_on(launch_pellora, desktop, lock):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    desktop.run(["xdotool", "key", lock])
    try:
        assert lock_is_on(desktop, lock)
        desktop.run(["xdotool", "key", "ctrl+shift+n"])
        pellora.wait_for_windows(2)
    finally:
        desktop.run(["xdotool", "key", lock])
    assert not lock_is_on(desktop, lock)
    assert len(pellora.notes()) == 2


def test_a_combination_held_by_another_program_is_reported_and_the_tray_still_makes_notes(
        launch_pellora, desktop, combination_held_elsewhere):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    line = "global shortcut unavailable: Control+Shift+N is already grabbed by another application\n"
    wait_until(lambda: line in pellora.stderr(), what=lambda: f"the line {line!r} (stderr: {pellora.stderr()!r})")

    TrayItem(desktop, pellora.pid).wait_until_registered().click("New Note")
    pellora.wait_for_windows(2)
    assert len(pellora.notes()) == 2
    assert pellora.process.poll() is None


WAYLAND = {"XDG_SESSION_TYPE": "wayland"}


def portal_lines(pellora):
    return [line for line in pellora.stderr().splitlines() if "desktop portal" in line]


def test_under_wayland_the_portal_binds_the_shortcut_and_a_press_makes_one_note(launch_pellora, bus_service):
    portal = bus_service("global_shortcuts_portal.py")
    pellora = launch_pellora([note("aaaa")], env={**WAYLAND, "DBUS_SESSION_BUS_ADDRESS": portal.address})
    pellora.wait_for_windows(1)
    wait_until(lambda: [line for line in portal.printed() if line.startswith("BindShortcuts ")], what="the binding")
    (binding,) = [line for line in portal.printed() if line.startswith("BindShortcuts ")]
    assert binding.split()[2:] == ["new-note", "'New", "Note'", "CTRL+SHIFT+n"]

    # Signals of the wrong form, which anyone on the bus may send, are not read; a desktop that
    # repeats the activation while the keys are held: still one press.
    for step in ("malformed", "press", "press", "release", "malformed", "press", "release"):
        portal.send(step)
    notes = wait_until(lambda: (lambda found: found if len(found) >= 3 else None)(pellora.notes()),
                       what=lambda: f"the notes of two presses ({portal.printed()}, {pellora.stderr()}, {portal.process.poll()})")
    assert len(notes) == 3
    pellora.wait_for_windows(3)
    assert portal_lines(pellora) == []


@pytest.mark.parametrize("portal", ["refuse", "garble", "stringly", "absent"])
def test_without_the_portal_the_grab_works_while_a_note_has_the_focus(launch_pellora, desktop, bus_service, portal):
    env = dict(WAYLAND)
    if portal != "absent":
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_service("global_shortcuts_portal.py", portal).address
    pellora = launch_pellora([note("aaaa")], env=env)
    pellora.wait_for_windows(1)

    (line,) = wait_until(lambda: portal_lines(pellora), what="the line about the portal")
    assert line.startswith("global shortcut: the desktop portal did not bind Control+Shift+N (")
    assert line.endswith("); it works only while a note has the focus. Bind \"pellora --new-note\" in the "
                         "desktop's keyboard settings to make a note from anywhere.")
    desktop.run(["xdotool", "key", "ctrl+shift+n"])
    pellora.wait_for_windows(2)
    assert len(portal_lines(pellora)) == 1
