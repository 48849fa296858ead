#include "core/app_state.h"
#include "core/sync/arrivals.h"
#include "core/sync/local_placements.h"

#include "tests/core/file_checks.h"
#include "tests/support/clock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace pellora {
namespace {

using testing::SetClock;
using testing::TempDir;
using testing::stored_note;
using testing::read_text;
using testing::write_text;
using testing::give_to_other_account;

// As a sync tool delivers a file: written beside it, renamed over it, keeping the sender's old time.
void deliver(const std::filesystem::path& path, std::string_view bytes)
{
    const auto temporary = path.parent_path() / ".syncthing.notes.json.tmp";
    write_text(temporary, bytes);
    std::filesystem::last_write_time(temporary, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    std::filesystem::rename(temporary, path);
}

void deliver(const std::filesystem::path& path, const std::vector<Note>& notes)
{
    deliver(path, encode_store_file(notes));
}

struct Folder {
    TempDir temp;
    StickyStore store;
    Intake intake;

    explicit Folder(const std::vector<Note>& notes)
    {
        write_text(temp.path() / "notes.json", encode_store_file(notes));
        auto loaded = load_store(temp.path());
        EXPECT_TRUE(loaded) << loaded.error();
        store = std::move(*loaded);
    }
    std::filesystem::path file() const { return temp.path() / "notes.json"; }
    std::string content_of(std::string_view id) const { return find_note(const_cast<StickyStore&>(store), id)->content; }
    StoreFile on_disk() const { return *decode_store_file(read_text(file())); }
};

Status set_text(Folder& folder, std::string id, std::string text, SetClock& clock)
{
    clock.now += 1000;
    return change_store(folder.store, folder.intake, [&](StickyStore& changing) -> Status {
        auto updated = update_note(changing, {.id = std::move(id), .content = std::move(text)}, clock);
        if (!updated)
            return fail(updated.error());
        return {};
    });
}

TEST(TakeArrival, TellsOurOwnFileByItsBytesWhateverItsTimeOrInode)
{
    Folder folder({stored_note("a", 10, "one")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "two", clock));
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::none);

    // Our own file coming back through the sync tool: a new inode and an old time, the same bytes.
    deliver(folder.file(), read_text(folder.file()));
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::none);
    EXPECT_TRUE(folder.intake.changed.empty());
    // That file is the one the next write replaces.
    ASSERT_TRUE(set_text(folder, "a", "two", clock));
    deliver(folder.file(), read_text(folder.file()));

    // Other bytes under the same old time are news.
    auto theirs = folder.on_disk().notes;
    theirs[0].content = "two\nthree";
    theirs[0].updated_at += 5;
    deliver(folder.file(), theirs);
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    EXPECT_EQ(folder.content_of("a"), "two\nthree");
    ASSERT_EQ(folder.intake.changed.size(), 1u);
    EXPECT_EQ(folder.intake.changed[0].event.kind, MergeKind::updated);
    EXPECT_TRUE(folder.intake.changed[0].was_open);
}

TEST(TakeArrival, AWriteMergesWhatArrivedInsteadOfReplacingIt)
{
    Folder folder({stored_note("a", 10, "ours"), stored_note("b", 10, "theirs")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "ours changed", clock));
    // The other computer had not seen that write when it changed b.
    deliver(folder.file(), {stored_note("a", 10, "ours"), stored_note("b", 500, "theirs changed")});

    ASSERT_TRUE(set_text(folder, "a", "ours changed again", clock));
    EXPECT_EQ(folder.content_of("a"), "ours changed again");
    EXPECT_EQ(folder.content_of("b"), "theirs changed");
    const auto disk = folder.on_disk();
    EXPECT_EQ(disk.notes[0].content, "ours changed again");
    EXPECT_EQ(disk.notes[1].content, "theirs changed");
}

