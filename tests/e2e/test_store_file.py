"""notes.json and its data directory in every state the program can find them in: a file behind a
symbolic link is written through the link, and only that file, whatever the link says later; a link
into a folder that others can change, or anything else that is no regular file, cannot be examined or
cannot be locked stops start-up and is left exactly as it was; our own crashes' litter in the data
directory goes, and nothing else."""

import fcntl
import json
import os
import pwd
import stat
import subprocess

import pytest

from conftest import EXECUTABLE, LOCK, USER
from desktop import note, wait_until, write_notes

# Notes that start-up would write at once (it shows the first of all-hidden notes): a program that
# went on instead of stopping would change them.
HIDDEN = [note("aaaa", hidden=True, content="kept")]


def dangling_link(scene):
    scene.notes.symlink_to(scene.outside / "missing.json")
    return (f"start-up failed: notes.json at {scene.notes} is a symbolic link to {scene.outside}/missing.json, "
            "which does not exist")


def fifo(scene):
    os.mkfifo(scene.notes)
    return f"start-up failed: notes.json at {scene.notes} is a FIFO, not a regular file"


def directory(scene):
    write_notes(scene.notes, HIDDEN)
    return f"start-up failed: notes.json at {scene.notes} is a directory, not a regular file"


def link_into_unsearchable_directory(scene):
    private = scene.outside / "private"
    write_notes(private, HIDDEN)
    private.chmod(0o000)
    scene.notes.symlink_to(private / "notes.json")
    return (f"start-up failed: notes.json at {scene.notes} is a symbolic link to {private}/notes.json, "
            "which cannot be examined: Permission denied")


def link_loop(scene):
    scene.notes.symlink_to("notes.json")
    return (f"start-up failed: notes.json at {scene.notes} is a symbolic link to {scene.notes}, "
            "which cannot be examined: Too many levels of symbolic links")


def link_into_a_folder_others_can_write(scene):
    shared = scene.outside / "shared"
    write_notes(shared, HIDDEN)
    scene.give_to_user(shared, shared / "notes.json")  # so that only the mode is wrong
    shared.chmod(0o777)
    scene.notes.symlink_to(shared / "notes.json")
    return (f"start-up failed: notes.json at {scene.notes} is a symbolic link to {shared}/notes.json, "
            f"which lies in {shared}, a folder that other accounts can write")


def link_into_another_accounts_folder(scene):
    if os.geteuid() != 0:
        pytest.skip("only root can make a folder that belongs to another account")
    foreign = scene.outside / "foreign"
    write_notes(foreign, HIDDEN)  # the tests' own (root's), not the program's user's
    scene.notes.symlink_to(foreign / "notes.json")
    return (f"start-up failed: notes.json at {scene.notes} is a symbolic link to {foreign}/notes.json, "
            f"which lies in {foreign}, a folder that belongs to another account")


def unwritable_lock_file(scene):
    write_notes(scene.data, HIDDEN)
    (scene.data / LOCK).write_text("")
    (scene.data / LOCK).chmod(0o400)
    return f"start-up failed: cannot open the lock file {scene.data / LOCK}: Permission denied"


def directory_in_place_of_the_lock_file(scene):
    write_notes(scene.data, HIDDEN)
    (scene.data / LOCK).mkdir()
    return f"start-up failed: cannot open the lock file {scene.data / LOCK}: Is a directory"


def lock_held_by_another_process(scene):
    write_notes(scene.data, HIDDEN)
    holder = open(scene.data / LOCK, "w")
    scene.give_to_user(scene.data / LOCK)  # so that only the lock keeps the program out
    fcntl.flock(holder, fcntl.LOCK_EX)
    scene.holder = holder
    return f"Pellora is already running for {scene.data}"


# Made after the scene is given to the program's user, so that what they make stays out of its reach.
@pytest.mark.parametrize("make, ending", [
    (dangling_link, "fails"),
    (fifo, "fails"),
    (directory, "fails"),
    (link_into_unsearchable_directory, "fails"),
    (link_loop, "fails"),
    (link_into_a_folder_others_can_write, "fails"),
    (link_into_another_accounts_folder, "fails"),
    (unwritable_lock_file, "fails"),
    (directory_in_place_of_the_lock_file, "fails"),
    (lock_held_by_another_process, "exits 0"),
], ids=lambda value: value.__name__.replace("_", " ") if callable(value) else value)
def test_a_store_that_cannot_be_served_safely_stops_start_up_and_stays_untouched(launch_pellora, scene, make,
                                                                                   ending):
    scene.give_to_user()
    line = make(scene)
    before = scene.snapshot()

    pellora = launch_pellora(user=USER, data_home=scene.data_home)

    exit_status = pellora.wait_for_exit()
    assert line + "\n" in pellora.stderr()
    assert (exit_status != 0) if ending == "fails" else (exit_status == 0)
    assert pellora.desktop.windows_of(pellora.pid) == []
    # The lock file is the one thing a stopped start-up may leave.
    after = scene.snapshot()
    lock = str((scene.data / LOCK).relative_to(scene.root))
    if lock not in before:
        after.pop(lock, None)
    assert after == before


