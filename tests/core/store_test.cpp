#include "core/store.h"

#include "tests/core/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace pellora {
namespace {

using testing::FixedClock;
using testing::TempDir;
using testing::entries;
using testing::read_text;
using testing::write_text;

StickyStore store_with_notes(const std::filesystem::path& path, int count, const Clock& clock)
{
    StickyStore store{path, {}};
    for (int i = 0; i < count; ++i)
        static_cast<void>(create_note(store, clock));
    return store;
}

TEST(LoadStore, MissingFileStartsEmptyAndCreatesTheDirectory)
{
    TempDir temp;
    const auto data_dir = temp.path() / "share" / "app.pellora.notes";
    const auto store = load_store(data_dir);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->path, data_dir / "notes.json");
    EXPECT_TRUE(store->notes.empty());
    EXPECT_TRUE(std::filesystem::is_directory(data_dir));
    EXPECT_TRUE(entries(data_dir).empty());
}

TEST(LoadStore, ReadsTheNotesInFileOrder)
{
    TempDir temp;
    FixedClock clock(1000);
    auto written = store_with_notes(temp.path() / "notes.json", 3, clock);
    written.notes[1].content = "第二 second";
    ASSERT_TRUE(persist(written));

    const auto loaded = load_store(temp.path());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->notes, written.notes);
}

TEST(LoadStore, FailsWhenTheDirectoryOrTheFileCannotBeRead)
{
    TempDir temp;
    write_text(temp.path() / "file", "x");
    const auto blocked = load_store(temp.path() / "file" / "data");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "cannot create " + (temp.path() / "file" / "data").string() + ": Not a directory");

    std::filesystem::create_directories(temp.path() / "data" / "notes.json");
    const auto directory = load_store(temp.path() / "data");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), "cannot read " + (temp.path() / "data" / "notes.json").string() + ": Is a directory");
}

TEST(LoadStore, InvalidUtf8FailsAndLeavesTheFileAlone)
{
    const std::string cases[] = {
        "\x80",             // continuation byte without a lead
        "\xc0\xaf",         // overlong
        "\xe0\x80\xaf",     // overlong
        "\xed\xa0\x80",     // surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
        "\xe4\xb8",         // cut short
        "\xff",
    };
    for (const auto& bytes : cases) {
        TempDir temp;
        const std::string text = R"({"notes":[]} )" + bytes;
        write_text(temp.path() / "notes.json", text);
        const auto loaded = load_store(temp.path());
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), "cannot read " + (temp.path() / "notes.json").string() + ": not valid UTF-8");
        EXPECT_EQ(read_text(temp.path() / "notes.json"), text);
        EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
    }
}

TEST(LoadStore, UndecodableFileStartsEmptyAndIsKeptBesideIt)
{
    const std::string cases[] = {"not json", "{\"notes\":[1]}", "\n", "{\"notes\":[]} trailing"};
    for (const auto& text : cases) {
        TempDir temp;
        const auto path = temp.path() / "notes.json";
        write_text(path, text);

        ::testing::internal::CaptureStderr();
        const auto loaded = load_store(temp.path());
        const auto logged = ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_TRUE(loaded->notes.empty());
        const auto copy = temp.path() / "notes.json.undecodable-1";
        EXPECT_EQ(read_text(copy), text);
        EXPECT_EQ(read_text(path), text) << "the original stays until the store writes";
        const auto reason = decode_store_file(text).error();
        EXPECT_EQ(logged, "notes.json could not be decoded (" + reason + "); its bytes are kept in " + copy.string() + "\n");
    }
}

TEST(LoadStore, EachUndecodableStartKeepsItsOwnCopy)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    ::testing::internal::CaptureStderr();
    write_text(path, "first broken");
    auto first = load_store(temp.path());
    ASSERT_TRUE(first);
    first->notes.push_back({});
    ASSERT_TRUE(persist(*first));
    write_text(path, "second broken");
    ASSERT_TRUE(load_store(temp.path()));
    static_cast<void>(::testing::internal::GetCapturedStderr());

    EXPECT_THAT(entries(temp.path()),
                ::testing::ElementsAre("notes.json", "notes.json.undecodable-1", "notes.json.undecodable-2"));
    EXPECT_EQ(read_text(temp.path() / "notes.json.undecodable-1"), "first broken");
    EXPECT_EQ(read_text(temp.path() / "notes.json.undecodable-2"), "second broken");
}

