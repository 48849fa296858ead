"""Two computers keep their notes in step through the real sync engine: each runs Pellora on its own
display and session bus, with its notes folder in a folder that Syncthing shares between them."""

import json
import subprocess

import pytest

from conftest import EXECUTABLE, start_pellora
from desktop import APP_ID, Desktop, note, wait_until, write_notes
from helpers import activate, type_into, wait_for_live_page
from syncthing_pair import SyncthingPair

# Syncthing notices a change within a second, then sends it; the other side's program takes it in.
SYNC_TIME = 30


class Computer:
    def __init__(self, desktop, folder, data_home):
        self.desktop = desktop
        self.folder = folder
        # The notes live in the synced folder; everything else of the program stays on this computer.
        data_dir = data_home / APP_ID
        data_dir.mkdir(parents=True)
        self.backups = data_dir / "backups"
        (data_dir / "settings.json").write_text(json.dumps({"notesFolder": str(folder)}))
        self.pellora = start_pellora(desktop, data_home=data_home)
        self.pellora.notes_file = folder / "notes.json"

    def notes(self):
        try:
            return {stored["id"]: stored for stored in json.loads((self.folder / "notes.json").read_text())["notes"]}
        except (OSError, ValueError):
            return {}

    def wait_for_live_pages(self):
        wait_for_live_page(self.pellora)

    def content(self, note_id):
        return self.notes().get(note_id, {}).get("content")

    def window_at(self, index, count):
        """The index-th of count note windows, from the left."""
        windows = self.pellora.wait_for_windows(count)
        return sorted(windows, key=lambda window: self.desktop.geometry(window)[0])[index]

    def conflict_copies(self):
        # Syncthing's own temporary files (".syncthing.*.tmp") are its business, not copies left.
        return [path.name for path in self.folder.iterdir()
                if "sync-conflict" in path.name and not path.name.startswith(".")]

    def backed_up_copies(self):
        return [path.name for path in self.backups.glob("*sync-conflict*")]

    def close(self):
        self.pellora.close()


@pytest.fixture(scope="module")
def other_desktop():
    session = Desktop(tray_watcher=False)
    yield session
    session.close()


@pytest.fixture
def computers(desktop, other_desktop, tmp_path):
    """Starts both computers on the same notes, in step."""
    started = []

    def start(notes):
        for name in ("first", "second"):
            write_notes(tmp_path / name, notes)
        pair = SyncthingPair(tmp_path, tmp_path / "first", tmp_path / "second").start()
        started.append(pair)
        for name, screen in (("first", desktop), ("second", other_desktop)):
            started.append(Computer(screen, tmp_path / name, tmp_path / f"{name}-data"))
        written = (tmp_path / "first" / "notes.json").read_bytes()
        started[1].wait_for_live_pages()
        started[2].wait_for_live_pages()
        # Windows placed at start are each computer's own business: the shared file is as it was, so
        # the sync engine has nothing to settle before anyone types.
        for name in ("first", "second"):
            assert (tmp_path / name / "notes.json").read_bytes() == written, name
        return pair, started[1], started[2]

    yield start
    for each in reversed(started):
        each.close() if isinstance(each, Computer) else each.stop()


def in_step(first, second, *checks, timeout=SYNC_TIME):
    """Both folders hold the same notes, with every check true of them, and no conflict copy left."""
    def holds():
        notes = first.notes()
        return (notes and notes == second.notes() and all(check(notes) for check in checks)
                and not first.conflict_copies() and not second.conflict_copies())
    wait_until(holds, timeout=timeout, what=lambda: f"both computers in step (first: {first.notes()}, second: "
                                                      f"{second.notes()}, copies: {first.conflict_copies()} "
                                                      f"{second.conflict_copies()})")


def test_a_word_typed_on_one_computer_reaches_the_others_note_and_typing_there_goes_on_from_it(computers):
    _, first, second = computers([note("shared", x=200, y=150, content="kept")])

    type_into(first.desktop, first.window_at(0, 1), " here")
    wait_until(lambda: second.content("shared") == "kept here", timeout=SYNC_TIME, what="the word on the other")

    # Its window shows the word: typed there, the text goes on after it (a page that still showed
    # the old text would make a conflict of the two).
    type_into(second.desktop, second.window_at(0, 1), " there")
    in_step(first, second, lambda notes: notes["shared"]["content"] == "kept here there")


def test_what_both_computers_changed_while_apart_is_all_there_afterwards(computers):
    pair, first, second = computers([note("shared", x=100, y=150, content="both"),
                                     note("mine", x=450, y=150, content="first's"),
                                     note("yours", x=800, y=150, content="second's")])
    pair.pause()
    type_into(first.desktop, first.window_at(0, 3), " zqone")
    type_into(first.desktop, first.window_at(1, 3), " zqtwo")
    wait_until(lambda: "zqtwo" in first.content("mine"), what="the first computer's words stored")
    type_into(second.desktop, second.window_at(0, 3), " zqthree")
    type_into(second.desktop, second.window_at(2, 3), " zqfour")
    wait_until(lambda: "zqfour" in second.content("yours"), what="the second computer's words stored")

    pair.resume()
    # The same note changed on both keeps both texts; the conflict copy the sync engine leaves is
    # taken in and moved out of the folder.
    in_step(first, second,
            lambda notes: notes["mine"]["content"] == "first's zqtwo",
            lambda notes: notes["yours"]["content"] == "second's zqfour",
            lambda notes: "zqone" in notes["shared"]["content"] and "zqthree" in notes["shared"]["content"])
    assert first.backed_up_copies() + second.backed_up_copies()


def test_a_note_deleted_on_one_computer_is_deleted_on_the_other(computers):
    _, first, second = computers([note("gone", x=200, y=150, content="zqgone")])
    listing = subprocess.run([str(EXECUTABLE), "--all-notes"], env=first.pellora.env, capture_output=True,
                             text=True, timeout=30)
    assert listing.returncode == 0, listing.stderr
    window = wait_until(lambda: (first.desktop.windows_of(first.pellora.pid, "所有便签") or [None])[0],
                        what="the notes list on screen")
    # The list opens with the keyboard in its search field: down into the first row, and delete it.
    activate(first.desktop, window)
    first.desktop.run(["xdotool", "key", "Down", "Delete"])

    in_step(first, second, lambda notes: notes["gone"].get("deletedAt") is not None)
    wait_until(lambda: not second.pellora.windows(), what="the deleted note's window gone on the other computer")
