"""Notes that reach the data folder from another computer through a sync tool: the tool writes a
temporary file beside notes.json and renames it over it, keeping the sender's old time. The program
merges what arrives with what it holds, writes the merge back only when it differs, and its windows
follow."""

import json
import os
import random
import signal
import subprocess
import threading
import time

import pytest

from desktop import Timeout, note, wait_until
from helpers import activate, now_ms, type_into, wait_for_live_page

SEPARATOR = "——— 同步冲突：另一版本 ———"


def deliver(folder, notes, name="notes.json"):
    """Writes as a sync tool does: a temporary file in the folder, renamed into place, a day old."""
    temporary = folder / f".syncthing.{name}.tmp"
    text = notes if isinstance(notes, str) else json.dumps({"notes": notes}, ensure_ascii=False)
    temporary.write_text(text)
    day_ago = time.time() - 86400
    os.utime(temporary, (day_ago, day_ago))
    os.rename(temporary, folder / name)


def stored(pellora, note_id):
    """The note as notes.json holds it; None while it has none, or holds no notes document."""
    try:
        notes = pellora.notes()
    except ValueError:
        return None
    return next((found for found in notes if found["id"] == note_id), None)


def content_becomes(pellora, note_id, text, what):
    wait_until(lambda: (stored(pellora, note_id) or {}).get("content") == text, what=what)