TEST(LoadStore, EmptyFileStartsEmptyWithNothingToKeep)
{
    TempDir temp;
    write_text(temp.path() / "notes.json", "");
    ::testing::internal::CaptureStderr();
    const auto loaded = load_store(temp.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->notes.empty());
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

TEST(Persist, WritesTheFileFormAndReplacesEverythingBefore)
{
    TempDir temp;
    FixedClock clock(5);
    const auto path = temp.path() / "notes.json";
    write_text(path, std::string(100000, ' '));
    const auto store = store_with_notes(path, 2, clock);
    ASSERT_TRUE(persist(store));
    EXPECT_EQ(read_text(path), encode_store_file(store.notes));
    EXPECT_THAT(entries(temp.path()), ::testing::ElementsAre("notes.json"));
}

TEST(Persist, FailedWriteKeepsTheChangeForTheNextOne)
{
    TempDir temp;
    FixedClock clock(5);
    const auto blocker = temp.path() / "data";
    write_text(blocker, "a regular file where the data directory belongs");
    auto store = store_with_notes(blocker / "notes.json", 1, clock);
    ASSERT_TRUE(update_note(store, NoteUpdate{.id = store.notes[0].id, .content = "kept"}, clock));

    const auto failed = persist(store);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cannot create " + blocker.string() + ": Not a directory");
    EXPECT_EQ(store.notes[0].content, "kept");

    std::filesystem::remove(blocker);
    ASSERT_TRUE(persist(store));
    const auto reloaded = load_store(blocker);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->notes, store.notes);
}

TEST(Persist, RecreatesADataDirectoryDeletedWhileRunning)
{
    TempDir temp;
    FixedClock clock(5);
    auto store = load_store(temp.path() / "data");
    ASSERT_TRUE(store);
    static_cast<void>(create_note(*store, clock));
    ASSERT_TRUE(persist(*store));

    std::filesystem::remove_all(temp.path() / "data");
    static_cast<void>(create_note(*store, clock));
    const auto written = persist(*store);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(load_store(temp.path() / "data")->notes, store->notes);
}

TEST(CreateNote, CascadesInSixStepsAndStartsOver)
{
    FixedClock clock(1234);
    StickyStore store{"notes.json", {}};
    const std::pair<double, double> places[] = {{160, 140}, {188, 168}, {216, 196}, {244, 224},
                                                {272, 252}, {300, 280}, {160, 140}, {188, 168}};
    for (const auto& [x, y] : places) {
        const auto note = create_note(store, clock);
        EXPECT_EQ(std::make_pair(note.x, note.y), std::make_pair(x, y)) << "note " << store.notes.size();
        // hidden and completed notes still count for the next place
        store.notes.back().hidden = true;
        store.notes.back().completed = true;
    }
}

TEST(CreateNote, NewNoteDefaultsAndARandomVersion4Id)
{
    FixedClock clock(1700000000123);
    StickyStore store{"notes.json", {}};
    const auto note = create_note(store, clock);
    ASSERT_EQ(store.notes.size(), 1u);
    EXPECT_EQ(store.notes[0], note);
    EXPECT_THAT(note.id, ::testing::MatchesRegex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
    Note expected = note;
    expected.content = "";
    expected.color = "yellow";
    expected.width = 320;
    expected.height = 260;
    expected.pinned = expected.hidden = expected.completed = false;
    expected.reminder_at = expected.reminder_fired_at = std::nullopt;
    expected.created_at = expected.updated_at = 1700000000123;
    EXPECT_EQ(note, expected);

    for (int i = 0; i < 50; ++i)
        static_cast<void>(create_note(store, clock));
    std::set<std::string> ids;
    for (const auto& n : store.notes)
        ids.insert(n.id);
    EXPECT_EQ(ids.size(), store.notes.size());
}

TEST(GetNote, FirstExactMatchOnly)
{
    FixedClock clock(1);
    auto store = store_with_notes("notes.json", 3, clock);
    store.notes[0].id = "abc";
    store.notes[1].id = "ABC";
    store.notes[2].id = "abc";
    store.notes[2].content = "second with the same id";

    const auto found = get_note(store, "abc");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, store.notes[0]);
    EXPECT_EQ(get_note(store, "ABC")->id, "ABC");
    EXPECT_EQ(get_note(store, "Abc").error(), "Note not found");
    EXPECT_EQ(get_note(store, "ab").error(), "Note not found");
    EXPECT_EQ(find_note(store, "abc"), &store.notes[0]);
    EXPECT_EQ(find_note(store, "x"), nullptr);
}

