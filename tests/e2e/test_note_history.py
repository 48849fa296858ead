"""Nothing overwritten is lost: a note's earlier text comes back from its history, a note deleted
for good comes back from the day's backup, both through the notes list over AT-SPI as a
screen-reader user reaches them; a history that cannot be read costs one line and nothing else; a
clock set back keeps the day's backup."""

import datetime
import json
import random
import signal
import sqlite3
import subprocess
import time

from conftest import EXECUTABLE
from desktop import APP_ID, note, wait_until
from helpers import SPOKEN, activate, ask, nodes, table_cells, type_into, wait_for_live_page, window_tree

LIST = "所有便签"
# The clock the program reads, set back by libfaketime (the Debian package faketime).
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
# Versions of a note while it is typed into, at most one per this many milliseconds.
INTERVAL_MS = 300


def start(launch_pellora, bus, notes, **env):
    pellora = launch_pellora(notes, env={**SPOKEN, "AT_SPI_BUS_ADDRESS": bus,
                                         "PELLORA_VERSION_INTERVAL_MS": str(INTERVAL_MS), **env})
    return pellora, pellora.wait_for_windows(len([n for n in notes if not n["hidden"]]))


def open_list(desktop, bus, pellora):
    command = subprocess.run([str(EXECUTABLE), "--all-notes"], env=pellora.env, capture_output=True, text=True,
                             timeout=30)
    assert command.returncode == 0, command.stderr
    wait_until(lambda: table_cells(window_tree(desktop, bus, pellora.pid, LIST), "便签"), what="the list")


# None while notes.json does not hold the note, so that a wait for it goes on waiting.
def content(pellora, note_id):
    return {stored["id"]: stored for stored in pellora.notes()}.get(note_id, {}).get("content")


def test_an_earlier_text_comes_back_from_the_notes_history(launch_pellora, desktop, accessibility_bus):
    pellora, (window,) = start(launch_pellora, accessibility_bus, [note("a")])
    type_into(desktop, window, "Plan for Monday")
    wait_until(lambda: content(pellora, "a") == "Plan for Monday", what="the first text saved")
    # Past the interval, the text is typed over: what it replaces becomes a version.
    time.sleep(INTERVAL_MS / 1000)  # the interval is what this test is about, not a wait for the program
    activate(desktop, window)
    desktop.run(["xdotool", "key", "ctrl+a"])
    desktop.run(["xdotool", "type", "--delay", "20", "Oops"])
    wait_until(lambda: content(pellora, "a") == "Oops", what="the text typed over saved")

    open_list(desktop, accessibility_bus, pellora)
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", LIST, "Oops") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "历史版本") is True
    versions = wait_until(lambda: table_cells(window_tree(desktop, accessibility_bus, pellora.pid, "历史版本"), "版本"), what="the note's versions")
    assert versions[0] == "Plan for Monday"
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", "历史版本", "Plan for Monday") is True
    wait_until(lambda: [node.get("text") for node in nodes(window_tree(desktop, accessibility_bus, pellora.pid, "历史版本") or {"children": []})
                        if node["name"] == "版本内容"] == ["Plan for Monday"], what="the version shown whole")
    assert ask(desktop, accessibility_bus, pellora.pid, "press", "历史版本", "恢复此版本") is True

    wait_until(lambda: content(pellora, "a") == "Plan for Monday", what="the version restored in notes.json")
    # The note's window says it too: its accessible name is its first line.
    wait_until(lambda: window_tree(desktop, accessibility_bus, pellora.pid, "Plan for Monday"), what="the window's text")
    # What the restore replaced is a version in turn.
    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "历史版本") is True
    wait_until(lambda: "Oops" in table_cells(window_tree(desktop, accessibility_bus, pellora.pid, "历史版本"), "版本"), what="the replaced text among the versions")


def test_a_note_deleted_for_good_comes_back_from_the_days_backup(launch_pellora, desktop, accessibility_bus):
    pellora, windows = start(launch_pellora, accessibility_bus,
                             [note("keep", content="Keep me"), note("gone", x=600, content="Bank codes")])
    open_list(desktop, accessibility_bus, pellora)
    # The day's first change keeps the notes as they were in today's backup.
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", LIST, "Bank codes") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "删除") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "最近删除") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", LIST, "Bank codes") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "永久删除") is True
    wait_until(lambda: window_tree(desktop, accessibility_bus, pellora.pid, "永久删除这条便签？"), what="the question")
    assert ask(desktop, accessibility_bus, pellora.pid, "press", "永久删除这条便签？", "永久删除") is True
    wait_until(lambda: "gone" not in {stored["id"] for stored in pellora.notes()}, what="the note deleted for good")

    assert ask(desktop, accessibility_bus, pellora.pid, "press", LIST, "备份") is True
    dates = wait_until(lambda: table_cells(window_tree(desktop, accessibility_bus, pellora.pid, "备份"), "备份"),
                       what="the backups")
    assert len(dates) == 1 and dates[0].endswith("日")
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", "备份", dates[0]) is True
    wait_until(lambda: "Bank codes" in table_cells(window_tree(desktop, accessibility_bus, pellora.pid, "备份"), "备份中的便签"),
               what="the backup's notes")
    assert ask(desktop, accessibility_bus, pellora.pid, "choose", "备份", "Bank codes") is True
    assert ask(desktop, accessibility_bus, pellora.pid, "press", "备份", "恢复所选便签") is True

    wait_until(lambda: content(pellora, "gone") == "Bank codes", what="the note back in notes.json")
    stored = json.loads(pellora.notes_file.read_text())
    assert stored["tombstones"] == []
    pellora.wait_for_windows(2)


