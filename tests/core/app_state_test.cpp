/*
 * Checks how the shared store is held, changed and observed. store_mut gives a holder of an
 * optional store, which stays empty until one is assigned. The change functions run a step on the
 * loaded store, write the file and then tell the observer registered with on_change. If the step
 * or the write fails, the notes go back to what they were and the observer hears nothing. An
 * exception that escapes while a holder is alive locks the store out for every later caller.
 */
#include "core/app_state.h"

#include "tests/core/file_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellora {
namespace {

TEST(StoreLock, StartsAbsentAndHoldsWhatWasPutIn)
{
    AppState state;
    {
        // The inner block ends this holder before the test asks for the next one.
        auto guard = store_mut(state);
        ASSERT_TRUE(guard);
        // There are three layers here: guard may be an error, *guard is the holder, and **guard is
        // the optional store, which has no value yet.
        EXPECT_FALSE((*guard)->has_value());
        **guard = StickyStore{.notes = {}, .file = {.path = "notes.json"}};
    }
    auto guard = store_mut(state);
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->has_value());
    EXPECT_EQ((**guard)->file.path, "notes.json");
}

TEST(StoreLock, AHolderLeftByAnExceptionPoisonsItForGood)
{
    AppState state;
    try {
        auto guard = store_mut(state);
        *guard.value() = StickyStore{.notes = {}, .file = {.path = "notes.json"}};
        // The guard is destroyed while this exception unwinds, and the exception began during the
        // guard's lifetime. That combination is what poisons the lock.
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }

    // The second attempt shows that reporting the poison does not clear it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto guard = store_mut(state);
        ASSERT_FALSE(guard);
        EXPECT_EQ(guard.error(), "poisoned lock: another task failed inside");
    }
}

TEST(StoreLock, ExceptionsThatDoNotEndTheHolderLeaveItUsable)
{
    AppState state;
    {
        auto guard = store_mut(state);
        ASSERT_TRUE(guard);
        try {
            // This exception is caught before the guard ends, so none is in flight when the store
            // is released.
            throw std::runtime_error("caught inside");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_TRUE(store_mut(state));

    // A holder that starts and ends while another exception unwinds has not failed.
    struct UsesStoreWhileUnwinding {
        AppState& state;
        // The holder made here starts and ends with the same exception in flight. A release that
        // merely asked whether any exception is active would poison the lock wrongly.
        ~UsesStoreWhileUnwinding() { EXPECT_TRUE(store_mut(state)); }
    };
    try {
        // It must be constructed before the throw, so that its destructor runs during unwinding.
        UsesStoreWhileUnwinding user{state};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(store_mut(state));
}

Note note_with_id(std::string id)
{
    Note note;
    note.id = std::move(id);
    return note;
}

TEST(ChangeStore, WritesAChangeAndPutsTheNotesBackWhenTheStepOrTheWriteFails)
{
    struct Case {
        const char* name;
        bool step_fails;
        bool write_fails;
    };
    for (const auto& [name, step_fails, write_fails] :
         {Case{"succeeds", false, false}, Case{"step fails", true, false}, Case{"write fails", false, true}}) {
        SCOPED_TRACE(name);
        testing::TempDir dir;
        // A regular file where the store's directory should be makes every write fail, also as root.
        std::ofstream(dir.path() / "blocker") << "not a directory";
        const auto path = write_fails ? dir.path() / "blocker" / "notes.json" : dir.path() / "notes.json";
        AppState state;
        *store_mut(state).value() = StickyStore{.notes = {note_with_id("a")}, .file = {.path = path}};
        int observed = 0;
        state.on_change([&](const StickyStore&, std::vector<ArrivedNote>) { ++observed; });

        // The step changes a note, adds one and a tombstone before it answers.
        auto changed = change_loaded_store(state, [&](StickyStore& store) -> Result<int> {
            // All three edits happen before the step can fail, so putting the store back has to
            // cover changed content, added notes and tombstones alike.
            store.notes[0].content = "changed";
            store.notes.push_back(note_with_id("b"));
            store.tombstones.push_back({"gone", 5});
            if (step_fails)
                return fail("step failed");
            return 7;
        });

        // Taking the store again also shows that the change let go of it, whether it succeeded or
        // failed.
        auto guard = store_mut(state);
        const auto& notes = (**guard)->notes;
        if (!step_fails && !write_fails) {
            ASSERT_TRUE(changed);
            EXPECT_EQ(*changed, 7);
            ASSERT_EQ(notes.size(), 2u);
            EXPECT_EQ(notes[0].content, "changed");
            EXPECT_NE(testing::read_text(path).find("changed"), std::string::npos);
            EXPECT_EQ((**guard)->tombstones.size(), 1u);
            EXPECT_EQ(observed, 1);
            continue;
        }
        ASSERT_FALSE(changed);
        // The expected write error comes from persist failing on the same path, so the file
        // layer's wording is not repeated here. The conditional below calls persist only in the
        // case where the write fails.
        StickyStore unwritable{.notes = {}, .file = {.path = path}};
        EXPECT_EQ(changed.error(), step_fails ? "step failed" : persist(unwritable).error());
        EXPECT_EQ(notes, std::vector{note_with_id("a")});
        EXPECT_TRUE((**guard)->tombstones.empty());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "notes.json"));
        EXPECT_EQ(observed, 0) << "nothing was written";
    }
}

TEST(ChangeStore, NeedsTheLoadedStore)
{
    AppState state;
    bool ran = false;
    // With no store loaded, the step must not run at all; the flag tells that apart from a step
    // that ran and was undone.
    auto changed = change_loaded_store(state, [&](StickyStore&) -> Status {
        ran = true;
        return {};
    });
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "Store is not initialized");
    EXPECT_FALSE(ran);
}

