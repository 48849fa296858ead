"""Reminders as the user meets them: the note comes forward and the desktop shows a notification."""

from desktop import note, wait_until
from helpers import now_ms


def wait_for_notification(desktop, body, timeout):
    expected = ("Pellora", "Pellora", body)
    return wait_until(lambda: expected in desktop.notifications(), timeout,
                      what=f"the notification {expected} (shown: {desktop.notifications()})")


def test_a_reminder_that_fell_due_while_closed_is_delivered_during_start_up(launch_pellora, desktop):
    desktop.clear_notifications()
    due_at = now_ms() - 60_000
    pellora = launch_pellora([note("open", x=100, y=100),
                              note("due", x=500, y=300, hidden=True, content="\n  Buy milk  \nand bread",
                                   reminderAt=due_at)])

    # The first periodic check comes 15 s after start-up; this one is start-up's own.
    wait_for_notification(desktop, "Reminder: Buy milk", timeout=12)

    windows = pellora.wait_for_windows(2)
    assert (500, 300) in [desktop.geometry(window)[:2] for window in windows]
    stored = {stored["id"]: stored for stored in pellora.notes()}
    assert stored["due"]["reminderFiredAt"] >= due_at
    assert stored["due"]["hidden"] is False
    assert stored["open"]["reminderFiredAt"] is None
    assert len(desktop.notifications()) == 1


def test_a_reminder_that_falls_due_while_running_is_delivered_within_twenty_seconds(launch_pellora, desktop):
    desktop.clear_notifications()
    due_at = now_ms() + 3_000
    pellora = launch_pellora([note("soon", content="Call the bank", reminderAt=due_at)])
    pellora.wait_for_windows(1)

    wait_for_notification(desktop, "Reminder: Call the bank", timeout=20)

    (stored,) = pellora.notes()
    assert stored["reminderFiredAt"] >= due_at
    assert len(desktop.notifications()) == 1