TEST(TakeArrival, EditsInTurnOnEachComputerFollowEachOtherWithoutConflict)
{
    Folder folder({stored_note("a", 10, "first")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "first\nsecond", clock));
    // The other computer took our write, then added a line.
    deliver(folder.file(), {stored_note("a", clock.now + 5000, "first\nsecond\nthird")});
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    EXPECT_EQ(folder.content_of("a"), "first\nsecond\nthird");
    EXPECT_FALSE(folder.intake.changed[0].event.text_conflict);
}

TEST(TakeArrival, AWindowMovedThereSinceOurEditIsNoChangeToMergeAgainstIt)
{
    Folder folder({stored_note("a", 10, "kept here")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "kept here there", clock));
    const auto ours = read_text(folder.file());
    // The other computer had not seen our edit when its window reported a new place, a newer time.
    auto moved = stored_note("a", clock.now + 5000, "kept here");
    moved.x = 40;
    deliver(folder.file(), {moved});
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    EXPECT_EQ(folder.content_of("a"), "kept here there");

    // Our edit comes back as the sync tool's conflict copy of it: nothing more to take.
    merge_arrived(folder.store, *decode_store_file(ours), read_text(folder.file()), folder.intake, clock);
    EXPECT_EQ(folder.content_of("a"), "kept here there");
    for (const ArrivedNote& arrived : folder.intake.changed)
        EXPECT_FALSE(arrived.event.text_conflict);
}

TEST(WrittenHere, TellsTheFilesThisComputerWroteFromThoseItRead)
{
    Folder folder({stored_note("a", 10, "one")});
    const auto loaded = read_text(folder.file());
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "two", clock));
    const auto first_write = read_text(folder.file());
    ASSERT_TRUE(set_text(folder, "a", "three", clock));
    EXPECT_FALSE(written_here(folder.store, loaded));
    EXPECT_TRUE(written_here(folder.store, first_write));
    EXPECT_TRUE(written_here(folder.store, read_text(folder.file())));
}

TEST(TakeArrival, WhenTheSyncToolKeptOurWriteAsideTheArrivalIsNotTakenAsGrownFromIt)
{
    for (const bool ours_aside : {false, true}) {
        SCOPED_TRACE(ours_aside);
        Folder folder({stored_note("a", 10, "both")});
        SetClock clock(1000);
        ASSERT_TRUE(set_text(folder, "a", "both one", clock));
        if (ours_aside)
            std::filesystem::rename(folder.file(), folder.temp.path() / "notes.sync-conflict-20261218-011659-ABCDEF7.json");
        // Written there later by the clock: grown from ours, or changed apart from it.
        deliver(folder.file(), {stored_note("a", clock.now + 5000, "both three")});
        EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
        EXPECT_EQ(folder.content_of("a"), ours_aside ? "both three\n" + std::string(merge_conflict_separator) + "\nboth one"
                                                     : "both three");
    }
}

TEST(MergeArrived, AConflictCopyGrewFromOurWritesBeforeTheOneItStandsAgainst)
{
    Folder folder({stored_note("a", 10, "kept")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "kept here", clock));
    // There the word was taken in and another typed; here the window reported its place meanwhile.
    const auto theirs = stored_note("a", clock.now + 500, "kept here there");
    clock.now += 1000;
    ASSERT_TRUE(change_store(folder.store, folder.intake, [&](StickyStore& store) { return set_note_placement(store, {"a", 5, 5, 320, 260}); }));
    merge_arrived(folder.store, {.notes = {theirs}}, read_text(folder.file()), folder.intake, clock);
    EXPECT_EQ(folder.content_of("a"), "kept here there");
}