def test_a_history_that_cannot_be_read_costs_one_line_and_the_notes_work_on(launch_pellora, desktop,
                                                                          accessibility_bus, tmp_path):
    pellora = launch_pellora(None, env={"PELLORA_VERSION_INTERVAL_MS": "0"})
    pellora.stop()
    pellora.data_dir.mkdir(parents=True, exist_ok=True)
    (pellora.data_dir / "history.sqlite3").write_bytes(b"not a database at all " * 100)
    pellora.notes_file.write_text(json.dumps({"notes": [note("a", content="One")]}))
    process = pellora.launch_again()
    (window,) = wait_until(lambda: (lambda found: found if len(found) == 1 else None)(
        desktop.windows_of(process.pid, "Pellora")), 20, what="the note")
    for word in (" two", " three"):
        type_into(desktop, window, word)
    wait_until(lambda: content(pellora, "a") == "One two three", what="the typing saved")
    # The history is tried once the write is in place, so its line comes after it.
    lines = wait_until(lambda: [line for line in pellora.stderr(1).splitlines() if "history" in line],
                       what=lambda: f"the history's line (stderr: {pellora.stderr(1)!r})")
    assert len(lines) == 1 and lines[0].startswith("pellora: "), pellora.stderr(1)
    assert (pellora.data_dir / "history.sqlite3").read_bytes() == b"not a database at all " * 100


def test_kills_while_versions_are_written_leave_the_history_readable(launch_pellora, desktop):
    pellora = launch_pellora([note("a", content="")], env={"PELLORA_VERSION_INTERVAL_MS": "0"})
    process = pellora.process
    chance = random.Random(24)
    for kill in range(5):
        (window,) = wait_until(lambda: (lambda found: found if len(found) == 1 else None)(
            desktop.windows_of(process.pid, "Pellora")), 20, what="the note")
        wait_for_live_page(pellora) if kill == 0 else None
        typing = subprocess.Popen(["xdotool", "type", "--delay", "15", f" word{kill} " * 8],
                                  env={**pellora.env, **desktop.env})
        activate(desktop, window)
        time.sleep(chance.uniform(0.5, 1.5))  # how far the typing got: the input of this round, not a wait
        process.send_signal(signal.SIGKILL)
        process.wait(10)
        typing.wait(30)

        json.loads(pellora.notes_file.read_text())
        history = pellora.data_dir / "history.sqlite3"
        if history.exists():
            with sqlite3.connect(f"file:{history}?mode=ro", uri=True) as db:
                assert db.execute("PRAGMA integrity_check").fetchone() == ("ok",), f"kill {kill}"
        process = pellora.launch_again()


def test_a_clock_set_back_a_year_keeps_the_days_backup(launch_pellora, desktop, tmp_path):
    # A month of daily backups written while the clock was right; now it reads a year behind, so
    # every one of them is newer than the program's today.
    today = datetime.date.today()
    backups = tmp_path / "data" / APP_ID / "backups"
    backups.mkdir(parents=True, mode=0o700)
    for days in range(30):
        (backups / f"notes-{today - datetime.timedelta(days=days)}.json").write_text(
            json.dumps({"notes": [note("a", content=f"Then {days}")]}))
    pellora = launch_pellora([note("a", content="One")], data_home=tmp_path / "data", env={
        "LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": "-365d", "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    (window,) = pellora.wait_for_windows(1)
    type_into(desktop, window, " two")
    wait_until(lambda: content(pellora, "a") == "One two", what="the typing saved")

    # Written after the notes: the backup of the notes as they were before the day's first change.
    backup = backups / f"notes-{today - datetime.timedelta(days=365)}.json"
    wait_until(lambda: backup.exists(), what=lambda: f"the day's backup among {sorted(p.name for p in backups.iterdir())}")
    assert [stored["content"] for stored in json.loads(backup.read_text())["notes"]] == ["One"]
    assert (backups / f"notes-{today}.json").exists(), "the backups written while the clock was right stay"
