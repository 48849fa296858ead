/*
 * Checks the life of a deleted note: hidden with a deletion time, then restored, removed for good
 * or purged after thirty days. delete_note records when the note was deleted and whether it was
 * hidden before, and restore_deleted_note uses that record to undo the deletion. Removal for good
 * leaves a tombstone, which expires after the same thirty days. SetClock supplies the time, so the
 * tests move it by setting now.
 */
#include "core/store.h"

#include "tests/support/clock.h"
#include "tests/support/note_builder.h"

#include <gtest/gtest.h>

#include <limits>

namespace pellora {
namespace {

using testing::SetClock;

// The LL makes the arithmetic 64 bits wide. Thirty days are 2,592,000,000 ms, more than a 32-bit
// int holds.
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

StickyStore store_of(std::vector<Note> notes)
{
    return StickyStore{.notes = std::move(notes), .file = {.path = "notes.json"}};
}

Note note(std::string id, bool hidden = false)
{
    // Both times start at 1, so an update stamped by the test clock stands out.
    return testing::make_note(std::move(id), {.hidden = hidden, .created_at = 1, .updated_at = 1});
}

TEST(DeleteNote, HidesItRemembersWhetherItWasHiddenAndRestoringGivesItBack)
{
    for (const bool was_hidden : {false, true}) {
        SCOPED_TRACE(was_hidden);
        SetClock clock(100);
        auto store = store_of({note("a"), note("b", was_hidden)});
        const Note before = store.notes[1];

        const auto deleted = delete_note(store, "b", clock);
        ASSERT_TRUE(deleted);
        EXPECT_EQ(*deleted, store.notes[1]);
        EXPECT_EQ(deleted->deleted_at, 100);
        EXPECT_EQ(deleted->hidden_before_delete, was_hidden);
        EXPECT_TRUE(deleted->hidden);
        EXPECT_EQ(deleted->updated_at, 100);
        EXPECT_FALSE(may_be_revealed(*deleted));
        EXPECT_FALSE(is_open(*deleted));

        // A second deletion keeps the first time, so the 30 days do not start again.
        clock.now = 150;
        EXPECT_EQ(delete_note(store, "b", clock), *deleted);

        clock.now = 200;
        const auto restored = restore_deleted_note(store, "b", clock);
        ASSERT_TRUE(restored);
        // Restoring brings back the earlier hidden state and clears the deletion fields. The
        // update time alone differs, moving on to 200.
        Note expected = before;
        expected.updated_at = 200;
        EXPECT_EQ(*restored, expected);
        EXPECT_EQ(store.notes[1], expected);
        EXPECT_EQ(store.notes[0], note("a"));
    }
}

TEST(DeleteNote, RefusalsChangeNothing)
{
    SetClock clock(100);
    auto store = store_of({note("a")});
    const auto before = store.notes;
    EXPECT_EQ(delete_note(store, "x", clock).error(), "Note not found");
    EXPECT_EQ(restore_deleted_note(store, "x", clock).error(), "Note not found");
    EXPECT_EQ(restore_deleted_note(store, "a", clock).error(), "Note is not deleted");
    EXPECT_EQ(delete_note_forever(store, "x").error(), "Note not found");
    EXPECT_EQ(delete_note_forever(store, "a").error(), "Note is not deleted");
    EXPECT_EQ(store.notes, before);
    EXPECT_TRUE(store.tombstones.empty());
}

TEST(DeleteNote, ForeverLeavesATombstoneWithTheDeletionTime)
{
    SetClock clock(100);
    auto store = store_of({note("a"), note("b"), note("c")});
    ASSERT_TRUE(delete_note(store, "b", clock));
    // The clock moves on to show that the tombstone takes the deletion time of 100, not the moment
    // of final removal.
    clock.now = 5000;
    ASSERT_TRUE(delete_note_forever(store, "b"));
    ASSERT_EQ(store.notes.size(), 2u);
    EXPECT_EQ(store.notes[0].id, "a");
    EXPECT_EQ(store.notes[1].id, "c");
    EXPECT_EQ(store.tombstones, (std::vector<Tombstone>{{"b", 100}}));
}

TEST(DeleteNote, APageSaveAfterDeletionKeepsItsTextButNotItsWayBack)
{
    SetClock clock(100);
    auto store = store_of({note("a", true)});
    ASSERT_TRUE(delete_note(store, "a", clock));
    clock.now = 300;
    // The page asks for a visible note, but a deleted note stays hidden. The wish replaces the
    // remembered state instead, which was true until now.
    const auto updated = update_note(store, {.id = "a", .content = "last words", .hidden = false}, clock);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->content, "last words");
    EXPECT_TRUE(updated->hidden);
    EXPECT_EQ(updated->deleted_at, 100);
    EXPECT_EQ(updated->hidden_before_delete, false) << "what the page said comes back with restoring";

    // Completing the note hides it too. The remembered state was false after the last save, so
    // this update alone explains why the restored note is hidden.
    ASSERT_TRUE(update_note(store, {.id = "a", .completed = true}, clock));
    const auto restored = restore_deleted_note(store, "a", clock);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->completed && restored->hidden);
    EXPECT_EQ(restored->content, "last words");
}

TEST(PurgeExpiredDeletions, RemovesOnlyWhatHasHadItsThirtyDays)
{
    const std::int64_t start = 1'700'000'000'000;
    SetClock clock(start);
    auto store = store_of({note("kept"), note("old"), note("young")});
    // The first note is exactly thirty days old and therefore due; the second is one millisecond
    // short and stays.
    store.notes[1].deleted_at = start - 30 * day_ms;
    store.notes[2].deleted_at = start - 30 * day_ms + 1;
    // The last tombstone holds the largest 64-bit value, so adding thirty days to it would
    // overflow. It must neither be purged nor count as the next expiry.
    store.tombstones = {{"gone", start - 31 * day_ms}, {"recent", start - day_ms},
                        {"far future", std::numeric_limits<std::int64_t>::max()}};

    // The oldest entry decides: start minus 31 days plus 30 days is start minus one day. A time
    // already past is given as it is.
    EXPECT_EQ(next_deletion_expiry(store), start - day_ms);
    ASSERT_TRUE(purge_expired_deletions(store, clock));
    ASSERT_EQ(store.notes.size(), 2u);
    EXPECT_EQ(store.notes[0].id, "kept");
    EXPECT_EQ(store.notes[1].id, "young");
    // The purged note leaves no tombstone of its own.
    EXPECT_EQ(store.tombstones, (std::vector<Tombstone>{{"recent", start - day_ms},
                                                        {"far future", std::numeric_limits<std::int64_t>::max()}}));

    // The young note is next: start minus 30 days plus 1 ms, plus 30 days, gives start plus 1.
    EXPECT_EQ(next_deletion_expiry(store), start + 1);
    EXPECT_FALSE(purge_expired_deletions(store, clock)) << "nothing more is due";
    clock.now = start + 1;
    EXPECT_TRUE(purge_expired_deletions(store, clock));
    // Now the recent tombstone is next, one day old with 29 days to go.
    EXPECT_EQ(next_deletion_expiry(store), start + 29 * day_ms);

    EXPECT_EQ(next_deletion_expiry(store_of({note("a")})), std::nullopt);
}

}
}