TEST(ChangeObserver, HearsOfEveryWriteWhateverPathMadeIt)
{
    testing::TempDir dir;
    AppState state;
    std::vector<std::string> observed;
    // The observer reads the first note, so each store written in this test needs at least one.
    state.on_change([&](const StickyStore& written, std::vector<ArrivedNote>) { observed.push_back(written.notes[0].content); });
    {
        // Handing a store over is no write.
        auto guard = store_mut(state);
        **guard = StickyStore{.notes = {note_with_id("a")}, .file = {.path = dir.path() / "notes.json"}};
    }
    EXPECT_TRUE(observed.empty());

    // A holder that only reads, and one that writes without change_loaded_store (as the reminder
    // thread does, writing only when something is due).
    ASSERT_TRUE(with_loaded_store(state, [](StickyStore&) -> Status { return {}; }));
    EXPECT_TRUE(observed.empty());
    // A callable with a second parameter is also given the Intake, which change_store needs in
    // order to write while the store is already held.
    ASSERT_TRUE(with_loaded_store(state, [](StickyStore& store, Intake& intake) {
        return change_store(store, intake, [](StickyStore& changing) -> Status {
            changing.notes[0].content = "x";
            return {};
        });
    }));
    EXPECT_EQ(observed, std::vector<std::string>{"x"}) << "the observer is given the store as written";

    // A failed write tells nobody.
    std::filesystem::remove(dir.path() / "notes.json");
    // A directory in the file's place makes the next write fail. The count then stays at the one
    // write seen before.
    std::filesystem::create_directory(dir.path() / "notes.json");
    EXPECT_FALSE(change_loaded_store(state, [](StickyStore&) -> Status { return {}; }));
    EXPECT_EQ(observed.size(), 1u);
}

TEST(ChangePlacements, PlacesAsStoredWriteNothing)
{
    testing::TempDir dir;
    AppState state;
    Note placed = note_with_id("a");
    placed.x = 40;
    *store_mut(state).value() = StickyStore{.notes = {placed}, .file = {.path = dir.path() / "notes.json"}};
    int observed = 0;
    state.on_change([&](const StickyStore&, std::vector<ArrivedNote>) { ++observed; });

    // The stored x is 40, so the first round changes nothing and must not write, while 41 differs
    // and must. The step's answer of 7 comes back both times.
    for (const double x : {40.0, 41.0}) {
        auto answered = change_placements(state, [&](StickyStore& store) -> Result<int> {
            store.notes[0].x = x;
            return 7;
        });
        EXPECT_EQ(answered, Result<int>(7));
    }

    EXPECT_EQ(observed, 1) << "only the move wrote";
    // Decoding the file shows that the move reached the disk and not just the store in memory.
    auto written = decode_store_file(testing::read_text(dir.path() / "notes.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->notes[0].x, 41);
}

}
}
