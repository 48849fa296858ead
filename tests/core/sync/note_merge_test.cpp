/*
 * Runs merge_stores on pairs of StoreFiles and compares the merged file and its NoteMergeEvents
 * with ones written out by hand. The first argument is our side and the second theirs; a
 * BaseLookup gives a note as both last had it, or nothing, and then the merge has just the two
 * sides' values and times to go by. A table of changes to one note covers its members, and
 * separate tests take up creation times, note order and tombstones. The last tests build a larger
 * divergence with apart(), then merge it with and without a base, in both directions and
 * repeatedly.
 */
#include "core/sync/note_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace pellora {

// Readable failures: the notes as notes.json would hold them.
void PrintTo(const StoreFile& file, std::ostream* out)
{
    *out << encode_store_file(file);
}

// Stands outside the unnamed namespace, as googletest finds PrintTo by argument-dependent lookup,
// which does not look in there. The kind prints as its number, followed by the members that the
// times decided.
void PrintTo(const NoteMergeEvent& event, std::ostream* out)
{
    *out << event.note_id << " " << static_cast<int>(event.kind) << (event.text_conflict ? " conflict" : "");
    for (const std::string_view member : event.decided_by_time)
        *out << " " << member;
}

namespace {

// The newlines put the separator on a line of its own even after a text without a final newline,
// such as "ours". After a text that ends in one, an empty line comes first.
const std::string separator = "\n" + std::string(merge_conflict_separator) + "\n";

// A note as both computers last saw it.
Note common_note(std::string id = "n1")
{
    Note note;
    note.id = std::move(id);
    note.content = "买牛奶\n开会\n读书\n";
    note.color = "yellow";
    note.x = 100;
    note.y = 120;
    note.width = 320;
    note.height = 260;
    note.created_at = 1000;
    // Earlier than the times that the tests give to changes, which start at 2400, so a note still
    // at 2000 reads as the older one.
    note.updated_at = 2000;
    return note;
}

// Takes the note by value and gives back a changed copy, so the caller's note stays live unless it
// assigns the result. The deletion counts as a change: updated_at gets the same time as
// deleted_at.
Note deleted(Note note, std::int64_t at)
{
    // Has to come before hidden is overwritten: a note that was hidden already records true here,
    // a visible one false.
    note.hidden_before_delete = note.hidden;
    note.hidden = true;
    note.deleted_at = at;
    note.updated_at = at;
    return note;
}

// Where the windows are on the other computer.
Note moved(Note note)
{
    // updated_at stays as it is, because a window's place is not a change to the note that could
    // win over another by time.
    note.x += 900;
    note.y += 40;
    note.width = 400;
    return note;
}

// The lookup owns its notes, so it can outlive the vector it was made from. It gives a copy of the
// first note with the id, or nothing for an id it does not hold.
BaseLookup bases(std::vector<Note> notes)
{
    return [notes = std::move(notes)](std::string_view id) -> std::optional<Note> {
        const auto found = std::ranges::find(notes, id, &Note::id);
        return found == notes.end() ? std::nullopt : std::optional(*found);
    };
}

// Knows no note at all, as when the two computers have no common state on record. The merge then
// cannot tell which side changed a member.
const BaseLookup no_base = [](std::string_view) { return std::optional<Note>(); };

using Change = std::function<void(Note&)>;

// Replaces the whole text, so a row states all the lines it wants. The captures are copies, since
// the change runs long after the arguments are gone.
Change edit(std::string content, std::int64_t at)
{
    return [=](Note& note) {
        note.content = content;
        note.updated_at = at;
    };
}

// T is deduced from the member and from the value, and both must agree. That is why the rows write
// std::string("mint") and std::optional<std::int64_t>(9000) rather than bare literals.
template <class T>
Change set(T Note::*member, T value, std::int64_t at)
{
    return [=](Note& note) {
        note.*member = value;
        note.updated_at = at;
    };
}

// The second change runs last, so its time stands: pinned set at 0 and then a colour at 3100
// leaves updated_at at 3100.
Change both(Change first, Change second)
{
    return [=](Note& note) {
        first(note);
        second(note);
    };
}

// Leaves updated_at at 2000 too, so a side with this change is the older one against any edit in
// the table.
const Change unchanged = [](Note&) {};

// One row of the table. The three changes run on separate copies of the common note, so expected
// describes the difference from the base and not from our side.
struct Case {
    const char* name;
    Change ours;
    Change theirs;
    // When false the merge gets no_base, though both sides still start from the common note.
    bool with_base;
    // What the merge makes of the common note (where our window is has not changed).
    Change expected;
    // Empty when the merge should report nothing. That includes both sides making the same change
    // at 3000 and 3100: the later time is taken over without an event.
    std::optional<NoteMergeEvent> event;
};

// The id is the default one of common_note(), which the table's notes all have. The views in
// decided point to string literals, so they stay valid for the whole run.
NoteMergeEvent event(MergeKind kind, std::vector<std::string_view> decided = {}, bool conflict = false)
{
    return {.note_id = "n1", .kind = kind, .text_conflict = conflict, .decided_by_time = std::move(decided)};
}

const Case cases[] = {
    {"nothing changed but where the window is", unchanged, moved, true, unchanged, std::nullopt},
    {"only theirs changed a member", unchanged, set(&Note::color, std::string("mint"), 3000), true,
     set(&Note::color, std::string("mint"), 3000), event(MergeKind::updated)},
    {"only ours changed a member", set(&Note::pinned, true, 3000), unchanged, true, set(&Note::pinned, true, 3000),
     std::nullopt},
    {"both changed a member alike", set(&Note::completed, true, 3000), set(&Note::completed, true, 3100), true,
     set(&Note::completed, true, 3100), std::nullopt},
    {"different members on each side", set(&Note::pinned, true, 3000), set(&Note::color, std::string("pink"), 3100),
     true, both(set(&Note::pinned, true, 0), set(&Note::color, std::string("pink"), 3100)),
     event(MergeKind::updated)},
    {"a member changed differently, theirs newer", set(&Note::color, std::string("mint"), 3000),
     set(&Note::color, std::string("pink"), 3100), true, set(&Note::color, std::string("pink"), 3100),
     event(MergeKind::updated, {"color"})},
    {"a member changed differently, ours newer", set(&Note::color, std::string("mint"), 3100),
     set(&Note::color, std::string("pink"), 3000), true, set(&Note::color, std::string("mint"), 3100),
     event(MergeKind::kept, {"color"})},
    {"a member changed differently at the same time: the greater value", set(&Note::color, std::string("mint"), 3000),
     set(&Note::color, std::string("pink"), 3000), true, set(&Note::color, std::string("pink"), 3000),
     event(MergeKind::updated, {"color"})},
    {"reminders set differently", set(&Note::reminder_at, std::optional<std::int64_t>(9000), 3000),
     set(&Note::reminder_at, std::optional<std::int64_t>(8000), 3100), true,
     set(&Note::reminder_at, std::optional<std::int64_t>(8000), 3100), event(MergeKind::updated, {"reminderAt"})},
    {"text changed apart on both sides", edit("买牛奶和面包\n开会\n读书\n", 3000), edit("买牛奶\n开会\n读第三章\n", 3100),
     true, edit("买牛奶和面包\n开会\n读第三章\n", 3100), event(MergeKind::updated)},
    {"text changed in the same place: both kept, the newer first", edit("买牛奶\n开会 10:00\n读书\n", 3000),
     edit("买牛奶\n开会 11:00\n读书\n", 3100), true,
     edit("买牛奶\n开会 11:00\n读书\n" + separator + "买牛奶\n开会 10:00\n读书\n", 3100),
     event(MergeKind::updated, {}, true)},
    {"text changed in the same place, ours newer", edit("ours", 3100), edit("theirs", 3000), true,
     edit("ours" + separator + "theirs", 3100), event(MergeKind::updated, {}, true)},
    {"a text that already holds the other's", edit("ours" + separator + "theirs", 3100), edit("theirs", 3000), true,
     edit("ours" + separator + "theirs", 3100), std::nullopt},
    {"a text cleared on one side, changed on the other", edit("", 3100), edit("买牛奶\n", 3000), true,
     edit("买牛奶\n", 3100), event(MergeKind::updated)},
    {"without a base, the same note", unchanged, moved, false, unchanged, std::nullopt},
    {"without a base, texts that differ are both kept", unchanged, edit("买牛奶\n开会\n读书\n再见\n", 3000), false,
     edit("买牛奶\n开会\n读书\n再见\n" + separator + "买牛奶\n开会\n读书\n", 3000), event(MergeKind::updated, {}, true)},
    {"without a base, other members by time", set(&Note::pinned, true, 3000), set(&Note::hidden, true, 2500), false,
     set(&Note::pinned, true, 3000), event(MergeKind::kept, {"pinned", "hidden"})},
    {"deleted on one side, unchanged on the other", [](Note& n) { n = deleted(n, 3000); }, moved, true,
     [](Note& n) { n = deleted(n, 3000); }, std::nullopt},
    {"deleted on one side, edited on the other: back with the edit", [](Note& n) { n = deleted(n, 3100); },
     edit("买牛奶\n开会\n读书\n还要写报告\n", 3000), true,
     [](Note& n) {
         // The edit at 3000 is older than the deletion at 3100, yet the note comes back: with a
         // base, a real change on the other side outweighs a deletion whatever the times. Starting
         // from the base leaves it visible and not deleted.
         n.content = "买牛奶\n开会\n读书\n还要写报告\n";
         // The later of the two times, here that of the deletion that was undone.
         n.updated_at = 3100;
     },
     event(MergeKind::came_back)},
    {"deleted on one side, hidden on the other: back, hidden", [](Note& n) { n = deleted(n, 3100); },
     set(&Note::hidden, true, 3000), true, set(&Note::hidden, true, 3100), event(MergeKind::came_back)},
    {"deleted on their side, where it was hidden", unchanged,
     [](Note& n) {
         // Hidden before the deletion, so that deleted() records true in hidden_before_delete. The
         // merged note has to carry that over as well.
         n.hidden = true;
         n = deleted(n, 3000);
     },
     true,
     [](Note& n) {
         n.hidden = true;
         n = deleted(n, 3000);
     },
     event(MergeKind::updated)},
    {"deleted on both sides: the later time", [](Note& n) { n = deleted(n, 3000); },
     [](Note& n) { n = deleted(n, 3100); }, true, [](Note& n) { n = deleted(n, 3100); }, event(MergeKind::updated)},
    {"without a base, deleted after the edit", [](Note& n) { n = deleted(n, 3100); }, edit("later", 3000), false,
     [](Note& n) {
         // Our side is newer, 3100 against 3000, so its text comes first and theirs follows the
         // separator. The later deletion stands all the same, and the conflicting texts are kept
         // inside the deleted note.
         n.content += separator + "later";
         n = deleted(n, 3100);
     },
     event(MergeKind::updated, {"deletedAt"}, true)},
    {"without a base, edited after the deletion", [](Note& n) { n = deleted(n, 3000); }, edit("later", 3100), false,
     edit("later" + separator + "买牛奶\n开会\n读书\n", 3100), event(MergeKind::updated, {"deletedAt"}, true)},
};

// Takes each row through one merge of two single-note files, and checks the resulting note
// together with the event.
TEST(MergeStores, EachMemberOfANoteOnBothSides)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note base = common_note();
        Note ours = base;
        c.ours(ours);
        // Their copy is moved before its change while expected starts from the unmoved base, so
        // each row also fails if their window's place gets into our note. In rows whose change is
        // moved, x goes to 1900 and our 100 is still expected.
        Note theirs = moved(base);
        c.theirs(theirs);
        Note expected = base;
        c.expected(expected);

