"""Ctrl+Shift+N from anywhere on the desktop, and what happens when another program holds it."""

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


def test_each_press_makes_a_note_with_its_window(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)

    for _ in range(3):
        desktop.run(["xdotool", "key", "ctrl+shift+n"])

    pellora.wait_for_windows(4)
    assert len(pellora.notes()) == 4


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
    wait_until(lambda: line in pellora.stderr(), what=f"the line {line!r} (stderr: {pellora.stderr()!r})")

    TrayItem(desktop, pellora.pid).wait_until_registered().click("New Note")
    pellora.wait_for_windows(2)
    assert len(pellora.notes()) == 2
    assert pellora.process.poll() is None
