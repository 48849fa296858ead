"""Two computers type into the same note while their sync is paused, then resume: is either word lost?

    /usr/bin/python3 bench/two_computers_typing.py [--build-dir build] [--rounds 20] [--no-load]
                                                   [--own-notes] [--keep DIR]

Each round starts afresh: two Pellora programs, each on its own private desktop and session bus
(tests/e2e/desktop.py) with its notes folder chosen in settings.json, and two Syncthing instances on
127.0.0.1 pairing the two folders (tests/e2e/syncthing_pair.py). With the folder paused on both,
one word is typed into the shared note on each computer through its page, as the end-to-end tests
type, and waited for in that computer's notes.json; with --own-notes each then types a second word
into a note of its own, so that each makes two writes while apart (as the end-to-end test of two
computers does). Then the folder is resumed on both, and the round waits (--deadline seconds) until
both notes.json hold the same notes, every word in its note, and no conflict copy is left in either
folder, for two seconds on end. A word is kept when it is in its note in both files; otherwise the
round says where it went: the other file, a conflict copy still in a folder, one moved into
backups/, a version in the history, or nowhere (lost). A round fails too when a conflict copy shows
a merge that was written without a word (one holding words of both computers but not all of them):
only a merge on the other computer brought that word back, and a program not running there would
have left it out. Two `yes` processes keep both cores busy during the rounds unless --no-load is
given. Each round's standard error of both programs, Syncthing's logs, the folders and
the backups are kept under --keep (a temporary directory by default), and their place printed."""

import argparse
import json
import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from conftest import start_pellora  # noqa: E402
from desktop import APP_ID, Desktop, Timeout, note, wait_until, write_notes  # noqa: E402
from helpers import type_into, wait_for_live_page  # noqa: E402
from syncthing_pair import SyncthingPair  # noqa: E402

SHARED = "shared"
# Each computer's own note, typed into after the shared one with --own-notes.
OWN = ("mine", "yours")


class Computer:
    """One program on its own desktop, its notes in `folder`, the rest of its data in `data_home`."""

    def __init__(self, desktop, folder, data_home, executable):
        self.desktop = desktop
        self.folder = folder
        self.data_dir = data_home / APP_ID
        self.data_dir.mkdir(parents=True)
        (self.data_dir / "settings.json").write_text(json.dumps({"notesFolder": str(folder)}))
        self.pellora = start_pellora(desktop, data_home=data_home, argv=[str(executable)])

    def notes_text(self):
        try:
            return (self.folder / "notes.json").read_text()
        except OSError:
            return ""

    def notes(self):
        try:
            return {stored["id"]: stored for stored in json.loads(self.notes_text())["notes"]}
        except ValueError:
            return {}

    def content(self, note_id=SHARED):
        return self.notes().get(note_id, {}).get("content", "")

    def conflict_copies(self):
        return [path for path in self.folder.iterdir() if "sync-conflict" in path.name
                and not path.name.startswith(".")]

    def backups(self):
        folder = self.data_dir / "backups"
        return sorted(folder.iterdir()) if folder.is_dir() else []

    def versions(self):
        """Every text the history of notes keeps."""
        path = self.data_dir / "history.sqlite3"
        if not path.exists():
            return []
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as history:
            tables = [row[0] for row in history.execute("SELECT name FROM sqlite_master WHERE type='table'")]
            texts = []
            for table in tables:
                columns = [row[1] for row in history.execute(f"PRAGMA table_info({table})")]
                if "content" in columns:
                    texts += [row[0] or "" for row in history.execute(f"SELECT content FROM {table}")]
            return texts

    def keep(self, into):
        into.mkdir(parents=True)
        shutil.copytree(self.folder, into / "folder", ignore=shutil.ignore_patterns(".stfolder", ".stversions"))
        if (self.data_dir / "backups").is_dir():
            shutil.copytree(self.data_dir / "backups", into / "backups")
        (into / "stderr").write_text(self.pellora.stderr())

    def close(self):
        self.pellora.close()


def where(word, note_id, first, second):
    """Where the word is after the round: in both files' note, or else every place that still holds it."""
    in_first, in_second = word in first.content(note_id), word in second.content(note_id)
    if in_first and in_second:
        return "kept"
    places = [name for name, held in (("first's file", in_first), ("second's file", in_second)) if held]
    for computer in (first, second):
        places += [f"copy {path.name}" for path in computer.conflict_copies() if word in path.read_text()]
        places += [f"backup {path.name}" for path in computer.backups() if word in path.read_text(errors="replace")]
        if any(word in text for text in computer.versions()):
            places.append(f"a version on the {'first' if computer is first else 'second'}")
    return "LOST" if not places else "only in " + ", ".join(places)


def merges_missing_words(typed, first, second):
    """Files written while the two settled (the conflict copies kept) that hold words of both computers,
    so came of a merge, yet lack one of the words: a merge that dropped it, mended only if a later merge
    elsewhere brought it back."""
    found = []
    for computer in (first, second):
        for path in computer.conflict_copies() + computer.backups():
            if "sync-conflict" not in path.name:
                continue
            try:
                text = "".join(stored["content"] for stored in json.loads(path.read_text())["notes"])
            except (OSError, ValueError, KeyError):
                continue
            held = [[word in text for word, _, _ in its_words] for its_words in typed]
            if any(held[0]) and any(held[1]) and not all(held[0] + held[1]):
                missing = [word for its_words in typed for word, _, _ in its_words if word not in text]
                found.append(f"{path.name} lacks {', '.join(missing)}")
    return found