def test_notes_are_written_through_a_symbolic_link_to_its_target(launch_pellora, scene):
    write_notes(scene.outside, HIDDEN)
    target = scene.outside / "notes.json"
    scene.notes.symlink_to(os.path.relpath(target, scene.data))
    (scene.data / LOCK).write_text("")
    scene.give_to_user()
    # The program may write only beside the target: a temporary file beside the link would fail.
    os.chown(scene.data, os.geteuid(), os.getegid())
    scene.data.chmod(0o555)

    pellora = launch_pellora(user=USER, data_home=scene.data_home)

    pellora.wait_for_windows(1)
    wait_until(lambda: not pellora.notes()[0]["hidden"], what=lambda: f"the note shown and saved: {pellora.stderr()!r}")
    assert pellora.notes()[0]["content"] == "kept"
    assert os.readlink(scene.notes) == os.path.relpath(target, scene.data)
    assert sorted(path.name for path in scene.outside.iterdir()) == ["notes.json"]
    assert sorted(path.name for path in scene.data.iterdir()) == ["notes.json", LOCK]


def test_the_link_is_followed_once_and_a_link_changed_later_redirects_no_write(launch_pellora, scene):
    write_notes(scene.outside, [note("aaaa")])
    target = scene.outside / "notes.json"
    target.chmod(0o640)
    scene.notes.symlink_to(target)
    pellora = launch_pellora(data_home=scene.data_home)
    pellora.wait_for_windows(1)
    # What someone who can change the link would aim it at: any file of the user's.
    victim = scene.root / "victim"
    victim.write_text("precious")
    victim.chmod(0o644)
    swapped = scene.data / "swapped"
    swapped.symlink_to(victim)
    os.replace(swapped, scene.notes)

    hidden = subprocess.run([str(EXECUTABLE), "--hide-all"], env=pellora.env, capture_output=True, text=True,
                            timeout=30)

    assert hidden.returncode == 0, hidden.stderr
    assert [stored["hidden"] for stored in json.loads(target.read_text())["notes"]] == [True]
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert victim.read_text() == "precious" and stat.S_IMODE(victim.stat().st_mode) == 0o644
    assert os.readlink(scene.notes) == str(victim)


def test_only_our_own_temporary_files_in_the_data_directory_are_removed_at_start_up(launch_pellora, scene):
    write_notes(scene.outside, [note("aaaa")])
    scene.notes.symlink_to(scene.outside / "notes.json")
    stale = [".notes.json.pellora-a1B2c3", ".notes.json.pellora-Zz9Zz9"]
    look_alikes = [".notes.json.a1B2c3", ".notes.json.backup", "notes.json.undecodable-1"]
    for name in stale + look_alikes:
        (scene.data / name).write_text("{ cut off")
    # Beside the link's target the lock of the data directory guards nothing: even our own names stay.
    beside_target = look_alikes + stale
    for name in beside_target:
        (scene.outside / name).write_text("{ cut off")
    odd = [".notes.json.pellora-dir000"]
    (scene.data / odd[0]).mkdir()
    if os.geteuid() == 0:
        odd.append(".notes.json.pellora-other0")
        (scene.data / odd[1]).write_text("another account's")
        entry = pwd.getpwnam(USER)
        os.chown(scene.data / odd[1], entry.pw_uid, entry.pw_gid)

    pellora = launch_pellora(data_home=scene.data_home)

    pellora.wait_for_windows(1)
    wait_until(lambda: not any((scene.data / name).exists() for name in stale), what="the stale files removed")
    assert all((scene.data / name).read_text() == "{ cut off" for name in look_alikes)
    assert all((scene.data / name).exists() for name in odd)
    assert all((scene.outside / name).read_text() == "{ cut off" for name in beside_target)


@pytest.mark.parametrize("existing", [False, True], ids=["new", "existing"])
def test_a_new_data_directory_is_private_and_an_existing_one_keeps_its_mode(launch_pellora, scene, existing):
    if existing:
        scene.data.chmod(0o755)
        expected = {scene.data: 0o755}
    else:
        scene.data.rmdir()
        scene.data_home.rmdir()
        expected = {scene.data_home: 0o700, scene.data: 0o700}

    pellora = launch_pellora(data_home=scene.data_home)

    pellora.wait_for_windows(1)
    wait_until(pellora.notes_file.exists, what="the first note saved")
    assert {path: stat.S_IMODE(path.stat().st_mode) for path in expected} == expected
