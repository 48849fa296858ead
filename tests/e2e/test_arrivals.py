"""Notes that reach the data folder from another computer through a sync tool: the tool writes a
temporary file beside notes.json and renames it over it, keeping the sender's old time. The program
merges what arrives with what it holds, writes the merge back only when it differs, and its windows
follow."""

import json
import os
import time

from desktop import note, wait_until
from helpers import now_ms, type_into, wait_for_live_page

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


def test_a_syncthing_conflict_copy_is_merged_and_moved_into_the_backups(launch_pellora):
    pellora = launch_pellora([note("aaaa", content="here")])
    pellora.wait_for_windows(1)
    wait_for_live_page(pellora)

    name = "notes.sync-conflict-20261217-101112-ABCDEF7.json"
    copy = [pellora.notes()[0], note("bbbb", x=600, content="only in the copy", updatedAt=now_ms())]
    deliver(pellora.data_dir, copy, name)
    pellora.wait_for_windows(2)
    wait_until(lambda: stored(pellora, "bbbb") is not None, what="the copy's note in notes.json")
    wait_until(lambda: (pellora.data_dir / "backups" / name).exists(), what="the copy moved into the backups")
    assert not (pellora.data_dir / name).exists()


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
