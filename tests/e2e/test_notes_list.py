"""The notes list ("所有便签") as a screen-reader user meets it over AT-SPI: every note in one list,
search as you type, a row that shows its note, restore, delete with undo, and what stays deleted."""

import json
import random
import signal
import subprocess
import sys
import time

import pytest

from conftest import EXECUTABLE
from desktop import note, wait_until
from desktop import HERE
from helpers import SPOKEN, activate, ask, nodes, now_ms, table_cells, type_into, window_tree
from tray_item import TrayItem

LIST = "所有便签"
DAY_MS = 24 * 3600 * 1000


def rows(desktop, bus, pid):
    """The first lines the list's rows show, top to bottom (its second column); None while the list
    is not on the bus."""
    window = window_tree(desktop, bus, pid, LIST)
    return None if window is None else table_cells(window, "便签", column=1)


def list_window(desktop, pellora):
    return wait_until(lambda: (desktop.windows_of(pellora.pid, LIST) or [None])[0], what="the notes list on screen")


def keys(desktop, window, *args):
    """Types into the list as a person would: the window has the keyboard."""
    activate(desktop, window)
    desktop.run(["xdotool", *args])


def open_list(pellora):
    command = subprocess.run([str(EXECUTABLE), "--all-notes"], env=pellora.env, capture_output=True, text=True,
                             timeout=30)
    assert command.returncode == 0, command.stderr


def by_id(pellora):
    return {stored["id"]: stored for stored in pellora.notes()}


@pytest.fixture
def listed(launch_pellora, desktop, accessibility_bus):
    """The program on an open, a hidden, a completed, an empty and a recently deleted note."""
    deleted_at = now_ms() - DAY_MS
    pellora = launch_pellora([
        note("open", content="Buy milk\nand bread", updatedAt=now_ms() - 1000),
        note("away", x=600, content="Call the dentist", hidden=True, updatedAt=now_ms() - 2000),
        note("done", x=400, y=300, content="Pay 房租\nbefore Friday", completed=True, hidden=True,
             updatedAt=now_ms() - 3000),
        note("empty", x=800, updatedAt=now_ms() - 4000, hidden=True),
        note("gone", content="Old plan", hidden=True, deletedAt=deleted_at, hiddenBeforeDelete=False,
             updatedAt=deleted_at),
    ], env={**SPOKEN, "AT_SPI_BUS_ADDRESS": accessibility_bus})
    pellora.wait_for_windows(1)
    return pellora


def test_every_note_is_listed_and_a_search_narrows_the_rows(listed, desktop, accessibility_bus):
    TrayItem(desktop, listed.pid).wait_until_registered().click("All Notes")
    window = list_window(desktop, listed)

    # Newest change first; an empty note by its placeholder; the deleted one among them.
    assert wait_until(lambda: rows(desktop, accessibility_bus, listed.pid)) == [
        "Buy milk", "Call the dentist", "Pay 房租", "空白便签", "Old plan"]
    frame = [frame for frame in ask(desktop, accessibility_bus, listed.pid) if frame["name"] == LIST][0]
    search = [node for node in nodes(frame) if node["name"] == "搜索便签"][0]
    assert "focused" in search["states"]
    assert {node["name"] for node in nodes(frame) if node["role"] == "radio button"} == {
        "全部", "打开", "隐藏", "已完成", "最近删除"}
    assert {"显示", "隐藏", "完成", "恢复", "删除", "永久删除"} <= {
        node["name"] for node in nodes(frame) if node["role"] == "push button"}

    # Every word, in any case, wherever in the note it stands.
    keys(desktop, window, "type", "--delay", "20", "BREAD milk")
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid) == ["Buy milk"], what="one row for the search")
    keys(desktop, window, "key", "ctrl+a", "BackSpace")
    wait_until(lambda: len(rows(desktop, accessibility_bus, listed.pid) or []) == 5, what="every row again")

    # A second request brings the same window forward.
    open_list(listed)
    assert desktop.windows_of(listed.pid, LIST) == [window]