        const StoreMerge merged = merge_stores({{ours}}, {{theirs}}, c.with_base ? bases({base}) : no_base);

        // The expected file has one note and no tombstones: a note in the recently deleted is
        // still a note.
        EXPECT_EQ(merged.file, StoreFile{{expected}});
        if (c.event)
            EXPECT_EQ(merged.events, std::vector{*c.event});
        else
            EXPECT_TRUE(merged.events.empty());
    }
}

TEST(MergeStores, TimesAreTheEarlierCreationAndTheLaterChange)
{
    // Our note has both the earlier creation, 900 against 1000, and the later change, 2500 against
    // 2400. Each time is picked for itself, so created_at does not come from the side that changed
    // less recently.
    Note ours = common_note();
    ours.created_at = 900;
    ours.updated_at = 2500;
    ours.pinned = true;
    Note theirs = common_note();
    theirs.updated_at = 2400;
    const auto merged = merge_stores({{ours}}, {{theirs}}, no_base);
    // An assertion that ends the test, as the lines below index the first note.
    ASSERT_EQ(merged.file.notes.size(), 1U);
    EXPECT_EQ(merged.file.notes[0].created_at, 900);
    EXPECT_EQ(merged.file.notes[0].updated_at, 2500);
}

TEST(MergeStores, NotesOnOneSideAreKeptOursFirstThenTheirsInTheirOrder)
{
    const StoreFile ours{{common_note("a"), common_note("shared"), common_note("b")}};
    const StoreFile theirs{{common_note("c"), common_note("shared"), common_note("d")}};
    const auto merged = merge_stores(ours, theirs, no_base);
    std::vector<std::string> ids;
    for (const Note& note : merged.file.notes)
        ids.push_back(note.id);
    // The shared note appears once, at our position. Notes that ours alone holds bring no event;
    // those that come from their side are reported as added.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "shared", "b", "c", "d"}));
    EXPECT_EQ(merged.events, (std::vector<NoteMergeEvent>{{.note_id = "c", .kind = MergeKind::added},
                                                          {.note_id = "d", .kind = MergeKind::added}}));
}

