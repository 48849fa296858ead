"""Reminder notifications: their text reaches the server as written, and a server that never
answers freezes no note."""

import time

import pytest
from gi.repository import GLib

from desktop import note, wait_until
from helpers import now_ms

MOCK = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock")


@pytest.fixture
def announce_capabilities(desktop):
    """Makes the desktop's notification server announce other capabilities for one test."""
    def announce(capabilities):
        desktop.call(*MOCK, "AddMethod", GLib.Variant("(sssss)", (
            "org.freedesktop.Notifications", "GetCapabilities", "", "as", f"ret = {capabilities!r}")))

    announced = desktop.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                             "org.freedesktop.Notifications", "GetCapabilities", None, "(as)")[0]
    yield announce
    announce(list(announced))


@pytest.mark.parametrize("capabilities, body", [
    (["body", "body-markup"], "Reminder: R&amp;D &lt;b&gt;x&lt;/b&gt;"),
    (["body", "body-hyperlinks"], "Reminder: R&D <b>x</b>"),
], ids=["server-reads-markup", "server-reads-plain-text"])
def test_the_reminder_text_reaches_the_server_as_written(launch_pellora, desktop, announce_capabilities,
                                                         capabilities, body):
    announce_capabilities(capabilities)
    desktop.clear_notifications()
    launch_pellora([note("due", content="R&D <b>x</b>", reminderAt=now_ms() - 60_000)])

    expected = [("Pellora", "Pellora", body)]
    wait_until(lambda: desktop.notifications() == expected, timeout=12,
               what=f"the notification {expected} (shown: {desktop.notifications()})")


def test_a_server_that_never_answers_freezes_no_note(launch_pellora, desktop, bus_service):
    server = bus_service("silent_notification_server.py")
    # The periodic check 15 s after start-up delivers it, once the page has long loaded.
    # The note stays live, as one in use does: what is measured is the main loop, not a page coming back.
    pellora = launch_pellora([note("due", x=200, y=150, content="Take out the bin", reminderAt=now_ms() + 2_000)],
                             env={"DBUS_SESSION_BUS_ADDRESS": server.address, "PELLORA_PICTURE_DELAY_MS": "3600000"})
    (window,) = pellora.wait_for_windows(1)
    x, y, width, height = desktop.geometry(window)

    wait_until(lambda: "Notify Reminder: Take out the bin" in server.printed(), timeout=25,
               what=lambda: f"the reminder's Notify held by the server (stderr: {pellora.stderr()!r})")
    notified = time.monotonic()

    # Into the editing area, in the middle of the card, while the Notify call is still unanswered.
    desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"])
    pressed = time.monotonic()  # the first key goes down at once
    desktop.run(["xdotool", "type", "--delay", "20", "swept"])
    wait_until(lambda: "swept" in pellora.notes()[0]["content"], timeout=max(0.0, pressed + 1.0 - time.monotonic()),
               what="the typed word in notes.json within 1 s")
    assert time.monotonic() - notified < 4, "typed after the notification's deadline: the test proves nothing"

    def notification_lines():
        return [line for line in pellora.stderr().splitlines() if "notification" in line.lower()]

    wait_until(notification_lines, timeout=10, what="the failed notification reported on stderr")
    assert time.monotonic() - notified >= 4.5
    assert notification_lines() == ["notification not shown: Timeout was reached"]