TEST(TakeArrival, OurWritesBeforeTheOneTheSyncToolKeptAsideAreNoBaseTheirTextDoesNotCarry)
{
    // Here a line typed into one note, then a word into another; there, later by the clock, a line of
    // the first note changed. Our last write is kept aside as the sync tool's conflict copy.
    const struct {
        const char* what;
        const char* theirs;
    } cases[] = {
        // The folder was paused: none of ours went there, and our line is no more theirs to remove.
        {"paused", "begin\nmid there\nend"},
        // Our first write went there and was typed on from: that write is the base.
        {"delivered", "top\nbegin\nmid there\nend"},
    };
    for (const auto& [what, their_text] : cases) {
        SCOPED_TRACE(what);
        Folder folder({stored_note("shared", 10, "begin\nmid\nend"), stored_note("mine", 10, "first's")});
        SetClock clock(1000);
        ASSERT_TRUE(set_text(folder, "shared", "top\nbegin\nmid\nend", clock));
        ASSERT_TRUE(set_text(folder, "mine", "first's zqtwo", clock));
        std::filesystem::rename(folder.file(), folder.temp.path() / "notes.sync-conflict-20261218-011659-ABCDEF7.json");
        deliver(folder.file(), {stored_note("shared", clock.now + 5000, their_text), stored_note("mine", 10, "first's")});

        EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
        EXPECT_EQ(folder.content_of("shared"), "top\nbegin\nmid there\nend");
        EXPECT_FALSE(folder.intake.changed.at(0).event.text_conflict);
        EXPECT_EQ(folder.content_of("mine"), "first's zqtwo");
    }
}

TEST(TakeArrival, TheSameNoteChangedOnBothKeepsBothTexts)
{
    Folder folder({stored_note("a", 10, "base")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "ours", clock));
    deliver(folder.file(), {stored_note("a", 500, "theirs")});
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    EXPECT_EQ(folder.content_of("a"), "ours\n" + std::string(merge_conflict_separator) + "\ntheirs");
    EXPECT_TRUE(folder.intake.changed[0].event.text_conflict);
}

TEST(TakeArrival, FallsBackOnTheHistorysVersionAtOrBeforeTheirChange)
{
    Folder folder({stored_note("a", 10, "l1\nmid\nl3")});
    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "l1 ours\nmid\nl3", clock));
    ASSERT_TRUE(set_text(folder, "a", "l1 ours again\nmid\nl3", clock));
    std::optional<std::int64_t> asked;
    folder.intake.versions = [&](std::string_view, std::int64_t at_or_before) -> std::optional<Note> {
        asked = at_or_before;
        return stored_note("a", 0, "l1 ours\nmid\nl3");
    };
    // Older than both files this computer knows, and changed from neither: only the history knows.
    deliver(folder.file(), {stored_note("a", 5, "l1 ours\nmid\nl3 theirs")});
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(folder.content_of("a"), "l1 ours again\nmid\nl3 theirs");
}

