"""Starting the program as a person would: what appears on screen, what is written, how it ends."""

import pathlib
import signal
import tempfile

import pytest

from conftest import running_instances, start_pellora
from desktop import APP_ID, Desktop, note, wait_until, write_notes
from helpers import DELAY, Replacements, face, now_ms, park_pointer, wait_for_face

ALL_DESKTOPS = str(0xFFFFFFFF)


def test_first_start_opens_one_note_at_its_place_and_writes_it(launch_pellora, desktop):
    pellora = launch_pellora()

    (window,) = pellora.wait_for_windows(1)

    assert desktop.geometry(window) == (160, 140, 320, 260)
    # Openbox applies these after mapping; they say "on every workspace" and "not in the taskbar".
    wait_until(lambda: desktop.xprop(window, "_NET_WM_DESKTOP") == ALL_DESKTOPS, what="on all desktops")
    wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in (desktop.xprop(window, "_NET_WM_STATE") or ""),
               what="absent from the taskbar")
    (stored,) = wait_until(pellora.notes_file.exists) and pellora.notes()
    assert (stored["x"], stored["y"], stored["width"], stored["height"]) == (160.0, 140.0, 320.0, 260.0)
    assert (stored["color"], stored["content"], stored["hidden"], stored["completed"]) == ("yellow", "", False, False)
    assert len(stored["id"]) == 32
    assert pellora.process.poll() is None


def test_restart_opens_exactly_the_open_notes_where_they_were(launch_pellora, desktop):
    notes = [
        note("aaaa", x=100, y=120),
        note("bbbb", x=500, y=300, hidden=True),
        note("cccc", x=700, y=420),
        note("dddd", x=300, y=500, completed=True, hidden=True),
    ]
    pellora = launch_pellora(notes)

    windows = pellora.wait_for_windows(2)

    assert sorted(desktop.geometry(window)[:2] for window in windows) == [(100, 120), (700, 420)]
    # Nothing needed writing: the file is the one the test wrote.
    assert pellora.notes() == notes


@pytest.mark.parametrize("due, writes_allowed", [(False, 0), (True, 1)], ids=["nothing due", "a reminder due"])
def test_a_start_writes_the_notes_only_for_the_reminders_due(launch_pellora, desktop, elsewhere, due, writes_allowed):
    notes = [note(f"note{number}", x=60 + 150 * number, y=80 + 60 * number, content=f"note {number}")
             for number in range(7)]
    if due:
        notes[3]["reminderAt"] = now_ms() - 60_000
    data_home = pathlib.Path(tempfile.mkdtemp(prefix="data-", dir=desktop.root))
    write_notes(data_home / APP_ID, notes)
    replacements = Replacements(data_home / APP_ID / "notes.json")
    try:
        pellora = launch_pellora(data_home=data_home, env=DELAY)
        windows = pellora.wait_for_windows(len(notes))
        elsewhere.after_start()
        # Every page has settled before its note rests, reporting its window's place on the way.
        wait_for_face(desktop, windows, "picture", what="with the focus and the pointer elsewhere ")
        assert replacements.count() == writes_allowed
    finally:
        replacements.close()
    assert [entry["updatedAt"] for entry in pellora.notes() if entry["id"] != "note3"] == [1700000000000] * 6


def test_all_hidden_shows_the_first_note_again(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", x=400, y=200, hidden=True), note("bbbb", x=600, y=300, hidden=True)])

    (window,) = pellora.wait_for_windows(1)

    assert desktop.geometry(window)[:2] == (400, 200)
    first, second = pellora.notes()
    assert (first["hidden"], second["hidden"]) == (False, True)
    assert first["updatedAt"] > 1700000000000


def managed(desktop):
    """The windows the window manager has taken in and mapped."""
    listed = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST"]).split("#", 1)[-1]
    return {int(word.strip(","), 16) for word in listed.split()}


def test_four_hundred_open_notes_all_open_and_rest_without_a_crash():
    # So many windows keep the main loop busy long enough for the first rests to fall due before the
    # last windows are mapped and their pages made. On a desktop of its own: the window manager is
    # still busy with four hundred windows long after the program has ended.
    count = 400
    desktop = Desktop()
    pellora = None
    try:
        # Outside every note: a pointer inside one would keep it live.
        park_pointer(desktop)
        before = managed(desktop)
        pellora = start_pellora(desktop, [note(f"many{index:03}", x=20 + index % 20 * 50, y=20 + index // 20 * 30,
                                               width=240.0, height=180.0, content=f"Note {index}")
                                          for index in range(count)])

        def alive():
            assert pellora.process.poll() is None, f"ended with {pellora.process.returncode}: {pellora.stderr()[-2000:]}"
            return True

        # Those the window manager took in since the start: searching 400 windows' trees by pid is slower.
        windows = wait_until(lambda: alive() and (lambda found: found if len(found) == count else None)(
            managed(desktop) - before), timeout=180, interval=1, what=lambda: f"{count} windows mapped "
                             f"(now {len(managed(desktop) - before)})")
        # A start without pictures and nobody at the notes makes every picture: each note has been
        # through its rest, and the program is still there.
        wait_until(lambda: alive() and all(face(desktop, window) == "picture" for window in windows), timeout=480,
                   interval=1, what=lambda: "every note resting as its picture (now "
                                            f"{sum(face(desktop, window) == 'picture' for window in windows)})")
        assert alive()
    finally:
        if pellora:
            pellora.close()
        desktop.close()


def test_undecodable_file_is_kept_and_a_new_note_opens(launch_pellora):
    pellora = launch_pellora(notes="{ this is not a notes document")

    pellora.wait_for_windows(1)

    assert len(pellora.notes()) == 1
    kept = [path for path in pellora.data_dir.iterdir()
            if path != pellora.notes_file and path.read_text() == "{ this is not a notes document"]
    assert len(kept) == 1
    assert kept[0].name in pellora.stderr()


def test_second_launch_hands_over_and_exits_zero(launch_pellora):
    pellora = launch_pellora()
    pellora.wait_for_windows(1)

    second = pellora.launch_again()

    assert second.wait(20) == 0
    assert running_instances() == [pellora.pid]
    assert len(pellora.windows()) == 1
    assert len(pellora.notes()) == 1


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_termination_signal_ends_the_program_with_status_zero(launch_pellora, sig):
    pellora = launch_pellora()
    pellora.wait_for_windows(1)

    assert pellora.stop(sig) == 0
    assert len(pellora.notes()) == 1


def test_data_directory_that_cannot_be_made_stops_start_up(launch_pellora, desktop):
    # Writable by nobody but root, and the program does not run as root.
    locked = desktop.root / "locked-data-home"
    locked.mkdir(exist_ok=True)
    locked.chmod(0o555)

    pellora = launch_pellora(user="nobody", data_home=locked)

    assert pellora.wait_for_exit() != 0
    assert "Permission denied" in pellora.stderr()
    assert not (locked / "app.pellora.notes").exists()
    assert desktop.windows_of(pellora.pid) == []