def one_round(number, desktops, executable, root, deadline, own_notes):
    first_folder, second_folder = root / "first", root / "second"
    notes = [note(SHARED, x=100, y=150, content=f"round {number}")]
    if own_notes:
        notes += [note(OWN[0], x=450, y=150, content="first's"), note(OWN[1], x=800, y=150, content="second's")]
    for folder in (first_folder, second_folder):
        write_notes(folder, notes)
    pair = SyncthingPair(root, first_folder, second_folder).start()
    computers = []
    # (word, note it goes into, the window's place from the left) for each computer, in typing order.
    typed = [[(f"zqfirst{number}", SHARED, 0)], [(f"zqsecond{number}", SHARED, 0)]]
    if own_notes:
        typed[0].append((f"zqmine{number}", OWN[0], 1))
        typed[1].append((f"zqyours{number}", OWN[1], 2))
    words = [(word, note_id) for each in typed for word, note_id, _ in each]
    try:
        for name, desktop in zip(("first", "second"), desktops):
            folder = first_folder if name == "first" else second_folder
            computers.append(Computer(desktop, folder, root / f"{name}-data", executable))
        for computer in computers:
            wait_for_live_page(computer.pellora)
        pair.pause()
        for computer, its_words in zip(computers, typed):
            windows = sorted(computer.pellora.wait_for_windows(len(notes)),
                             key=lambda window: computer.desktop.geometry(window)[0])
            for word, note_id, place in its_words:
                type_into(computer.desktop, windows[place], " " + word)
                wait_until(lambda: word in computer.content(note_id), timeout=20, what=f"{word} stored")
        resumed = time.monotonic()
        pair.resume()
        first, second = computers

        def settled():
            notes = first.notes()
            return (notes and notes == second.notes() and not first.conflict_copies()
                    and not second.conflict_copies() and all(word in first.content(note_id) for word, note_id in words))
        in_step_since = []

        def settled_a_while():
            if not settled():
                in_step_since.clear()
                return False
            in_step_since[:] = in_step_since or [time.monotonic()]
            return time.monotonic() - in_step_since[0] >= 2
        try:
            wait_until(settled_a_while, timeout=deadline, what="both computers in step")
            outcome = {"in step": round(in_step_since[0] - resumed, 1)}
        except Timeout:
            # Both may agree on notes without one of the words: say so rather than wait on.
            outcome = {"in step": None, "agree": first.notes() == second.notes()}
        outcome.update({word: where(word, note_id, first, second) for word, note_id in words})
        if dropped := merges_missing_words(typed, first, second):
            outcome["merges that dropped a word"] = dropped
        outcome["content"] = first.content()
        for computer, name in zip(computers, ("first", "second")):
            computer.keep(root / "kept" / name)
        return outcome
    finally:
        for computer in computers:
            computer.close()
        pair.stop()
        for instance in (pair.first, pair.second):
            log = instance.home / "syncthing.log"
            if log.exists():
                (root / "kept").mkdir(exist_ok=True)
                shutil.copy(log, root / "kept" / f"syncthing-{instance.home.name}.log")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=REPO / "build")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--deadline", type=float, default=60, help="seconds to wait for both to agree")
    parser.add_argument("--no-load", action="store_true", help="no added CPU load")
    parser.add_argument("--own-notes", action="store_true",
                        help="each computer also types into a note of its own: two writes each while apart")
    parser.add_argument("--keep", type=pathlib.Path, help="where each round's logs and files are kept")
    args = parser.parse_args()
    executable = args.build_dir.resolve() / "pellora"
    keep = args.keep or pathlib.Path(tempfile.mkdtemp(prefix="two-computers-"))
    keep.mkdir(parents=True, exist_ok=True)

    load = [] if args.no_load else [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(2)]
    desktops = [Desktop(tray_watcher=False), Desktop(tray_watcher=False)]
    kept_rounds = 0
    try:
        for number in range(1, args.rounds + 1):
            root = keep / f"round-{number:02}"
            root.mkdir()
            try:
                outcome = one_round(number, desktops, executable, root, args.deadline, args.own_notes)
            except Timeout as failure:
                outcome = {"failed": str(failure).splitlines()[0][:200]}
            good = not {"failed", "merges that dropped a word"} & outcome.keys() and all(
                value == "kept" for key, value in outcome.items() if key.startswith("zq"))
            kept_rounds += good
            print(f"round {number:2}: {'ok  ' if good else 'FAIL'} {json.dumps(outcome, ensure_ascii=False)}",
                  flush=True)
    finally:
        for desktop in desktops:
            desktop.close()
        for process in load:
            process.kill()
            process.wait()
    print(f"{kept_rounds} of {args.rounds} rounds kept every word"
          f"{'' if args.no_load else ' (under the load of two yes processes)'}; logs in {keep}")
    return 0 if kept_rounds == args.rounds else 1


if __name__ == "__main__":
    sys.exit(main())