TEST(TakeArrival, WritesBackOnlyWhatDiffersFromWhatArrived)
{
    Folder folder({stored_note("a", 10, "one")});
    deliver(folder.file(), {stored_note("a", 20, "one, then two")});
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::merged);
    const auto writes = folder.store.writes;
    struct stat before {};
    ASSERT_EQ(::stat(folder.file().c_str(), &before), 0);
    ASSERT_TRUE(write_if_changed(folder.store));
    struct stat after {};
    ASSERT_EQ(::stat(folder.file().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(folder.store.writes, writes);
}

TEST(ChangeStore, AFileThatArrivesWhileTheChangeIsMadeIsTakenInAndTheChangeWrittenOnIt)
{
    Folder folder({stored_note("a", 10, "one"), stored_note("b", 10, "bee")});
    SetClock clock{100};
    const auto changed = change_store(folder.store, folder.intake, [&](StickyStore& store) {
        deliver(folder.file(), {stored_note("a", 10, "one"), stored_note("b", 20, "bee, then more")});
        return update_note(store, {.id = "a", .content = "one, changed here"}, clock);
    });
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(folder.content_of("a"), "one, changed here");
    EXPECT_EQ(folder.content_of("b"), "bee, then more");
    EXPECT_EQ(folder.on_disk().notes, folder.store.notes);
}

TEST(LocalPlacements, AWindowMovedHereWritesOnlyThisComputersFileAndAnotherPlaceArrivingIsNotWrittenBack)
{
    Folder folder({stored_note("a", 10, "one")});
    TempDir data;
    const auto places = data.path() / std::string(placements_file_name);
    ASSERT_TRUE(keep_placements_in(folder.store, places));
    const auto shared = read_text(folder.file());

    AppState state;
    **store_mut(state) = std::move(folder.store);
    ASSERT_TRUE(change_placements(state, [&](StickyStore& store) {
        return set_note_placement(store, {"a", 700, 80, 400, 300});
    }));
    EXPECT_EQ(read_text(folder.file()), shared);
    EXPECT_NE(read_text(places).find(R"("x":700.0)"), std::string::npos) << read_text(places);

    // The other computer's own place for it comes with its edit: the edit is taken, the place is not,
    // and nothing is written back for it.
    auto theirs = stored_note("a", 20, "one, then two");
    theirs.x = 5;
    deliver(folder.file(), {theirs});
    auto taken = with_loaded_store(state, [](StickyStore& store, Intake& intake) -> Result<std::uint64_t> {
        EXPECT_EQ(*take_arrival(store, intake), Arrival::merged);
        const auto writes = store.writes;
        EXPECT_TRUE(write_if_changed(store));
        EXPECT_EQ(store.notes[0].content, "one, then two");
        EXPECT_EQ(store.notes[0].x, 700);
        EXPECT_EQ(store.notes[0].updated_at, 20) << "a move here is no change to the note";
        return store.writes - writes;
    });
    EXPECT_EQ(*taken, 0u);

    // Read again at the next start.
    auto again = load_store(folder.temp.path());
    ASSERT_TRUE(again);
    ASSERT_TRUE(keep_placements_in(*again, places));
    EXPECT_EQ(again->notes[0].x, 700);
    EXPECT_EQ(again->notes[0].width, 400);
}

TEST(LocalPlacements, ABadFileLeavesThePlacesInNotesJsonAndIsWrittenAnewAtTheNextMove)
{
    Folder folder({stored_note("a", 10, "one")});
    TempDir data;
    const auto places = data.path() / std::string(placements_file_name);
    write_text(places, "{\"placements\": 3}");
    const auto kept = keep_placements_in(folder.store, places);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), places.string() + " holds no places of windows");
    EXPECT_EQ(folder.store.notes[0].width, 320);
    folder.store.notes[0].x = 9;
    ASSERT_TRUE(write_local_placements(folder.store));
    ASSERT_TRUE(keep_placements_in(folder.store, places));
    EXPECT_EQ(folder.store.notes[0].x, 9);
}

TEST(TakeArrival, AnUndecodableArrivalIsKeptAsideAndTheNextWritePutsAGoodFileBack)
{
    Folder folder({stored_note("a", 10, "one")});
    const std::string half = encode_store_file(std::vector{stored_note("a", 10, "one")}).substr(0, 20);
    deliver(folder.file(), half);
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::undecodable);
    EXPECT_EQ(read_text(folder.temp.path() / "notes.json.undecodable-1"), half);
    EXPECT_EQ(folder.content_of("a"), "one");
    // Met again, it is no news.
    EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::none);

    SetClock clock(1000);
    ASSERT_TRUE(set_text(folder, "a", "two", clock));
    EXPECT_EQ(folder.on_disk().notes.at(0).content, "two");
}

