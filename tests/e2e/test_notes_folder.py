"""The notes folder: `pellora --notes-folder DIR` moves notes.json into a folder of the person's
choosing (a synced one), and the program keeps it there from then on; the lock, the history and the
backups stay in the data directory. The notes list shows where the notes are."""

import json
import subprocess

from conftest import EXECUTABLE, LOCK
from desktop import note, wait_until
from helpers import SPOKEN, nodes, type_into, wait_for_live_page, window_tree

LIST = "所有便签"


def pellora_command(pellora, *options, cwd=None):
    return subprocess.run([str(EXECUTABLE), *options], env=pellora.env, capture_output=True, text=True, timeout=30,
                          cwd=cwd)


def stored_in(folder):
    return json.loads((folder / "notes.json").read_text())["notes"]


def test_the_option_moves_the_notes_and_the_program_keeps_them_there(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", x=100, y=100, content="first")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    synced = pellora.root / "Sync" / "notes"
    synced.mkdir(parents=True)

    # A folder named from where the launch runs.
    command = pellora_command(pellora, "--notes-folder", "Sync/notes", cwd=pellora.root)

    assert command.returncode == 0, command.stderr
    assert [stored["id"] for stored in stored_in(synced)] == ["aaaa"]
    assert not pellora.notes_file.exists()
    assert json.loads((pellora.data_dir / "settings.json").read_text()) == {"notesFolder": str(synced)}
    assert (pellora.data_dir / LOCK).exists()

    # What is typed now goes to the new place.
    type_into(desktop, window, " moved")
    wait_until(lambda: stored_in(synced)[0]["content"] == "first moved", what="the typed text in the new folder")
    assert not pellora.notes_file.exists()

    # The next start reads it there, and writes there.
    assert pellora.stop() == 0
    again = launch_pellora(data_home=pellora.env["XDG_DATA_HOME"])
    again.wait_for_windows(1)
    assert pellora_command(again, "--new-note").returncode == 0
    assert [stored["content"] for stored in stored_in(synced)] == ["first moved", ""]
    again.wait_for_windows(2)
    assert not again.notes_file.exists()


def test_a_folder_that_cannot_take_the_notes_is_refused_and_nothing_moves(launch_pellora):
    pellora = launch_pellora([note("aaaa", x=100, y=100, content="stays")])
    pellora.wait_for_windows(1)
    before = pellora.notes_file.read_bytes()
    not_a_folder = pellora.root / "a-file"
    not_a_folder.write_text("")

    command = pellora_command(pellora, "--notes-folder", str(not_a_folder))

    assert command.returncode == 1
    assert command.stderr == f"pellora: 没有移动便签：{not_a_folder} 不是文件夹\n"
    assert pellora.notes_file.read_bytes() == before
    assert not (pellora.data_dir / "settings.json").exists()
    # Still in use where it was.
    assert pellora_command(pellora, "--new-note").returncode == 0
    assert len(pellora.notes()) == 2


def test_a_recorded_folder_that_is_missing_stops_the_start_rather_than_start_empty(launch_pellora):
    pellora = launch_pellora([note("aaaa")])
    pellora.wait_for_windows(1)
    unplugged = pellora.root / "usb"
    unplugged.mkdir()
    assert pellora_command(pellora, "--notes-folder", str(unplugged)).returncode == 0
    assert pellora.stop() == 0
    unplugged.rename(pellora.root / "elsewhere")

    again = launch_pellora(data_home=pellora.env["XDG_DATA_HOME"])

    assert again.wait_for_exit() == 1
    assert f"the notes folder {unplugged} is missing" in again.stderr()
    assert not unplugged.exists() and not again.notes_file.exists()


def test_the_notes_list_shows_the_folder(launch_pellora, desktop, accessibility_bus):
    pellora = launch_pellora([note("aaaa")], env={**SPOKEN, "AT_SPI_BUS_ADDRESS": accessibility_bus})
    pellora.wait_for_windows(1)
    assert pellora_command(pellora, "--all-notes").returncode == 0

    def shown_folder():
        window = window_tree(desktop, accessibility_bus, pellora.pid, LIST)
        labels = [node for node in nodes(window or {"children": []}) if node["name"] == "便签文件夹"]
        return labels[0].get("text") if labels else None

    wait_until(lambda: shown_folder() == str(pellora.data_dir), what="the data directory in the list")
    synced = pellora.root / "synced"
    synced.mkdir()
    assert pellora_command(pellora, "--notes-folder", str(synced)).returncode == 0
    # The open list follows the move.
    wait_until(lambda: shown_folder() == str(synced), what="the new folder in the list")
    assert {node["name"] for node in nodes(window_tree(desktop, accessibility_bus, pellora.pid, LIST))
            if node["role"] == "push button"} >= {"便签文件夹…"}
