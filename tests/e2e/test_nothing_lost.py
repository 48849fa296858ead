"""Text typed a moment ago survives every way the program or a note can end: a quit from the
tray, the signals a desktop sends, a close from the window manager, and a crash of the web process
behind the note pages."""

import os
import signal

import pytest

from desktop import note, wait_until
from helpers import DELAY, click_into, face, park_pointer, type_into, wait_for_face, wait_for_live_page, web_processes
from tray_item import TrayItem


def quit_from_tray(desktop, pellora, window):
    TrayItem(desktop, pellora.pid).click("Quit")


def signal_ending(sig):
    return lambda desktop, pellora, window: pellora.process.send_signal(sig)


def close_from_window_manager(desktop, pellora, window):
    desktop.run(["xdotool", "key", "alt+F4"])


@pytest.mark.parametrize("end", [
    quit_from_tray,
    signal_ending(signal.SIGTERM),
    signal_ending(signal.SIGINT),
    signal_ending(signal.SIGHUP),
], ids=["tray Quit", "SIGTERM", "SIGINT", "SIGHUP"])
@pytest.mark.parametrize("resting_first", [False, True], ids=["live", "coming back"])
def test_the_program_ends_only_after_the_pages_have_saved(launch_pellora, desktop, elsewhere, end, resting_first):
    pellora = launch_pellora([note("typed", x=200, y=150, content="w")], env=DELAY)
    (window,) = pellora.wait_for_windows(1)
    TrayItem(desktop, pellora.pid).wait_until_registered()
    elsewhere.after_start()
    wait_for_face(desktop, [window], "picture")
    if not resting_first:
        click_into(desktop, window)
        wait_for_face(desktop, [window], "live")

    # Keys 20 ms apart, the end at once: every key the X server delivered is saved.
    type_into(desktop, window, "xyz")
    end(desktop, pellora, window)

    assert pellora.wait_for_exit() == 0
    assert pellora.notes()[0]["content"] == "wxyz"