// A note on one side only, whose tombstone the other side holds.
TEST(MergeStores, ATombstoneTakesANoteUnchangedSinceTheDeletionIntoTheRecentlyDeletedOnly)
{
    // Last changed at 2000, and the deletion is at 5000. The edits below lie on either side of
    // that, at 4000 and 6000.
    const Note note = common_note("gone");
    const Tombstone tombstone{"gone", 5000};
    Note edited = note;
    edited.content += "后来加的一行\n";
    edited.updated_at = 4000;
    Note edited_later = edited;
    edited_later.updated_at = 6000;
    Note moved_later = moved(note);
    moved_later.updated_at = 6000;

    // With a base, what counts is whether the note differs from it beyond its window, so an edit
    // at 4000 is kept and a mere move at 6000 is not. Without one, the note's time is compared
    // with the tombstone's: 4000 goes, 6000 stays.
    struct TombstoneCase {
        const char* name;
        Note note;
        bool with_base;
        bool kept;
    };
    const TombstoneCase tombstone_cases[] = {
        {"unchanged since the base", note, true, false},
        {"only moved since the base, after the deletion", moved_later, true, false},
        {"edited since the base, before the deletion", edited, true, true},
        {"without a base, changed before the deletion", edited, false, false},
        {"without a base, changed after the deletion", edited_later, false, true},
    };
    for (const auto& c : tombstone_cases) {
        SCOPED_TRACE(c.name);
        const BaseLookup base = c.with_base ? bases({note}) : no_base;
        // The note is ours and the tombstone theirs, then the other way round.
        const auto removed_here = merge_stores({{c.note}}, {{}, {tombstone}}, base);
        const auto deleted_here = merge_stores({{}, {tombstone}}, {{c.note}}, base);
        if (c.kept) {
            Note came_back = c.note;
            // The edit at 4000 becomes 5001, just past the deletion, while the one at 6000 keeps
            // its time.
            came_back.updated_at = std::max(c.note.updated_at, tombstone.deleted_at + 1);
            // Kept, newer than the deletion, and without the tombstone, so that the next merge keeps it.
            EXPECT_EQ(removed_here.file, StoreFile{{came_back}});
            EXPECT_EQ(deleted_here.file, StoreFile{{came_back}});
            const NoteMergeEvent back{.note_id = "gone", .kind = MergeKind::came_back};
            EXPECT_EQ(removed_here.events, std::vector{back});
            EXPECT_EQ(deleted_here.events, std::vector{back});
            // Without a base the time alone speaks for the note: 5001 against the tombstone's 5000
            // is enough to keep it when the same tombstone turns up again.
            EXPECT_EQ(merge_stores(removed_here.file, {{}, {tombstone}}, no_base).file, removed_here.file);
        } else {
            // Gone for good only where it was deleted for good; here among the recently deleted.
            Note recently_deleted = deleted(c.note, tombstone.deleted_at);
            // deleted() has set this to 5000. The merge expects at least 5001, so an unchanged
            // note goes from 2000 to 5001, and the moved one stays at 6000; deleted_at remains
            // 5000 in both.
            recently_deleted.updated_at = std::max(c.note.updated_at, tombstone.deleted_at + 1);
            EXPECT_EQ(removed_here.file, StoreFile{{recently_deleted}});
            EXPECT_EQ(deleted_here.file, StoreFile{{recently_deleted}});
            // Both directions end in the same file, but the events tell what happened on our side:
            // a live note went away, or a note we had no longer held turned up.
            EXPECT_EQ(removed_here.events, (std::vector<NoteMergeEvent>{{.note_id = "gone", .kind = MergeKind::removed}}));
            EXPECT_EQ(deleted_here.events, (std::vector<NoteMergeEvent>{{.note_id = "gone", .kind = MergeKind::added}}));
            EXPECT_EQ(merge_stores(removed_here.file, {{}, {tombstone}}, base).file, removed_here.file);
        }
    }
    // Among the recently deleted on one side since the base, deleted for good on the other: gone.
    const Note trashed = deleted(note, 4500);
    // The note is its own base, so nothing has changed since it was deleted at 4500. Here the
    // tombstone does take it out of the file, and stays in the file itself.
    const auto merged = merge_stores({{trashed}}, {{}, {tombstone}}, bases({trashed}));
    EXPECT_EQ(merged.file, (StoreFile{{}, {tombstone}}));
    EXPECT_EQ(merged.events, (std::vector<NoteMergeEvent>{{.note_id = "gone", .kind = MergeKind::removed}}));
}