Note with_reminder(Note note, std::optional<std::int64_t> at, std::optional<std::int64_t> fired_at)
{
    note.reminder_at = at;
    note.reminder_fired_at = fired_at;
    return note;
}

TEST(UpdateNote, AppliesMembersInOrder)
{
    const auto delivered_reminder = [](Note& n) { n = with_reminder(n, 10, 11); };
    const std::int64_t later = 9000;
    const struct {
        std::string name;
        std::function<void(Note&)> before;
        NoteUpdate update;
        std::function<void(Note&)> expected_change;
    } cases[] = {
        {"only the id moves updatedAt", [](Note&) {}, {.id = "n"}, [](Note&) {}},
        {"text, any colour and pin", [](Note&) {},
         {.id = "n", .content = "新 text\n", .color = "no such colour", .pinned = true},
         [](Note& n) {
             n.content = "新 text\n";
             n.color = "no such colour";
             n.pinned = true;
         }},
        {"completed hides whatever hidden says", [](Note&) {}, {.id = "n", .hidden = false, .completed = true},
         [](Note& n) { n.hidden = n.completed = true; }},
        {"uncompleting does not unhide", [](Note& n) { n.hidden = n.completed = true; },
         {.id = "n", .completed = false}, [](Note& n) { n.completed = false; }},
        {"hidden false unhides", [](Note& n) { n.hidden = true; }, {.id = "n", .hidden = false},
         [](Note& n) { n.hidden = false; }},
        {"new reminder time clears the delivery", delivered_reminder,
         {.id = "n", .reminder_at = 20}, [](Note& n) { n = with_reminder(n, 20, std::nullopt); }},
        {"clearReminder wins over reminderAt", delivered_reminder,
         {.id = "n", .reminder_at = 20, .clear_reminder = true},
         [](Note& n) { n = with_reminder(n, std::nullopt, std::nullopt); }},
        {"clearReminder false keeps the reminder", delivered_reminder,
         {.id = "n", .clear_reminder = false}, [](Note&) {}},
    };
    for (const auto& c : cases) {
        FixedClock clock(100);
        auto store = store_with_notes("notes.json", 2, clock);
        store.notes[1].id = "n";
        c.before(store.notes[1]);
        Note expected = store.notes[1];
        c.expected_change(expected);
        expected.updated_at = later;

        clock.set(later);
        const auto updated = update_note(store, c.update, clock);
        ASSERT_TRUE(updated) << c.name;
        EXPECT_EQ(*updated, expected) << c.name;
        EXPECT_EQ(store.notes[1], expected) << c.name;
        EXPECT_EQ(store.notes[0].updated_at, 100) << c.name;
    }
}

TEST(UpdateNote, UnknownIdChangesNothingAndDuplicatesChangeTheFirst)
{
    FixedClock clock(100);
    auto store = store_with_notes("notes.json", 3, clock);
    const auto before = store.notes;
    clock.set(200);
    const auto missing = update_note(store, NoteUpdate{.id = "nope", .content = "x"}, clock);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Note not found");
    EXPECT_EQ(store.notes, before);

    store.notes[2].id = store.notes[0].id;
    ASSERT_TRUE(update_note(store, NoteUpdate{.id = store.notes[0].id, .content = "x"}, clock));
    EXPECT_EQ(store.notes[0].content, "x");
    EXPECT_EQ(store.notes[2].content, "");
}

}
}
