"""The command line: `pellora` and its options reach the running program over the session bus and
end with status 0 once it has acted, or 1 with the reason when it could not; --version, --help and
mistakes are answered at once."""

import os
import pathlib
import signal
import subprocess

import pytest

from conftest import EXECUTABLE, LOCK, USER
from desktop import note, wait_until, write_notes
from helpers import activate, stacked_above, type_into, wait_for_live_page


def pellora_command(pellora, *options):
    """Runs `pellora <options>` beside the running program, as the launcher would; gives the process."""
    return subprocess.run([str(EXECUTABLE), *options], env=pellora.env, capture_output=True, text=True, timeout=30)


def open_ids(pellora):
    return sorted(stored["id"] for stored in pellora.notes() if not stored["hidden"] and not stored["completed"])


@pytest.mark.parametrize("option, expected_open, expected_windows", [
    ("--new-note", None, 3),
    ("--show-all", ["aaaa", "bbbb", "cccc"], 3),
    ("--hide-all", [], 0),
], ids=["new note", "show all", "hide all"])
def test_an_option_acts_on_the_running_program_before_it_returns(launch_pellora, option, expected_open,
                                                                expected_windows):
    pellora = launch_pellora([note("aaaa", x=100, y=100), note("bbbb", x=500, y=100, hidden=True),
                              note("cccc", x=700, y=300), note("done", completed=True, hidden=True)])
    pellora.wait_for_windows(2)

    command = pellora_command(pellora, option)

    assert command.returncode == 0, command.stderr
    # Written before the command returned: it ended once the program had acted.
    if expected_open is None:
        assert len(open_ids(pellora)) == 3 and len(pellora.notes()) == 5
    else:
        assert open_ids(pellora) == expected_open
    wait_until(lambda: len(pellora.windows()) == expected_windows, 20, what=f"{expected_windows} windows")


@pytest.mark.parametrize("option", ["--new-note", "--show-all", "--hide-all"])
def test_an_option_the_program_cannot_carry_out_says_why_and_leaves_nothing_behind(launch_pellora, scene, option):
    write_notes(scene.data, [note("aaaa", x=100, y=100), note("bbbb", x=500, y=100, hidden=True)])
    scene.give_to_user()
    pellora = launch_pellora(user=USER, data_home=scene.data_home)
    pellora.wait_for_windows(1)
    # The program's user can no longer make the file that replaces notes.json.
    scene.data.chmod(0o500)

    command = pellora_command(pellora, option)

    assert command.returncode == 1, command.stderr
    assert command.stderr.startswith("pellora: ") and command.stderr.count("\n") == 1, command.stderr
    assert len(pellora.windows()) == 1

    # Writable again, the next change writes what memory holds: the failed one is not in it.
    scene.data.chmod(0o700)
    command = pellora_command(pellora, "--new-note")
    assert command.returncode == 0, command.stderr
    stored = pellora.notes()
    assert [stored_note["id"] for stored_note in stored[:2]] == ["aaaa", "bbbb"] and len(stored) == 3
    assert [stored_note["hidden"] for stored_note in stored] == [False, True, False]
    pellora.wait_for_windows(2)


def test_an_option_that_started_the_program_and_cannot_be_carried_out_ends_it(launch_pellora, scene):
    # The notes can be read but not replaced: start-up, with a note open, needs no write.
    write_notes(scene.data, [note("aaaa", x=100, y=100)])
    (scene.data / LOCK).write_text("")
    scene.give_to_user()
    scene.notes.chmod(0o444)
    os.chown(scene.data, os.geteuid(), os.getegid())
    scene.data.chmod(0o555)

    pellora = launch_pellora(user=USER, data_home=scene.data_home, argv=[str(EXECUTABLE), "--new-note"])

    assert pellora.wait_for_exit() == 1
    assert any(line.startswith("pellora: ") for line in pellora.stderr().splitlines()), pellora.stderr()
    assert [stored_note["id"] for stored_note in pellora.notes()] == ["aaaa"]