TEST(MergeStores, TombstonesAreTheUnionWithTheEarlierTime)
{
    // For a the earlier time is ours, 500 against 800, and for b theirs, 600 against 700. The
    // result keeps our order and appends c, though their list starts with it.
    const StoreFile ours{{}, {{"a", 500}, {"b", 700}}};
    const StoreFile theirs{{}, {{"c", 900}, {"b", 600}, {"a", 800}}};
    EXPECT_EQ(merge_stores(ours, theirs, no_base).file.tombstones,
              (std::vector<Tombstone>{{"a", 500}, {"b", 600}, {"c", 900}}));
}

// Two computers' notes after both changed some while apart: the same note on both sides, notes
// new on each, one deleted for good on each, one moved to the deleted on each.
struct Apart {
    std::vector<Note> base;
    StoreFile ours;
    StoreFile theirs;
};

// Builds both sides from the same seven notes, then changes them by index. Our windows stay at the
// base's places and theirs are moved first, so that window places differ throughout.
Apart apart()
{
    Apart made;
    // The order matters to the indexes below: text is 0, colour 1, gone-there 2, gone-here 3,
    // trash 4, conflict 5 and still 6.
    for (const char* id : {"text", "colour", "gone-there", "gone-here", "trash", "conflict", "still"})
        made.base.push_back(common_note(id));
    made.ours.notes = made.base;
    made.theirs.notes = made.base;
    auto& ours = made.ours.notes;
    auto& theirs = made.theirs.notes;
    for (Note& note : theirs)
        note = moved(note);

    ours[0].content = "买牛奶和面包\n开会\n读书\n";
    ours[0].updated_at = 3000;
    // Differs from the base in the line endings alone, while ours changes the words of the first
    // line.
    theirs[0].content = "买牛奶\r\n开会\r\n读书\r\n";
    theirs[0].updated_at = 3200;
    ours[1].color = "mint";
    ours[1].updated_at = 3000;
    theirs[1].color = "pink";
    theirs[1].pinned = true;
    theirs[1].updated_at = 3300;
    theirs.erase(theirs.begin() + 2);
    made.theirs.tombstones.push_back({"gone-there", 2500});
    ours.erase(ours.begin() + 3);
    made.ours.tombstones.push_back({"gone-here", 2600});
    // Each list has lost one note before this point, theirs at 2 and ours at 3, so index 3 is now
    // trash and 4 is conflict in both. Changes placed above the erasures would need other indexes.
    ours[3] = deleted(ours[3], 3100);
    theirs[3] = deleted(theirs[3], 3050);
    ours[4].content = "这是我写的";
    ours[4].updated_at = 3400;
    theirs[4].content = "这是另一台写的";
    // The same time as ours, so that neither text is the newer one.
    theirs[4].updated_at = 3400;
    Note fresh_ours = common_note("new-here");
    fresh_ours.content = "新的 ✓";
    ours.push_back(fresh_ours);
    theirs.push_back(moved(common_note("new-there")));
    return made;
}

