/*
 * Tests how notes and conflict copies that a sync tool puts beside notes.json are taken into the
 * loaded store. Tests write files into the private folder, mostly call follow_arrivals themselves
 * in place of the folder's handler, and then check memory, disk, windows and backups. Windows of
 * arrived notes are made later, by idle tasks that the test runs one by one. start_with has to
 * come before deliver, because it writes the notes.json that the delivery replaces.
 */
#include "windows/arrivals.h"

#include "windows/note_windows.h"
#include "tests/support/note_world.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

namespace pellora {
namespace {

using testing::make_note;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class Arrivals : public testing::NoteWorld {
protected:
    // notes.json holds `here`, written by this program.
    void start_with(std::vector<Note> here)
    {
        // Called before the guard below is taken, as load locks the store itself and releases it
        // on return.
        load(std::move(here));
        auto guard = store_mut(state);
        ASSERT_TRUE(guard.has_value() && (*guard)->has_value());
        // load fills the memory; this puts the same notes into the file.
        ASSERT_TRUE(persist((*guard)->value()));
    }

    // As a sync tool delivers: a temporary file renamed over notes.json.
    void deliver(const std::vector<Note>& theirs)
    {
        const auto temporary = notes_file().parent_path() / ".notes.json.tmp";
        // The unnamed stream closes at the end of this statement, so the content is complete
        // before the rename. The temporary file lies in the same folder, which lets the rename
        // replace notes.json in one step.
        std::ofstream(temporary, std::ios::binary) << encode_store_file(theirs);
        std::filesystem::rename(temporary, notes_file());
    }

    // Shared by the follow_arrivals calls of a test, so that a second pass can know what the first
    // one did.
    std::shared_ptr<ArrivalsFollowed> followed = std::make_shared<ArrivalsFollowed>();
};

TEST_F(Arrivals, WindowsOfArrivingNotesOpenUnfocusedABatchAtATimeFromTheIdleLoop)
{
    // Stands on both sides, so it is no new note and must get no window from the delivery.
    const Note typed_in = make_note("here");
    start_with({typed_in});
    std::vector<Note> theirs{typed_in};
    for (int index = 0; index < 12; ++index)
        theirs.push_back(make_note("arrived" + std::to_string(index)));
    deliver(theirs);

    follow_arrivals(app(), followed);
    EXPECT_THAT(steps({"build ", "show "}), IsEmpty()) << "no window made inside the folder's handler";

    // One arrived since and hidden before its turn stays hidden.
    ASSERT_TRUE(hide_note_from_app(app(), "arrived11"));
    // Starts the count afresh; the log is then left alone between the two batches, so the last
    // check covers both.
    shell.clear_log();
    ASSERT_TRUE(shell.run_next_idle_task());
    EXPECT_THAT(steps({"build ", "show "}), SizeIs(note_windows_per_batch));
    ASSERT_TRUE(shell.run_next_idle_task());
    // Nothing is left to run: the twelve arrivals were dealt with in two batches.
    EXPECT_FALSE(shell.run_next_idle_task());

    const auto opened = steps({"build ", "show "});
    // Twelve arrived and one was hidden in the meantime, which leaves eleven, with one logged step
    // for each window.
    EXPECT_THAT(opened, SizeIs(11));
    EXPECT_THAT(opened, Each(EndsWith(" unfocused")));
    EXPECT_EQ(shell.window("note-arrived11"), nullptr);
    EXPECT_THAT(shell.entries("build note-here"), IsEmpty());
}

TEST_F(Arrivals, AnArrivalThatLacksOurNotesIsWrittenBackWithEveryOneOfThem)
{
    start_with({make_note("one"), make_note("two")});
    // An empty list is not taken as a deletion of our two notes: they stay in memory and go back
    // into the file.
    deliver({});
    follow_arrivals(app(), followed);
    EXPECT_THAT(written(), SizeIs(2));
    EXPECT_THAT(stored(), SizeIs(2));
}

TEST_F(Arrivals, OpenNotesWindowsAreToldWhatArrivedAndReLevelledOnlyWhenTheirPinChanged)
{
    Note text = make_note("text");
    Note pin = make_note("pin");
    start_with({text, pin});
    window_for(text);
    window_for(pin);
    text.content = "changed there";
    pin.pinned = true;
    // Both sides start with the same updated_at, so the delivered notes need a later one to count
    // as newer than ours.
    for (Note* changed : {&text, &pin})
        changed->updated_at += 1000;
    deliver({text, pin});

    follow_arrivals(app(), followed);
    EXPECT_THAT(steps({"emit note-updated"}), SizeIs(2));
    // The other note changed its text alone, so its window gets the event but no call about its
    // level.
    EXPECT_THAT(steps({"always-on-top "}), ElementsAre("always-on-top note-pin on"));
}

// A failure between taking a conflict copy in and writing its notes must not lose them: the copy
// moves into the backups only once notes.json holds what it brought.
TEST_F(Arrivals, AConflictCopyMovesIntoTheBackupsOnlyOnceItsNotesAreWritten)
{
    const Note here = make_note("here");
    start_with({here});
    const auto copy = notes_file().parent_path() / "notes.sync-conflict-20261218-101112-ABCDEF7.json";
    std::ofstream(copy, std::ios::binary) << encode_store_file(std::vector{here, make_note("copied")});
    // What is at notes.json now cannot be replaced, so nothing can be written.
    std::filesystem::remove(notes_file());
    // A regular file cannot be renamed over a directory, so the write fails while the folder
    // itself stays usable.
    std::filesystem::create_directory(notes_file());

    follow_arrivals(app(), followed);
    EXPECT_TRUE(std::filesystem::exists(copy));
    // The copied note is in memory already, although the copy has to stay where it is until a
    // write succeeds.
    EXPECT_THAT(stored(), SizeIs(2));

    std::filesystem::remove(notes_file());
    // The path is free again, so this pass writes both notes and then moves the copy, which keeps
    // its file name.
    follow_arrivals(app(), followed);
    EXPECT_THAT(written(), SizeIs(2));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(std::filesystem::exists(app().journal.backups().directory() / copy.filename()));
}

TEST_F(Arrivals, OddConflictCopiesStayWhereTheyAreSaidOnceAndThoseTakenInAreRotated)
{
    const Note here = make_note("here");
    start_with({here});
    const auto folder = notes_file().parent_path();
    // Varies the last two digits of the time: 0 gives 101110, 24 gives 101134 and 80 gives 101190,
    // so the link below cannot share a name with a copy.
    const auto copy_name = [](int number) {
        return "notes.sync-conflict-20261218-1011" + std::to_string(10 + number) + "-ABCDEF7.json";
    };
    for (int number = 0; number < 25; ++number)
        std::ofstream(folder / copy_name(number), std::ios::binary)
            << encode_store_file(std::vector{here, make_note("copied" + std::to_string(number))});
    const auto link = folder / copy_name(80);
    // Has the name of a conflict copy but is a link, so it is reported and left in place.
    std::filesystem::create_symlink(notes_file(), link);

    follow_arrivals(app(), followed);
    follow_arrivals(app(), followed);
    // The note already here and one new note from each of the 25 copies.
    EXPECT_THAT(stored(), SizeIs(26));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const auto said = standard_error();
    // Equal first and last positions mean the text occurs at most once. They are also equal when
    // it is missing, which the next check rules out.
    EXPECT_EQ(said.find("is a symbolic link"), said.rfind("is a symbolic link")) << said;
    EXPECT_NE(said.find("is a symbolic link"), std::string::npos) << said;
    const auto backups = app().journal.backups().directory();
    // Of the 25 copies moved in, 20 remain. The name prefix keeps other backups in that directory
    // out of the count.
    EXPECT_EQ(std::ranges::count_if(std::filesystem::directory_iterator(backups), [](const auto& entry) {
                  return entry.path().filename().string().starts_with("notes.sync-conflict-");
              }),
              20);
}

TEST_F(Arrivals, ThroughALinkedNotesJsonTheFolderWatchedIsTheOneWhereWritesAndConflictCopiesAre)
{
    const auto root = notes_file().parent_path();
    const auto synced = root / "synced";
    const auto data = root / "data";
    std::filesystem::create_directories(synced);
    std::filesystem::create_directories(data);
    const Note here = make_note("here");
    std::ofstream(synced / "notes.json", std::ios::binary) << encode_store_file(std::vector{here});
    // The data directory holds just this link; the real file and the conflict copy lie in the
    // synced folder.
    std::filesystem::create_symlink(synced / "notes.json", data / "notes.json");
    std::ofstream(synced / "notes.sync-conflict-20261218-101112-ABCDEF7.json", std::ios::binary)
        << encode_store_file(std::vector{here, make_note("copied")});
    auto loaded = load_store(data);
    ASSERT_TRUE(loaded) << loaded.error();
    **store_mut(state) = std::move(*loaded);

    // No follow_arrivals call comes after this, so starting the watch must itself take in the copy
    // that was already there.
    ASSERT_TRUE(watch_arrivals(app()));
    EXPECT_EQ(shell.watched_folder, synced);
    EXPECT_EQ(stored("copied").content, "text of copied");
    EXPECT_FALSE(std::filesystem::exists(synced / "notes.sync-conflict-20261218-101112-ABCDEF7.json"));
}

}
}