// What other computers or accounts may put at notes.json's name in a shared folder, each renamed in
// as a sync tool would.
TEST(TakeArrival, WhatIsNoFileOfTheUsersOwnIsRefusedUnreadAndTheNextWritePutsARegularFileInItsPlace)
{
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path& made, const std::filesystem::path& elsewhere)> make;
        bool replaceable = true;
    };
    const std::vector<Case> cases{
        {"a link to a private file",
         [](const auto& made, const auto& elsewhere) {
             write_text(elsewhere, "-----BEGIN OPENSSH PRIVATE KEY-----");
             std::filesystem::create_symlink(elsewhere, made);
         }},
        {"a link to a notes document",
         [](const auto& made, const auto& elsewhere) {
             write_text(elsewhere, encode_store_file(std::vector{stored_note("b", 20, "from the link")}));
             std::filesystem::create_symlink(elsewhere, made);
         }},
        {"a FIFO", [](const auto& made, const auto&) { ASSERT_EQ(::mkfifo(made.c_str(), 0600), 0); }},
        {"another account's file",
         [](const auto& made, const auto&) {
             // Only root can give a file away; others leave this case out.
             if (::geteuid() != 0)
                 return;
             write_text(made, encode_store_file(std::vector{stored_note("b", 20, "theirs")}));
             ASSERT_EQ(::chmod(made.c_str(), 0644), 0);
             give_to_other_account(made);
         }},
        {"a folder", [](const auto& made, const auto&) { std::filesystem::create_directory(made); }, false},
    };
    for (const auto& [name, make, replaceable] : cases) {
        SCOPED_TRACE(name);
        Folder folder({stored_note("a", 10, "one")});
        TempDir private_dir;
        const auto elsewhere = private_dir.path() / "id_ed25519";
        const auto made = folder.temp.path() / ".syncthing.notes.json.tmp";
        make(made, elsewhere);
        if (!std::filesystem::exists(std::filesystem::symlink_status(made)))
            continue;
        // A folder cannot be renamed over a file: the file went first.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(made)))
            std::filesystem::remove(folder.file());
        std::filesystem::rename(made, folder.file());

        EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::refused);
        EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::none) << "refused once, said once";
        EXPECT_EQ(folder.store.notes.size(), 1u);
        EXPECT_TRUE(folder.intake.changed.empty());
        for (const auto& entry : std::filesystem::directory_iterator(folder.temp.path()))
            EXPECT_EQ(entry.path().filename().string().find("undecodable"), std::string::npos) << entry.path();

        SetClock clock(1000);
        const auto written = set_text(folder, "a", "two", clock);
        if (!replaceable) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), "cannot replace " + folder.file().string() + ": it is a directory");
            continue;
        }
        ASSERT_TRUE(written) << written.error();
        struct stat info {};
        ASSERT_EQ(::lstat(folder.file().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.on_disk().notes.size(), 1u);
        EXPECT_EQ(folder.on_disk().notes[0].content, "two");
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_NE(read_text(elsewhere).find(name == "a link to a private file" ? "PRIVATE KEY" : "from the link"),
                      std::string::npos);
        }
    }
}

TEST(TakeArrival, AnUndecodableArrivalInAChosenFolderIsKeptInTheDataDirectoryNeverInTheSharedOne)
{
    TempDir shared;
    TempDir data;
    write_text(shared.path() / "notes.json", encode_store_file(std::vector{stored_note("a", 10, "one")}));
    auto store = load_store_in(shared.path(), data.path());
    ASSERT_TRUE(store) << store.error();
    deliver(shared.path() / "notes.json", "-----BEGIN OPENSSH PRIVATE KEY-----");
    Intake intake;
    EXPECT_EQ(*take_arrival(*store, intake), Arrival::undecodable);
    EXPECT_EQ(read_text(data.path() / "notes.json.undecodable-1"), "-----BEGIN OPENSSH PRIVATE KEY-----");
    EXPECT_FALSE(std::filesystem::exists(shared.path() / "notes.json.undecodable-1"));
}