def test_a_row_shows_its_note_and_a_completed_note_comes_back_at_its_place(listed, desktop, accessibility_bus):
    open_list(listed)
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid), what="the list's rows")

    assert ask(desktop, accessibility_bus, listed.pid, "activate", LIST, "Call the dentist") is True
    listed.wait_for_windows(2)
    assert by_id(listed)["away"]["hidden"] is False

    assert ask(desktop, accessibility_bus, listed.pid, "choose", LIST, "Pay 房租") is True
    assert ask(desktop, accessibility_bus, listed.pid, "press", LIST, "恢复") is True
    windows = listed.wait_for_windows(3)
    restored = by_id(listed)["done"]
    assert restored["completed"] is False and restored["hidden"] is False
    assert (400, 300) in [desktop.geometry(window)[:2] for window in windows]


def test_the_keyboard_alone_reaches_a_note_and_closes_the_list(listed, desktop, accessibility_bus):
    open_list(listed)
    window = list_window(desktop, listed)
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid), what="the list's rows")
    keys(desktop, window, "type", "--delay", "20", "dentist")
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid) == ["Call the dentist"], what="the search")
    keys(desktop, window, "key", "Down", "Return")
    listed.wait_for_windows(2)
    assert by_id(listed)["away"]["hidden"] is False

    open_list(listed)
    window = list_window(desktop, listed)
    keys(desktop, window, "key", "Escape")
    wait_until(lambda: not desktop.windows_of(listed.pid, LIST), what="the list closed by Escape")


def test_delete_then_undo_gives_the_note_back_with_its_window(listed, desktop, accessibility_bus):
    open_list(listed)
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid), what="the list's rows")

    assert ask(desktop, accessibility_bus, listed.pid, "choose", LIST, "Buy milk") is True
    assert ask(desktop, accessibility_bus, listed.pid, "press", LIST, "删除") is True
    wait_until(lambda: not listed.windows(), what="the deleted note's window gone")
    deleted = by_id(listed)["open"]
    assert deleted.get("deletedAt") is not None and deleted["hidden"] is True

    assert ask(desktop, accessibility_bus, listed.pid, "press", LIST, "撤销") is True
    listed.wait_for_windows(1)
    back = by_id(listed)["open"]
    assert back.get("deletedAt") is None and back["hidden"] is False and back["content"] == "Buy milk\nand bread"


def test_a_deleted_note_stays_deleted_after_a_restart_until_deleted_forever(listed, desktop, accessibility_bus):
    open_list(listed)
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid), what="the list's rows")
    assert ask(desktop, accessibility_bus, listed.pid, "choose", LIST, "Buy milk") is True
    assert ask(desktop, accessibility_bus, listed.pid, "press", LIST, "删除") is True
    wait_until(lambda: by_id(listed)["open"].get("deletedAt") is not None, what="the deletion written")

    assert listed.stop() == 0
    again = listed.launch_again()
    # Start-up reveals the first note that may be shown; never a deleted one.
    wait_until(lambda: len(desktop.windows_of(again.pid, "Pellora")) == 1, 20, what="a note after the restart")
    assert by_id(listed)["open"].get("deletedAt") is not None
    open_list(listed)
    wait_until(lambda: rows(desktop, accessibility_bus, again.pid), what="the list's rows after the restart")
    assert ask(desktop, accessibility_bus, again.pid, "press", LIST, "最近删除") is True
    wait_until(lambda: rows(desktop, accessibility_bus, again.pid) == ["Buy milk", "Old plan"],
               what="the recently deleted")

    assert ask(desktop, accessibility_bus, again.pid, "choose", LIST, "Buy milk") is True
    assert ask(desktop, accessibility_bus, again.pid, "press", LIST, "永久删除") is True
    # It asks first: nothing has gone until the question is answered.
    assert "open" in by_id(listed)
    question = wait_until(lambda: [frame for frame in ask(desktop, accessibility_bus, again.pid)
                                   if frame["role"] == "alert"], what="the question")
    assert question[0]["name"] == "永久删除这条便签？"
    assert ask(desktop, accessibility_bus, again.pid, "press", "永久删除这条便签？", "永久删除") is True
    wait_until(lambda: "open" not in by_id(listed), what="the note deleted forever")
    stored = listed.notes_file.read_text()
    assert "Buy milk" not in stored
    assert [tomb["id"] for tomb in json.loads(stored)["tombstones"]] == ["open"]
    wait_until(lambda: rows(desktop, accessibility_bus, again.pid) == ["Old plan"], what="the row gone")