def test_a_plain_launch_brings_the_notes_forward_or_shows_them_when_none_is_open(launch_pellora, desktop,
                                                                                 other_window):
    pellora = launch_pellora([note("aaaa", x=100, y=100), note("bbbb", x=500, y=100, hidden=True)])
    (window,) = pellora.wait_for_windows(1)
    # Another program's window over the note, which rests at the bottom.
    other = other_window("Other")
    activate(desktop, other)
    wait_until(lambda: stacked_above(desktop, other, window), what="the other window above the note")

    assert pellora_command(pellora).returncode == 0

    wait_until(lambda: stacked_above(desktop, window, other), what="the note in front of the other window")
    assert open_ids(pellora) == ["aaaa"]
    assert len(pellora.windows()) == 1

    assert pellora_command(pellora, "--hide-all").returncode == 0
    wait_until(lambda: not pellora.windows(), 20, what="every note hidden")

    assert pellora_command(pellora).returncode == 0
    assert open_ids(pellora) == ["aaaa", "bbbb"]
    pellora.wait_for_windows(2)


def test_quit_ends_the_program_with_the_typed_text_saved(launch_pellora, desktop):
    pellora = launch_pellora([note("typed", x=200, y=150)])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    # Well within the pause after which the page saves on its own.
    type_into(desktop, window, "lastword")
    command = pellora_command(pellora, "--quit")

    assert command.returncode == 0, command.stderr
    # Answered once the pages have saved: the text is in the file when the command returns.
    assert pellora.notes()[0]["content"] == "lastword"
    assert pellora.wait_for_exit() == 0


def talks_on_the_bus(process):
    """Whether the process has its bus connection's worker thread, so its calls are on their way."""
    tasks = pathlib.Path(f"/proc/{process.pid}/task")
    try:
        return any((task / "comm").read_text().strip() == "gdbus" for task in tasks.iterdir())
    except OSError:
        return False


def test_a_launch_against_a_first_instance_that_never_answers_gives_up_or_ends_on_a_signal(launch_pellora):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)
    pellora.process.send_signal(signal.SIGSTOP)
    try:
        waiting = subprocess.Popen([str(EXECUTABLE), "--new-note"], env=pellora.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        interrupted = subprocess.Popen([str(EXECUTABLE), "--new-note"], env=pellora.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: talks_on_the_bus(interrupted), what="the second launch on the bus")
        interrupted.send_signal(signal.SIGINT)
        assert interrupted.wait(5) == -signal.SIGINT

        out, err = waiting.communicate(timeout=30)
        assert waiting.returncode == 1
        assert err == "pellora: the running Pellora did not answer within 10 seconds\n"
    finally:
        pellora.process.send_signal(signal.SIGCONT)
    assert pellora.process.poll() is None


def test_an_option_starts_the_program_when_it_does_not_run(launch_pellora):
    pellora = launch_pellora([note("aaaa", x=100, y=100, hidden=True)], argv=[str(EXECUTABLE), "--new-note"])

    # Start-up shows the hidden note as it always does, then the option adds a new one.
    pellora.wait_for_windows(2)
    assert len(pellora.notes()) == 2
    assert pellora.process.poll() is None


def test_all_notes_starts_the_program_with_its_list_open(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", x=100, y=100)], argv=[str(EXECUTABLE), "--all-notes"])

    wait_until(lambda: desktop.windows_of(pellora.pid, "所有便签"), 20, what="the notes list")
    pellora.wait_for_windows(1)
    assert pellora.process.poll() is None


def test_quit_without_a_running_program_starts_nothing(launch_pellora):
    pellora = launch_pellora(argv=[str(EXECUTABLE), "--quit"])

    assert pellora.wait_for_exit() == 0
    assert not pellora.notes_file.exists()


@pytest.mark.parametrize("option, status, out, err", [
    ("--version", 0, "Pellora 0.2.0\n", ""),
    ("--help", 0, "--new-note", ""),
    ("--bogus", 2, "", "Unknown option --bogus"),
    ("notes.txt", 2, "", "Unexpected argument notes.txt"),
], ids=["version", "help", "unknown option", "argument"])
def test_answers_without_a_display(option, status, out, err, tmp_path):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(tmp_path), "LANG": "C.UTF-8"}

    command = subprocess.run([str(EXECUTABLE), option], env=env, capture_output=True, text=True, timeout=30)

    assert command.returncode == status
    assert out in command.stdout
    assert err in command.stderr
    if status == 2:
        # The usage follows the mistake, on standard error only.
        assert "--hide-all" in command.stderr and command.stdout == ""
    else:
        assert command.stderr == ""
    assert not (tmp_path / ".local").exists()