TEST(TakeArrival, PastTheLimitsAnArrivalIsKeptAsideAndNotTakenIn)
{
    const auto many = [](std::size_t count) {
        std::vector<Note> notes;
        for (std::size_t index = 0; index < count; ++index)
            notes.push_back(stored_note("n" + std::to_string(index), 20));
        return notes;
    };
    struct Case {
        std::string name;
        std::function<std::string()> bytes;
        Arrival expected;
    };
    const std::vector<Case> cases{
        {"a note just at the limit",
         [] { return encode_store_file(std::vector{stored_note("b", 20, std::string(max_note_text_bytes, 'x'))}); },
         Arrival::merged},
        {"a note past it",
         [] { return encode_store_file(std::vector{stored_note("b", 20, std::string(max_note_text_bytes + 1, 'x'))}); },
         Arrival::undecodable},
        {"notes just at the limit", [&] { return encode_store_file(many(max_arrival_notes)); }, Arrival::merged},
        {"notes past it", [&] { return encode_store_file(many(max_arrival_notes + 1)); }, Arrival::undecodable},
        {"a document past the limit", [] { return std::string(max_arrival_bytes + 1, ' '); }, Arrival::undecodable},
    };
    for (const auto& [name, bytes, expected] : cases) {
        SCOPED_TRACE(name);
        Folder folder({stored_note("a", 10, "one")});
        const auto arriving = bytes();
        deliver(folder.file(), arriving);
        EXPECT_EQ(*take_arrival(folder.store, folder.intake), expected);
        if (expected == Arrival::merged)
            continue;
        EXPECT_EQ(folder.store.notes, std::vector{stored_note("a", 10, "one")});
        std::uintmax_t kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.temp.path()))
            if (entry.path().filename() != "notes.json")
                kept = std::filesystem::file_size(entry.path());
        EXPECT_EQ(kept, arriving.size()) << "kept aside whole";
        EXPECT_EQ(*take_arrival(folder.store, folder.intake), Arrival::none);
        // Written back in its place, as the folder watch writes after taking something in.
        ASSERT_TRUE(write_if_changed(folder.store));
        EXPECT_EQ(folder.on_disk().notes, std::vector{stored_note("a", 10, "one")});
    }
}

// Times as they arrive, against what this computer holds; the clock reads `now`.
TEST(MergeArrived, TimesFromAheadAreBoundedAndADeletionThatArrivesLeavesItsThirtyDaysHere)
{
    static constexpr std::int64_t now = 1'800'000'000'000;
    static constexpr std::int64_t year = 365LL * 24 * 60 * 60 * 1000;
    static constexpr std::int64_t far_future = 253'402'214'400'000;  // 9999-12-31
    const auto deleted = [](Note note, std::int64_t at) {
        note.deleted_at = at;
        note.hidden_before_delete = false;
        note.hidden = true;
        return note;
    };
    struct Case {
        std::string name;
        std::vector<Note> theirs;
        std::vector<Tombstone> their_tombstones;
        std::function<void(const Note& merged)> check;
    };
    const std::vector<Case> cases{
        {"a note stamped 9999",
         {stored_note("a", far_future, "one, then two")},
         {},
         [](const Note& note) {
             EXPECT_EQ(note.content, "one, then two");
             EXPECT_EQ(note.updated_at, now + clock_allowance_ms);
         }},
        {"a deletion dated 5000",
         {deleted(stored_note("a", 6000, "one"), 5000)},
         {},
         [](const Note& note) { EXPECT_EQ(note.deleted_at, now); }},
        {"a deletion from a clock a month behind",
         {deleted(stored_note("a", now - year / 12, "one"), now - year / 12)},
         {},
         [](const Note& note) { EXPECT_EQ(note.deleted_at, now); }},
        {"a deletion a moment ago keeps its time",
         {deleted(stored_note("a", now - 2000, "one"), now - 2000)},
         {},
         [](const Note& note) { EXPECT_EQ(note.deleted_at, now - 2000); }},
        {"a tombstone a year ahead: among the recently deleted, at most the allowance ahead",
         {},
         {{"a", now + year}},
         [](const Note& note) {
             EXPECT_EQ(note.content, "one");
             EXPECT_EQ(note.deleted_at, now + clock_allowance_ms);
         }},
        {"a tombstone dated 9999 against a note changed here since the file both saw",
         {},
         {{"a", far_future}},
         [](const Note&) {}},
    };
    for (const auto& [name, theirs, tombstones, check] : cases) {
        SCOPED_TRACE(name);
        Folder folder({stored_note("a", 10, "one")});
        SetClock clock(now);
        const bool changed_here = name.find("changed here") != std::string::npos;
        if (changed_here) {
            ASSERT_TRUE(set_text(folder, "a", "one, typed here", clock));
        }
        merge_arrived(folder.store, {theirs, tombstones}, "", folder.intake, clock);
        Note* merged = find_note(folder.store, "a");
        ASSERT_NE(merged, nullptr) << "no note is gone for good that this computer did not delete";
        if (changed_here) {
            EXPECT_FALSE(merged->deleted_at);
            EXPECT_EQ(merged->content, "one, typed here");
        }
        check(*merged);
        for (const Tombstone& tombstone : folder.store.tombstones)
            EXPECT_LE(tombstone.deleted_at, now + clock_allowance_ms);
    }
}