def test_the_list_follows_the_notes_as_they_change(listed, desktop, accessibility_bus):
    open_list(listed)
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid), what="the list's rows")

    new = subprocess.run([str(EXECUTABLE), "--new-note"], env=listed.env, capture_output=True, text=True, timeout=30)
    assert new.returncode == 0, new.stderr
    wait_until(lambda: (rows(desktop, accessibility_bus, listed.pid) or [None])[0] == "空白便签", what="the new note's row on top")

    (made,) = [window for window in listed.wait_for_windows(2) if desktop.geometry(window)[:2] != (160, 140)]
    type_into(desktop, made, "Hello list")
    wait_until(lambda: (rows(desktop, accessibility_bus, listed.pid) or [None])[0] == "Hello list", what="the typed first line")

    hidden = subprocess.run([str(EXECUTABLE), "--hide-all"], env=listed.env, capture_output=True, text=True, timeout=30)
    assert hidden.returncode == 0, hidden.stderr
    assert ask(desktop, accessibility_bus, listed.pid, "press", LIST, "隐藏") is True
    wait_until(lambda: rows(desktop, accessibility_bus, listed.pid) == [
        "Hello list", "Buy milk", "Call the dentist", "空白便签"], what="the hidden notes")


def choose_row(desktop, bus, pid, row):
    """Whether the list took the row as chosen. The list reads the notes again at each write (a start
    writes while its pages report their places), and a reading between finding the row's cell and
    asking it leaves the cell stale: it answers no, or is gone. Asked again, the fresh cell answers."""
    try:
        return ask(desktop, bus, pid, "choose", LIST, row) is True
    except subprocess.CalledProcessError:
        return False


def test_kills_while_deleting_and_restoring_leave_every_note_in_exactly_one_state(launch_pellora, desktop,
                                                                                  accessibility_bus):
    ids = [f"n{index}" for index in range(6)]
    pellora = launch_pellora([note(note_id, x=100 + 40 * index, content=f"Note {index}")
                              for index, note_id in enumerate(ids)],
                             env={**SPOKEN, "AT_SPI_BUS_ADDRESS": accessibility_bus})
    process = pellora.process
    chance = random.Random(23)
    for kill in range(6):
        wait_until(lambda: desktop.windows_of(process.pid, "Pellora"), 20, what="the program's notes")
        open_list(pellora)
        shown = wait_until(lambda: rows(desktop, accessibility_bus, process.pid), what="the list's rows")
        row = chance.choice(shown)
        wait_until(lambda: choose_row(desktop, accessibility_bus, process.pid, row), 20,
                   what=f"the row {row!r} chosen")
        # The press is not waited for: the kill may come before, during or after the write it makes.
        press = subprocess.Popen([sys.executable, str(HERE / "accessible_tree.py"), str(process.pid), "press", LIST,
                                  chance.choice(["删除", "恢复"])],
                                 env={**pellora.env, "AT_SPI_BUS_ADDRESS": accessibility_bus},
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(chance.uniform(0.2, 0.6))  # how far the press got: the input of this round, not a wait
        process.send_signal(signal.SIGKILL)
        process.wait(10)
        press.wait(60)

        stored = json.loads(pellora.notes_file.read_text())
        assert sorted(entry["id"] for entry in stored["notes"]) == ids, f"kill {kill}"
        assert stored.get("tombstones", []) == []
        for entry in stored["notes"]:
            # Deleted means hidden, whatever a build that knows no deletion reads.
            assert entry.get("deletedAt") is None or entry["hidden"] is True, entry
            assert (entry.get("deletedAt") is None) == (entry.get("hiddenBeforeDelete") is None), entry
            assert entry["content"] == f"Note {entry['id'][1:]}"
        process = pellora.launch_again()