def test_a_close_from_the_window_manager_hides_the_note_with_its_text(launch_pellora, desktop):
    pellora = launch_pellora([note("closed", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    tray = TrayItem(desktop, pellora.pid).wait_until_registered()

    type_into(desktop, window, "lastword")
    close_from_window_manager(desktop, pellora, window)

    wait_until(lambda: not pellora.windows(), what="the closed note's window hidden")
    stored = pellora.notes()[0]
    assert (stored["content"], stored["hidden"]) == ("lastword", True)
    assert pellora.process.poll() is None

    tray.click("Show All Notes")
    (shown,) = pellora.wait_for_windows(1)
    assert desktop.geometry(shown)[:2] == (200, 150)
    stored = pellora.notes()[0]
    assert (stored["content"], stored["hidden"]) == ("lastword", False)
    # The page kept its text: more typing goes on from it.
    type_into(desktop, shown, " again")
    wait_until(lambda: pellora.notes()[0]["content"] == "lastword again", what="typing after Show All saved")


def crash_web_process(pellora):
    """Kills the one web process of the pages and gives its pid."""
    (process,) = wait_until(lambda: (lambda found: found if len(found) == 1 else None)(web_processes(pellora.pid)),
                            what="one web process for every note")
    os.kill(process, signal.SIGKILL)
    return process


def crash_and_wait_for_reload(pellora):
    """Crashes the web process; waits for a new one within two seconds, then for every reloaded page."""
    crashed = crash_web_process(pellora)
    wait_until(lambda: web_processes(pellora.pid) not in ([], [crashed]), timeout=2,
               what="a new web process within two seconds")
    wait_until(lambda: "every note is reloaded from the store" in pellora.stderr(), what="the reload")
    wait_for_live_page(pellora)


def test_the_notes_reload_from_the_store_when_their_web_process_ends(launch_pellora, desktop):
    pellora = launch_pellora([note("first", x=100, y=100, content="kept"),
                              note("second", x=600, y=100, content="also kept")])
    windows = pellora.wait_for_windows(2)
    wait_for_live_page(pellora)
    first_window = min(windows, key=lambda window: desktop.geometry(window)[0])

    crash_and_wait_for_reload(pellora)
    assert pellora.stderr().count("web process of the notes crashed") == 1
    assert len(web_processes(pellora.pid)) == 1, "the reloaded notes share one web process again"

    # The reloaded page holds the stored text and works: typing goes on from it.
    type_into(desktop, first_window, " more")
    wait_until(lambda: pellora.notes()[0]["content"] == "kept more", what="typing into the reloaded note saved")
    assert pellora.notes()[1]["content"] == "also kept"


def test_what_is_typed_while_the_notes_reload_reaches_the_reloaded_page(launch_pellora, desktop):
    # Live throughout, as a note being typed into is: the crash, not a rest, is what this is about.
    pellora = launch_pellora([note("only", x=200, y=150, content="kept")],
                             env={"PELLORA_PICTURE_DELAY_MS": "3600000"})
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    # Typed once the program knows the page has ended (keys that reach a view before its process is
    # known to be gone go with it): held, and handed to the page loaded in its place.
    crash_web_process(pellora)
    wait_until(lambda: "every note is reloaded from the store" in pellora.stderr(), what="the reload")
    type_into(desktop, window, " typed")
    wait_until(lambda: pellora.notes()[0]["content"] == "kept typed", what="what was typed meanwhile saved")
    assert pellora.stderr().count("every note is reloaded from the store") == 1


# Crashes count together for twenty seconds here instead of a minute; the notes stay live meanwhile.
CRASH_WINDOW = {"PELLORA_CRASH_WINDOW_MS": "20000", "PELLORA_PICTURE_DELAY_MS": "3600000"}


def test_a_note_whose_web_process_keeps_crashing_says_so_and_loads_again_when_used_after_a_quiet_while(
        launch_pellora, desktop):
    pellora = launch_pellora([note("only", x=200, y=150, content="kept")], env=CRASH_WINDOW)
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    tray = TrayItem(desktop, pellora.pid).wait_until_registered()

    crash_and_wait_for_reload(pellora)
    crash_and_wait_for_reload(pellora)
    crash_web_process(pellora)
    wait_until(lambda: "3 times within a minute" in pellora.stderr(), what="the report that reloading paused")
    assert pellora.stderr().count("every note is reloaded from the store") == 2
    assert web_processes(pellora) == []
    assert pellora.process.poll() is None, "the program goes on, with its tray and shortcut"

    # The note says in place that its page cannot load, and takes nothing typed as saved.
    wait_for_face(desktop, [window], "unavailable")
    type_into(desktop, window, " lost")
    assert face(desktop, window) == "unavailable"
    assert web_processes(pellora) == []
    assert pellora.notes()[0]["content"] == "kept"

    # Put away and brought back, it says so again rather than showing an empty window.
    tray.click("Hide All Notes")
    wait_until(lambda: not pellora.windows(), what="the note hidden")
    tray.click("Show All Notes")
    (window,) = pellora.wait_for_windows(1)
    wait_for_face(desktop, [window], "unavailable", what="after Show All ")

    # Once no crash has come for the window's length, the next use loads the page from the store.
    def used_and_live():
        if face(desktop, window) == "live":
            return True
        park_pointer(desktop)
        x, y, width, height = desktop.geometry(window)
        desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])
        return False
    wait_until(used_and_live, timeout=40, interval=0.5, what="the note live again when used after a quiet while")
    type_into(desktop, window, " more")
    wait_until(lambda: pellora.notes()[0]["content"] == "kept more", what="typing into the note loaded again saved")
    assert pellora.stderr().count("every note is reloaded from the store") == 2


@pytest.mark.parametrize("after_the_query", ["EndSession", "SIGTERM"])
def test_the_end_of_the_session_waits_for_the_pages_to_save(launch_pellora, desktop, bus_service, after_the_query):
    session = bus_service("session_manager.py")
    pellora = launch_pellora([note("typed", x=200, y=150)], env={"DBUS_SESSION_BUS_ADDRESS": session.address})
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    assert any(line.startswith("RegisterClient app.pellora.notes ") for line in session.printed())

    type_into(desktop, window, "lastword")
    if after_the_query == "EndSession":
        # The session manager asks, waits for the answer and the inhibitor, then ends the session.
        session.send("end")
        wait_until(lambda: any(line.startswith("EndSession ") for line in session.printed()),
                   what=f"the session ended (session manager: {session.printed()})")
    else:
        # A session manager that sends SIGTERM as soon as every client has answered.
        session.send("end")
        wait_until(lambda: any(line.startswith("EndSessionResponse ") for line in session.printed()),
                   what="the program answered the query")
        pellora.process.send_signal(signal.SIGTERM)

    assert pellora.wait_for_exit() == 0
    assert pellora.notes()[0]["content"] == "lastword"
    assert "Inhibit 1 Saving notes" in session.printed()