TEST(MergeArrived, ANoteThatArrivesTwiceUnderOneIdIsTakenOnceTheOneChangedLast)
{
    Folder folder({stored_note("a", 10, "one")});
    SetClock clock(1000);
    merge_arrived(folder.store, {.notes = {stored_note("b", 30, "older"), stored_note("b", 40, "newer"), stored_note("b", 35, "between")}}, "", folder.intake, clock);
    ASSERT_EQ(folder.store.notes.size(), 2u);
    EXPECT_EQ(folder.content_of("b"), "newer");
}

TEST(UpdateNote, AnEditMadeFromAnOlderTextIsMergedWithWhatArrivedSince)
{
    StickyStore store;
    store.notes = {stored_note("a", 10, "l1\nmid\nl3 arrived")};
    SetClock clock(1000);
    auto updated = update_note(store, {.id = "a", .content = "l1 typed\nmid\nl3", .base_content = "l1\nmid\nl3"}, clock);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->content, "l1 typed\nmid\nl3 arrived");
    // Made from the text there now: taken as it is.
    updated = update_note(store, {.id = "a", .content = "new", .base_content = "l1 typed\nmid\nl3 arrived"}, clock);
    EXPECT_EQ(updated->content, "new");
}

TEST(ConflictCopies, AreToldByTheNamesSyncToolsGiveThem)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"notes.sync-conflict-20261217-101112-ABCDEF7.json", true},
        {"notes (conflicted copy 2026-12-17 101112).json", true},
        {"notes (Jane Doe's conflicted copy 2026-12-17).json", true},
        {"notes (Jane Doe's conflicted copy 2026-12-17) (1).json", true},
        {"notes.json", false},
        {"notes.json.undecodable-1", false},
        {"notes.sync-conflict-20261217-101112-ABCDEF7.json.tmp", false},
        {"other.sync-conflict-20261217-101112-ABCDEF7.json", false},
        {"notes (copy).json", false},
        {"backups", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_conflict_copy(name), expected) << name;
}

// Copies that cannot be looked for must be said, not taken for none: they wait in the folder unseen.
TEST(ConflictCopies, AFolderThatCannotBeListedFailsNamingIt)
{
    TempDir temp;
    const auto copy = temp.path() / "notes.sync-conflict-20261217-101112-ABCDEF7.json";
    write_text(copy, "{}");
    const auto found = conflict_copies(temp.path());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::vector{copy});

    const auto not_a_folder = conflict_copies(copy);
    ASSERT_FALSE(not_a_folder.has_value());
    EXPECT_NE(not_a_folder.error().find("cannot look for conflict copies in " + copy.string()), std::string::npos);
}

}
}