// Where windows are on this computer, and the order of notes and tombstones, are all that may
// tell merging A into B from merging B into A.
StoreFile comparable(StoreFile file)
{
    for (Note& note : file.notes) {
        note.x = note.y = note.width = note.height = 0;
    }
    std::ranges::sort(file.notes, {}, &Note::id);
    std::ranges::sort(file.tombstones, {}, &Tombstone::id);
    return file;
}

TEST(MergeStores, NotesChangedApartAreAllKept)
{
    const Apart a = apart();
    const auto merged = merge_stores(a.ours, a.theirs, bases(a.base));

    std::map<std::string, Note> by_id;
    for (const Note& note : merged.file.notes)
        by_id[note.id] = note;
    // Seven from the base and one new on each side; the notes deleted for good are still here, as
    // recently deleted. Counted before the lookups below, since operator[] adds an empty note for
    // an id it does not find.
    EXPECT_EQ(by_id.size(), 9U);
    // Their new line endings, but on the line that we changed.
    EXPECT_EQ(by_id["text"].content, "买牛奶和面包\n开会\r\n读书\r\n");
    EXPECT_EQ(by_id["colour"].color, "pink");
    EXPECT_TRUE(by_id["colour"].pinned);
    EXPECT_EQ(by_id["trash"].deleted_at, 3100);
    // Deleted for good on one side: among the recently deleted on both, for the person to take back.
    EXPECT_EQ(by_id["gone-there"].deleted_at, 2500);
    EXPECT_EQ(by_id["gone-here"].deleted_at, 2600);
    // The times tie at 3400, so the order must come from the texts and not from the side: the test
    // for either way round expects the same content with the sides swapped.
    EXPECT_EQ(by_id["conflict"].content, "这是我写的" + separator + "这是另一台写的");
    EXPECT_EQ(by_id["new-here"].content, "新的 ✓");
    EXPECT_TRUE(by_id.contains("new-there"));
    EXPECT_TRUE(by_id.contains("still"));
    // Both tombstones gave way to notes in the recently deleted, which carry their times, 2500 and
    // 2600.
    EXPECT_TRUE(merged.file.tombstones.empty());
    // Our windows stay where they are.
    EXPECT_EQ(by_id["text"].x, common_note().x);
    // We had no window for this note, so it keeps the place it had on their computer.
    EXPECT_EQ(by_id["new-there"].x, moved(common_note()).x);

    // Our notes come first in our order, then those we did not hold. trash has no event, since our
    // deletion at 3100 is the later one, nor do new-here and still.
    EXPECT_EQ(merged.events, (std::vector<NoteMergeEvent>{
                                 {.note_id = "text", .kind = MergeKind::updated},
                                 {.note_id = "colour", .kind = MergeKind::updated, .decided_by_time = {"color"}},
                                 {.note_id = "gone-there", .kind = MergeKind::removed},
                                 {.note_id = "conflict", .kind = MergeKind::updated, .text_conflict = true},
                                 {.note_id = "gone-here", .kind = MergeKind::added},
                                 {.note_id = "new-there", .kind = MergeKind::added},
                             }));
}