def test_a_text_changed_elsewhere_reaches_its_window_and_typing_goes_on_from_it(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", content="from here")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    ours = stored(pellora, "aaaa")
    # Placed elsewhere there: the merge keeps our place, so it differs and is written back, which
    # says it was taken in.
    deliver(pellora.data_dir, [dict(ours, content="from here\nfrom there", x=ours["x"] + 500, updatedAt=now_ms())])
    wait_until(lambda: (lambda now: now and (now["x"], now["content"]) == (ours["x"], "from here\nfrom there"))(
        stored(pellora, "aaaa")), what="the arrival taken in")
    type_into(desktop, window, " and on")
    content_becomes(pellora, "aaaa", "from here\nfrom there and on", "the arrival kept and typing added to it")


def test_notes_added_and_deleted_elsewhere_open_and_close_their_windows(launch_pellora):
    pellora = launch_pellora([note("aaaa", content="stays"), note("bbbb", x=600, content="goes")])
    pellora.wait_for_windows(2)
    wait_for_live_page(pellora)

    notes = pellora.notes()
    gone = dict(notes[1], deletedAt=now_ms(), hidden=True, hiddenBeforeDelete=False, updatedAt=now_ms())
    added = note("cccc", x=300, y=400, content="new there", createdAt=now_ms(), updatedAt=now_ms())
    deliver(pellora.data_dir, [notes[0], gone, added])
    pellora.wait_for_windows(2)
    wait_until(lambda: stored(pellora, "cccc") is not None, what="the added note kept")
    assert stored(pellora, "bbbb")["deletedAt"] is not None


def test_different_notes_changed_on_each_side_both_survive(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", content="mine"), note("bbbb", x=600, content="theirs")])
    (first, _) = sorted(pellora.wait_for_windows(2), key=lambda window: desktop.geometry(window)[0])
    wait_for_live_page(pellora)
    before = pellora.notes()

    type_into(desktop, first, " edited")
    content_becomes(pellora, "aaaa", "mine edited", "the local edit saved")
    # The other computer had not seen that save.
    deliver(pellora.data_dir, [before[0], dict(before[1], content="theirs edited", updatedAt=now_ms())])
    # Until the merge is written back, notes.json is what arrived.
    wait_until(lambda: [(stored(pellora, id) or {}).get("content") for id in ("aaaa", "bbbb")]
               == ["mine edited", "theirs edited"], what="both edits in notes.json")


def test_the_same_note_changed_on_both_sides_keeps_both_texts(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", content="base")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    before = pellora.notes()

    type_into(desktop, window, " mine")
    content_becomes(pellora, "aaaa", "base mine", "the local edit saved")
    deliver(pellora.data_dir, [dict(before[0], content="base theirs", updatedAt=before[0]["updatedAt"] + 1)])
    content_becomes(pellora, "aaaa", f"base mine\n{SEPARATOR}\nbase theirs", "both texts kept")


@pytest.mark.parametrize("name", ["notes.sync-conflict-20261217-101112-ABCDEF7.json",
                                  "notes (conflicted copy 2026-12-17 101112).json",
                                  "notes (Someone's conflicted copy 2026-12-17).json"])
def test_a_conflict_copy_of_a_sync_tool_is_merged_and_moved_into_the_backups(launch_pellora, name):
    pellora = launch_pellora([note("aaaa", content="here")])
    pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    copy = [pellora.notes()[0], note("bbbb", x=600, content="only in the copy", updatedAt=now_ms())]
    deliver(pellora.data_dir, copy, name)
    pellora.wait_for_windows(2)
    wait_until(lambda: stored(pellora, "bbbb") is not None, what="the copy's note in notes.json")
    wait_until(lambda: (pellora.data_dir / "backups" / name).exists(), what="the copy moved into the backups")
    assert not (pellora.data_dir / name).exists()


def test_a_note_that_arrives_while_the_person_types_leaves_the_keys_in_the_note_typed_in(launch_pellora, desktop):
    pellora = launch_pellora([note("typed", x=120, y=100, content="Plan")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    type_into(desktop, window, " first")
    content_becomes(pellora, "typed", "Plan first", "the first word saved")

    # Opens over the note typed in, as the other computer placed it.
    deliver(pellora.data_dir, [stored(pellora, "typed"),
                               note("came", x=140, y=120, content="From there", createdAt=now_ms(), updatedAt=now_ms())])
    pellora.wait_for_windows(2)
    desktop.run(["xdotool", "type", "--delay", "20", " second"])

    content_becomes(pellora, "typed", "Plan first second", "both words in the note typed in")
    assert stored(pellora, "came")["content"] == "From there"
    assert int(desktop.run(["xdotool", "getactivewindow"])) == window, "the arrived note's window took the focus"


def test_an_undecodable_arrival_is_kept_aside_and_the_next_change_writes_a_good_file(launch_pellora, desktop):
    pellora = launch_pellora([note("aaaa", content="safe")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    half = pellora.notes_file.read_text()[:40]
    deliver(pellora.data_dir, half)
    aside = pellora.data_dir / "notes.json.undecodable-1"
    wait_until(lambda: aside.exists() and aside.read_text() == half, what="the undecodable file kept aside")
    wait_until(lambda: "notes.json could not be decoded" in pellora.stderr(), what="one line on standard error")

    type_into(desktop, window, " still")
    content_becomes(pellora, "aaaa", "safe still", "a good file written by the next change")
    assert pellora.process.poll() is None


def kept_in(text, known):
    """Whether every character of known is still in text, in its order: typing here goes in where the
    caret is, and the other computer only adds words."""
    rest = iter(text)
    return all(character in rest for character in known)


def lost(text, known):
    """What notes.json in text lacks of the texts known to have been in it; each note is held once."""
    notes = json.loads(text)["notes"]
    ids = [entry["id"] for entry in notes]
    contents = {entry["id"]: entry["content"] for entry in notes}
    return ([f"{note_id} held {ids.count(note_id)} times" for note_id in set(ids) if ids.count(note_id) > 1]
            + [f"{note_id} missing" for note_id in known if note_id not in contents]
            + [f"{note_id}: {contents[note_id]!r} lacks some of {text!r}" for note_id, texts in known.items()
               if note_id in contents for text in texts if not kept_in(contents[note_id], text)])


def summary(text):
    """Which notes a notes.json holds and the shared note's last word, for telling the writes apart."""
    notes = json.loads(text)["notes"]
    shared = next(entry["content"] for entry in notes if entry["id"] == "shared")
    return f"{len(notes)} notes, the last {notes[-1]['id']}, shared ends {shared.split()[-1]}"


def test_kills_while_notes_arrive_leave_notes_json_whole_and_no_change_lost(launch_pellora, desktop):
    # Only the other computer changes the shared note, hidden so that nothing typed here reaches it;
    # what is typed here goes into the focused window: this computer's note, or one that just arrived.
    pellora = launch_pellora([note("shared", hidden=True, content="shared"), note("mine", x=860, content="mine")])
    # The texts of each note known to have been in notes.json: delivered, or read there.
    known = {"shared": {"shared"}, "mine": {"mine"}}
    shown = {"mine"}
    process = pellora.process
    chance = random.Random(25)
    log = []

    def read():
        text = pellora.notes_file.read_text()
        for entry in json.loads(text)["notes"]:
            known.setdefault(entry["id"], set()).add(entry["content"])
        log.append(f"read: {summary(text)}")
        return json.loads(text)["notes"]

    def deliver_change(round, number):
        # As the other computer's program would: the file as it is, with one note added (the first of
        # a round shown, the others hidden, so the windows stay few) and a word put at the shared
        # note's end.
        notes = read()
        new_id = f"r{round}d{number}"
        added = note(new_id, x=40 + 130 * round, y=460, hidden=number > 0, content=f"from there {round}.{number}",
                     createdAt=now_ms(), updatedAt=now_ms())
        (shared,) = [dict(entry, content=f"{entry['content']} w{round}.{number}", updatedAt=now_ms())
                     for entry in notes if entry["id"] == "shared"]
        deliver(pellora.data_dir, [shared if entry["id"] == "shared" else entry for entry in notes] + [added])
        known["shared"].add(shared["content"])
        known[new_id] = {added["content"]}
        shown.update([] if added["hidden"] else [new_id])
        log.append(f"delivered {new_id} and w{round}.{number}")

    def check(when):
        problems = lost(pellora.notes_file.read_text(), known)
        assert not problems, f"round {round} {when}: {problems}\n" + "\n".join(log)

    for round in range(6):
        windows = wait_until(lambda: (lambda found: found if len(found) == len(shown) else None)(
            desktop.windows_of(process.pid, "Pellora")), 30, what=f"{len(shown)} windows of the program")
        if round == 0:
            wait_for_live_page(pellora, windows)
        activate(desktop, max(windows, key=lambda window: desktop.geometry(window)[0]))
        # Done within the round: an xdotool killed mid-key would leave its key held down.
        typing = subprocess.Popen(["xdotool", "type", "--delay", "15", f" here{round}" * 8],
                                  env={**pellora.env, **desktop.env})
        # The other computer's deliveries and the kill at random instants of the round, some of the
        # deliveries coming while the program is down: the input of this round, not waits.
        start = time.monotonic()
        deliveries = sorted(chance.uniform(0, 1.6) for _ in range(8))
        kill_at = chance.uniform(0.2, 1.6)
        events = sorted([(at, "deliver", number) for number, at in enumerate(deliveries)] + [(kill_at, "kill", None)])
        for at, what, number in events:
            time.sleep(max(0.0, start + at - time.monotonic()))
            if what == "deliver":
                deliver_change(round, number)
            else:
                read()
                process.send_signal(signal.SIGKILL)
                process.wait(10)
                log.append("killed")
        typing.wait(30)
        check("after the kill")

        process = pellora.launch_again()
        wait_until(lambda: len(desktop.windows_of(process.pid, "Pellora")) == len(shown), 30,
                   what=f"the restarted program shows {len(shown)} notes")
        try:
            wait_until(lambda: not lost(pellora.notes_file.read_text(), known), 10, what="every change kept")
        except Timeout:
            check("after the restart")
        log.clear()


def test_an_arrival_that_lacks_our_notes_removes_none_of_them(launch_pellora):
    # As a fresh install or a broken tool writes: no notes, and no word of deleting any.
    pellora = launch_pellora([note("aaaa", content="one"), note("bbbb", x=600, content="two")])
    pellora.wait_for_windows(2)
    deliver(pellora.data_dir, '{"notes": []}')
    wait_until(lambda: sorted(entry["id"] for entry in (pellora_notes_or_none(pellora) or [])) == ["aaaa", "bbbb"]
               and not any(entry.get("deletedAt") for entry in pellora.notes()),
               what="both notes written back, neither deleted")
    assert len(pellora.windows()) == 2


def pellora_notes_or_none(pellora):
    try:
        return pellora.notes()
    except ValueError:
        return None


@pytest.mark.parametrize("target", ["private key", "notes document"])
def test_a_link_arriving_as_notes_json_is_refused_unread_and_saving_goes_on(launch_pellora, desktop, tmp_path, target):
    pellora = launch_pellora([note("aaaa", content="mine")])
    (window,) = pellora.wait_for_windows(1)
    wait_for_live_page(pellora)
    secret = "-----BEGIN OPENSSH PRIVATE KEY----- b3BlbnNzaC1rZXktdjEAAAAA"
    private = tmp_path / "private"
    private.mkdir(mode=0o700)
    linked = private / "id_ed25519"
    linked.write_text(secret if target == "private key"
                      else json.dumps({"notes": [note("bbbb", content=secret, updatedAt=now_ms())]}))
    temporary = pellora.data_dir / ".syncthing.notes.json.tmp"
    temporary.symlink_to(linked)
    os.rename(temporary, pellora.notes_file)

    wait_until(lambda: not pellora.notes_file.is_symlink() and pellora.notes_file.is_file(),
               what=lambda: f"a regular notes.json written in the link's place (stderr: {pellora.stderr()!r})")
    assert [entry["id"] for entry in pellora.notes()] == ["aaaa"]
    assert "is a symbolic link; it is not read" in pellora.stderr()
    wait_until(lambda: any("链接" in body for _, _, body in desktop.notifications()), what="one notification")
    for path in pellora.data_dir.rglob("*"):
        assert not path.is_file() or secret not in path.read_text(errors="replace"), path
    assert linked.read_text().find("OPENSSH") >= 0

    type_into(desktop, window, " still saved")
    content_becomes(pellora, "aaaa", "mine still saved", "typing saved after the link")
    assert pellora.process.poll() is None


def test_notes_deleted_elsewhere_go_to_the_recently_deleted_and_many_at_once_are_said(launch_pellora, desktop):
    ids = ["aaaa", "bbbb", "cccc", "dddd", "eeee"]
    pellora = launch_pellora([note(note_id, x=40 + 150 * number, content=f"note {note_id}")
                              for number, note_id in enumerate(ids)])
    pellora.wait_for_windows(5)
    # Only tombstones, dated a year ahead: deleted for good there, as if from a clock far off.
    year_ahead = now_ms() + 365 * 24 * 3600 * 1000
    deliver(pellora.data_dir, json.dumps({"notes": [], "tombstones": [{"id": note_id, "deletedAt": year_ahead}
                                                                      for note_id in ids]}))
    wait_until(lambda: not pellora.windows(), 20, what="every window gone")
    wait_until(lambda: all((stored(pellora, note_id) or {}).get("deletedAt") for note_id in ids),
               what="every note among the recently deleted in notes.json")
    for entry in pellora.notes():
        assert entry["deletedAt"] < now_ms() + 11 * 60 * 1000, entry
        assert entry["content"] == f"note {entry['id']}"
    wait_until(lambda: any("5 条便签" in body for _, _, body in desktop.notifications()), what="the count said")
    (kept,) = (pellora.data_dir / "backups").glob("notes-*-before-sync-*.json")
    assert sorted(entry["id"] for entry in json.loads(kept.read_text())["notes"] if not entry.get("deletedAt")) == ids


def test_kills_while_conflict_copies_are_taken_in_leave_every_note_in_notes_json_or_its_copy(launch_pellora):
    # Each round, forty copies each bring a note of their own; the kill comes at a random instant of
    # taking them in. A copy already moved into the backups must have its note in notes.json.
    pellora = launch_pellora([note("here", content="here")])
    pellora.wait_for_windows(1)
    process = pellora.process
    chance = random.Random(30)
    brought = []
    for round in range(20):
        ours = json.loads(pellora.notes_file.read_text())["notes"]
        copies = {}
        for number in range(40):
            note_id = f"r{round}c{number}"
            name = f"notes.sync-conflict-20261218-{round:02d}{number:04d}-ABCDEF7.json"
            copies[name] = note_id
            deliver(pellora.data_dir, ours + [note(note_id, hidden=True, content=f"only in {name}",
                                                   updatedAt=now_ms())], name)
        time.sleep(chance.uniform(0, 1.5))  # the kill's instant: the input of the round, not a wait
        process.send_signal(signal.SIGKILL)
        process.wait(10)
        brought.extend(copies.values())

        held = [entry["id"] for entry in json.loads(pellora.notes_file.read_text())["notes"]]
        for name, note_id in copies.items():
            assert note_id in held or (pellora.data_dir / name).exists(), f"round {round}: {note_id} lost"

        process = pellora.launch_again()
        wait_until(lambda: not any(pellora.data_dir.glob("notes.sync-conflict-*")), 30,
                   what=f"round {round}: every copy taken in after the restart")
        wait_until(lambda: (lambda ids: all(ids.count(note_id) == 1 for note_id in brought) and ids)(
            [entry["id"] for entry in pellora.notes()]), 10, what=f"round {round}: every note held once")


def test_arrivals_that_never_quiet_are_still_taken_in_during_the_burst(launch_pellora):
    pellora = launch_pellora([note("aaaa", content="here")])
    pellora.wait_for_windows(1)
    ours = pellora.notes()
    stop = threading.Event()
    delivered = []

    def burst():
        # A file every 10 ms for up to 8 s: each event would restart a settle that waited for quiet.
        while not stop.is_set() and len(delivered) < 800:
            deliver(pellora.data_dir, ours + [note("bbbb", x=600, content=f"arrival {len(delivered)}",
                                                   updatedAt=now_ms())])
            delivered.append(time.monotonic())
            time.sleep(0.01)

    sender = threading.Thread(target=burst)
    sender.start()
    try:
        pellora.wait_for_windows(2)
        assert not stop.is_set() and sender.is_alive(), "the window came only after the burst ended"
    finally:
        stop.set()
        sender.join()