TEST(MergeStores, EitherWayRoundGivesTheSameNotes)
{
    const Apart a = apart();
    for (const bool with_base : {true, false}) {
        SCOPED_TRACE(with_base);
        const BaseLookup base = with_base ? bases(a.base) : no_base;
        // Files are compared without the events, which differ by direction: a note removed on one
        // side is added on the other.
        EXPECT_EQ(comparable(merge_stores(a.ours, a.theirs, base).file),
                  comparable(merge_stores(a.theirs, a.ours, base).file));
    }
}

TEST(MergeStores, MergingAgainChangesNothing)
{
    const Apart a = apart();
    for (const bool with_base : {true, false}) {
        SCOPED_TRACE(with_base);
        const BaseLookup base = with_base ? bases(a.base) : no_base;
        const auto merged = merge_stores(a.ours, a.theirs, base);

        for (const StoreFile* x : {&a.ours, &a.theirs, &merged.file}) {
            // A file merged with itself must come back exactly, window places and order included,
            // so this compares without comparable().
            const auto same = merge_stores(*x, *x, base);
            EXPECT_EQ(same.file, *x);
            EXPECT_TRUE(same.events.empty());
        }
        // The other computer's file seen again, before or after it merged ours in the same way.
        EXPECT_EQ(merge_stores(merged.file, a.theirs, base).file, merged.file);
        const auto theirs_merged = merge_stores(a.theirs, a.ours, base).file;
        // The other computer's result has its own window places and order, hence comparable() on
        // both sides.
        EXPECT_EQ(comparable(merge_stores(merged.file, theirs_merged, base).file), comparable(merged.file));
    }
}

}
}
