/*
 * Checks how JSON turns into notes, tombstones, note updates and window metrics, and pins the
 * error text for input that breaks a rule. The store file tests start from one valid note, held
 * both as raw member text and as a Note, and vary it a little per case, so a failure points at one
 * rule. decode_store_file takes text, so it also has to report syntax errors and repeated members,
 * while decode_note_update and decode_window_metrics receive values that nlohmann has already
 * parsed. find_written_note is tried on the output of encode_store_file, because it looks up notes
 * in files of that form.
 */
#include "core/note.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace pellora {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Values are raw JSON text, so strings carry their own quotes. The list must describe the same
// note as valid_note(): "320.0" here is width 320 there, and null stands for an optional left
// unset. Change both together, or cases that have nothing to do with the edit will fail.
const Members valid_members = {
    {"id", R"("a")"},          {"content", R"("x")"},  {"color", R"("yellow")"}, {"x", "1.5"},
    {"y", "2"},                {"width", "320.0"},     {"height", "260"},        {"pinned", "false"},
    {"hidden", "false"},       {"completed", "false"}, {"reminderAt", "null"},   {"reminderFiredAt", "null"},
    {"createdAt", "10"},       {"updatedAt", "20"},       {"deletedAt", "null"},    {"hiddenBeforeDelete", "null"},
};

// The flags, reminders and deletion members are left at Note's defaults, which have to equal the
// false and null values in valid_members.
Note valid_note()
{
    Note note;
    note.id = "a";
    note.content = "x";
    note.color = "yellow";
    note.x = 1.5;
    note.y = 2;
    note.width = 320;
    note.height = 260;
    note.created_at = 10;
    note.updated_at = 20;
    return note;
}

// The valid note's object text with one member's raw value replaced (an empty value drops the member)
// and raw text appended before the closing brace.
std::string note_text(const std::string& name = "", const std::string& raw_value = "", const std::string& appended = "")
{
    // Members are joined in the order of valid_members. For example, note_text("id", R"("b")")
    // gives the valid note with id b, and note_text("id", "") gives it without an id.
    std::string text = "{";
    for (const auto& [member, value] : valid_members) {
        // The skip comes before the comma is added, so a dropped member leaves no stray comma
        // behind.
        if (member == name && raw_value.empty())
            continue;
        // A size above 1 means something already follows the opening brace. Testing the text
        // rather than the loop position keeps the result valid when the first member, id, is the
        // one dropped.
        if (text.size() > 1)
            text += ",";
        // The replacement goes in unquoted and unchecked, which lets a case supply a wrong kind
        // such as 7 or {} for a string or a number.
        text += "\"" + member + "\":" + (member == name ? raw_value : value);
    }
    // The appended text has to bring its own leading comma, as in ,"u":1,"u":1. It is also the way
    // to repeat a member, since replacing one can't produce a duplicate.
    return text + appended + "}";
}

// Several notes are passed as one string with commas between them. There is no tombstones member,
// so each document built here also relies on that member being optional.
std::string file_text(const std::string& notes) { return "{\"notes\":[" + notes + "]}"; }

TEST(StoreFileReading, AcceptedDocuments)
{
    // Builds an expected note from a fresh copy of the valid one, so changes don't leak from case
    // to case.
    const auto with = [](std::function<void(Note&)> change) {
        Note note = valid_note();
        change(note);
        return note;
    };
    // An optional member that is missing and one written as null both give an unset optional,
    // which is why dropping reminderAt or deletedAt still expects valid_note(). Geometry takes
    // integer, fraction and exponent spellings and may exceed 64 bits: 9223372036854775808 is one
    // more than int64 can hold, yet it is a fine x. The times are tried at both exact ends of
    // int64 instead.
    const struct {
        std::string name;
        std::string document;
        Note expected;
    } cases[] = {
        {"reminders absent", file_text(note_text("reminderAt", "", "")), valid_note()},
        {"reminders set", file_text(note_text("reminderAt", "-30")), with([](Note& n) { n.reminder_at = -30; })},
        {"member order free",
         R"({"notes":[{"updatedAt":20,"createdAt":10,"completed":false,"hidden":false,"pinned":false,"height":260,)"
         R"("width":320,"y":2,"x":1.5,"color":"yellow","content":"x","id":"a"}]})",
         valid_note()},
        {"unknown members skipped whatever their value",
         R"({"version":[1,{"notes":2}],"notes":[)" + note_text("", "", R"(,"future":{"a":[1,{"b":null}],"x":"y"},"z":null)") + R"(],"tail":{}})",
         valid_note()},
        {"integral geometry", file_text(note_text("x", "160")), with([](Note& n) { n.x = 160; })},
        {"fractional geometry written 5.0", file_text(note_text("x", "5.0")), with([](Note& n) { n.x = 5; })},
        {"geometry with exponent", file_text(note_text("x", "-1e3")), with([](Note& n) { n.x = -1000; })},
        {"geometry 2^63", file_text(note_text("x", "9223372036854775808")), with([](Note& n) { n.x = 9223372036854775808.0; })},
        {"geometry beyond 64 bits", file_text(note_text("x", "123456789012345678901234567890")),
         with([](Note& n) { n.x = 123456789012345678901234567890.0; })},
        {"time at the top of int64", file_text(note_text("createdAt", "9223372036854775807")),
         with([](Note& n) { n.created_at = std::numeric_limits<std::int64_t>::max(); })},
        {"time at the bottom of int64", file_text(note_text("createdAt", "-9223372036854775808")),
         with([](Note& n) { n.created_at = std::numeric_limits<std::int64_t>::min(); })},
        {"whitespace between tokens and after the document",
         " \t\r\n{ \"notes\" :\n[ " + note_text() + " ] }\n\t\r ", valid_note()},
        {"escapes in text", file_text(note_text("content", R"("\u4e2d\n\/\ud83d\ude00")")),
         with([](Note& n) { n.content = "中\n/😀"; })},
        {"deletion members absent, as before deletion", file_text(note_text("deletedAt", "", "")), valid_note()},
        {"deleted", file_text(note_text("deletedAt", "30")), with([](Note& n) { n.deleted_at = 30; })},
        {"hidden before deletion", file_text(note_text("hiddenBeforeDelete", "true")),
         with([](Note& n) { n.hidden_before_delete = true; })},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_store_file(c.document);
        // Stops the test before the result is dereferenced below. The streamed error() is
        // evaluated only when the assertion fails, so it isn't asked of a successful result.
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->notes, std::vector<Note>{c.expected}) << c.name;
    }
    // The second note differs only in its id, so reading index 1 as "b" shows that the notes keep
    // their order in the array.
    const auto two = decode_store_file(file_text(note_text() + "," + note_text("id", R"("b")")));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->notes.size(), 2u);
    EXPECT_EQ(two->notes[1].id, "b");
    // With no tombstones member the result equals a default StoreFile, so absence reads as an
    // empty list.
    EXPECT_EQ(decode_store_file(R"({"notes":[]})"), StoreFile{});

    // Tombstones come before notes here, the members of each stand in a different order, an
    // unknown member is skipped and a negative time is accepted.
    const auto with_tombstones = decode_store_file(
        R"({"tombstones":[{"deletedAt":5,"id":"t","later":[1]},{"id":"u","deletedAt":-1}],"notes":[]})");
    ASSERT_TRUE(with_tombstones) << with_tombstones.error();
    EXPECT_EQ(with_tombstones->tombstones, (std::vector<Tombstone>{{"t", 5}, {"u", -1}}));
}

// The message is compared in full, so its wording and path are part of what callers can rely on. A
// fault inside an element is prefixed with the array name and a zero-based index, such as notes[1]
// for the second note, while a fault of the document itself has no prefix.
TEST(StoreFileReading, EachBrokenRuleFailsTheWholeDocument)
{
    // Repeats are refused even for members the decoder doesn't know, such as "extra" and "u". A
    // time is judged first by how it is written: 5.0 and 1e3 are whole in value but fail as the
    // wrong type, whereas 9223372036854775808 is an integer one past the maximum and fails as a
    // bad value. The overflow message for 1e400 carries no notes[0] prefix, unlike the other
    // faults in a note.
    const struct {
        std::string document;
        std::string error;
    } cases[] = {
        // the document
        {R"([])", "invalid type: expected an object"},
        {R"("notes")", "invalid type: expected an object"},
        {R"({})", R"(missing field "notes")"},
        {R"({"notes":{}})", R"(invalid type for "notes": expected an array)"},
        {R"({"notes":null})", R"(invalid type for "notes": expected an array)"},
        {R"({"notes":[],"notes":[]})", R"(duplicate field "notes")"},
        {R"({"notes":[],"extra":1,"extra":2})", R"(duplicate field "extra")"},
        {R"({"notes":[1]})", "notes[0]: invalid type: expected an object"},
        {R"({"notes":[[]]})", "notes[0]: invalid type: expected an object"},
        {R"({"notes":[],"tombstones":{}})", R"(invalid type for "tombstones": expected an array)"},
        {R"({"notes":[],"tombstones":[],"tombstones":[]})", R"(duplicate field "tombstones")"},
        {R"({"tombstones":[null],"notes":[]})", "tombstones[0]: invalid type: expected an object"},
        {R"({"notes":[],"tombstones":[{"id":"t","deletedAt":1},{"id":"u"}]})",
         R"(tombstones[1]: missing field "deletedAt")"},
        {R"({"notes":[],"tombstones":[{"deletedAt":1}]})", R"(tombstones[0]: missing field "id")"},
        {R"({"notes":[],"tombstones":[{"id":"t","deletedAt":1.5}]})",
         R"(tombstones[0]: invalid type for "deletedAt": expected an integer)"},
        {R"({"notes":[],"tombstones":[{"id":"t","deletedAt":null}]})",
         R"(tombstones[0]: invalid type for "deletedAt": expected an integer)"},
        {R"({"tombstones":[]})", R"(missing field "notes")"},
        // a failure in a later note fails the notes before it too
        {file_text(note_text() + "," + note_text("id", "")), R"(notes[1]: missing field "id")"},
        // required members
        {file_text(note_text("updatedAt", "")), R"(notes[0]: missing field "updatedAt")"},
        {file_text(note_text("pinned", "")), R"(notes[0]: missing field "pinned")"},
        // repeats
        {file_text(note_text("", "", R"(,"id":"b")")), R"(notes[0]: duplicate field "id")"},
        {file_text(note_text("", "", R"(,"reminderAt":null)")), R"(notes[0]: duplicate field "reminderAt")"},
        {file_text(note_text("", "", R"(,"u":1,"u":1)")), R"(notes[0]: duplicate field "u")"},
        // kinds
        {file_text(note_text("id", "7")), R"(notes[0]: invalid type for "id": expected a string)"},
        {file_text(note_text("content", "null")), R"(notes[0]: invalid type for "content": expected a string)"},
        {file_text(note_text("pinned", R"("true")")), R"(notes[0]: invalid type for "pinned": expected a boolean)"},
        {file_text(note_text("hidden", "0")), R"(notes[0]: invalid type for "hidden": expected a boolean)"},
        {file_text(note_text("x", R"("1")")), R"(notes[0]: invalid type for "x": expected a number)"},
        {file_text(note_text("width", "null")), R"(notes[0]: invalid type for "width": expected a number)"},
        {file_text(note_text("height", "{}")), R"(notes[0]: invalid type for "height": expected a number)"},
        {file_text(note_text("reminderAt", "[]")), R"(notes[0]: invalid type for "reminderAt": expected an integer)"},
        {file_text(note_text("deletedAt", "1.5")), R"(notes[0]: invalid type for "deletedAt": expected an integer)"},
        {file_text(note_text("hiddenBeforeDelete", "1")),
         R"(notes[0]: invalid type for "hiddenBeforeDelete": expected a boolean)"},
        // times: integers within signed 64 bits only
        {file_text(note_text("createdAt", "5.0")), R"(notes[0]: invalid type for "createdAt": expected an integer)"},
        {file_text(note_text("createdAt", "1e3")), R"(notes[0]: invalid type for "createdAt": expected an integer)"},
        {file_text(note_text("updatedAt", R"("20")")), R"(notes[0]: invalid type for "updatedAt": expected an integer)"},
        {file_text(note_text("reminderFiredAt", "true")),
         R"(notes[0]: invalid type for "reminderFiredAt": expected an integer)"},
        {file_text(note_text("createdAt", "9223372036854775808")),
         R"(notes[0]: invalid value for "createdAt": expected an integer within the signed 64-bit range)"},
        {file_text(note_text("createdAt", "-9223372036854775809")),
         R"(notes[0]: invalid value for "createdAt": expected an integer within the signed 64-bit range)"},
        {file_text(note_text("reminderAt", "100000000000000000000")),
         R"(notes[0]: invalid value for "reminderAt": expected an integer within the signed 64-bit range)"},
        // geometry too large for a double could never be written back
        {file_text(note_text("x", "1e400")), "number overflow parsing '1e400'"},
        {file_text(note_text("y", "-1e400")), "number overflow parsing '-1e400'"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_store_file(c.document);
        // A document that decodes by mistake has no error to read, so the test must end here
        // rather than at the comparison.
        ASSERT_FALSE(decoded) << c.document;
        EXPECT_EQ(decoded.error(), c.error) << c.document;
    }
}

TEST(StoreFileReading, TextThatIsNoJsonDocumentFailsWithTheParsersPosition)
{
    // Besides empty and blank input, these are text after the document, a comment, trailing
    // commas, an array cut short, single quotes and NaN. The two built with note_text hold a raw
    // line break inside a string, which JSON requires to be escaped, and a lone high surrogate,
    // which encodes no character.
    const std::string cases[] = {
        "",
        "   ",
        R"({"notes":[]} x)",
        R"({"notes":[]}{})",
        R"({"notes":[]} // done)",
        R"({"notes":[],})",
        R"({"notes":[)",
        "{\"notes\":[" + note_text("content", "\"a\nb\"") + "]}",
        "{\"notes\":[" + note_text("content", "\"\\ud800\"") + "]}",
        R"({'notes':[]})",
        R"({"notes":[NaN]})",
    };
    for (const auto& document : cases) {
        const auto decoded = decode_store_file(document);
        ASSERT_FALSE(decoded) << document;
        // Only the prefix is compared, because position and detail differ from case to case.
        EXPECT_TRUE(decoded.error().starts_with("parse error at line ")) << decoded.error();
    }
    // One message is pinned in full. The document takes columns 1 to 12 and the space column 13,
    // so the stray x is at column 14. The bracketed exception id with which nlohmann begins its
    // messages must not appear.
    EXPECT_EQ(decode_store_file(R"({"notes":[]} x)").error(),
              "parse error at line 1, column 14: syntax error while parsing value - invalid literal; last read: "
              "'\"notes\":[]} x'; expected end of input");
}

TEST(WrittenNoteFinding, FindsOneNoteOfAWrittenFileByItsIdAlone)
{
    Note first = valid_note();
    first.id = "a";
    // A text that spells another note's opening, and an id that needs escaping.
    first.content = "{\n      \"id\": \"b\",\n    }";
    Note second = valid_note();
    // This id is written as b\"q, so a lookup has to allow for escaping. It also starts with b,
    // which must not be enough to match a search for "b".
    second.id = "b\"q";
    second.x = 7;
    Note third = valid_note();
    third.id = "b";
    const auto file = encode_store_file({{first, second, third}, {{"gone", 5}}});

    EXPECT_EQ(find_written_note(file, "a"), first);
    EXPECT_EQ(find_written_note(file, "b\"q"), second);
    EXPECT_EQ(find_written_note(file, "b"), third);
    // A tombstone is written with an id member just as a note is, so matching the id text alone
    // would wrongly find "gone".
    EXPECT_EQ(find_written_note(file, "gone"), std::nullopt) << "a tombstone is no note";
    EXPECT_EQ(find_written_note(file, "c"), std::nullopt);
    EXPECT_EQ(find_written_note(encode_store_file(std::vector<Note>{}), "a"), std::nullopt);
}

TEST(NoteUpdateReading, OptionalMembersAndTheirRules)
{
    using nlohmann::json;
    // Unlike store file text, this argument is parsed beforehand, and a parsed object can't hold
    // the same name twice, so there are no cases for repeats.
    const auto full = decode_note_update(json::parse(R"({"id":"a","content":"c","color":"rose","pinned":true,)"
                                                     R"("hidden":false,"completed":true,"reminderAt":5,)"
                                                     R"("clearReminder":true,"future":[1]})"));
    ASSERT_TRUE(full) << full.error();
    // The expected value is filled by position, so it depends on the order of NoteUpdate's fields.
    // Two neighbouring flags of the same type could be swapped there and still compile.
    EXPECT_EQ(*full, (NoteUpdate{"a", "c", "rose", true, false, true, 5, true}));

    const auto only_id = decode_note_update(json::parse(R"({"id":"a"})"));
    ASSERT_TRUE(only_id);
    EXPECT_EQ(*only_id, NoteUpdate{.id = "a"});

    const auto nulls = decode_note_update(json::parse(
        R"({"id":"a","content":null,"color":null,"pinned":null,"hidden":null,"completed":null,"reminderAt":null,"clearReminder":null})"));
    ASSERT_TRUE(nulls);
    // Null counts as absent for each member except id, including clearReminder. This is looser
    // than the store file, where a null content is an error.
    EXPECT_EQ(*nulls, NoteUpdate{.id = "a"});

    // The spelling of a number survives parsing as its kind: 5.0 and 1e3 arrive as floating point
    // and fail as the wrong type, while 2^63 arrives as an unsigned integer and fails on range.
    const struct {
        json argument;
        std::string error;
    } rejected[] = {
        {json::parse(R"({"content":"c","pinned":true})"), R"(missing field "id")"},
        {json::parse(R"({"id":null})"), R"(invalid type for "id": expected a string)"},
        {json::parse(R"({"id":"a","reminderAt":5.0})"), R"(invalid type for "reminderAt": expected an integer)"},
        {json::parse(R"({"id":"a","reminderAt":1e3})"), R"(invalid type for "reminderAt": expected an integer)"},
        {json::parse(R"({"id":"a","reminderAt":9223372036854775808})"),
         R"(invalid value for "reminderAt": expected an integer within the signed 64-bit range)"},
        {json::parse(R"({"id":"a","clearReminder":1})"), R"(invalid type for "clearReminder": expected a boolean)"},
        {json::parse(R"({"id":"a","content":["c"]})"), R"(invalid type for "content": expected a string)"},
        {json::parse(R"(["a"])"), "invalid type: expected an object"},
        {json(nullptr), "invalid type: expected an object"},
    };
    for (const auto& c : rejected) {
        const auto decoded = decode_note_update(c.argument);
        ASSERT_FALSE(decoded) << c.argument.dump();
        EXPECT_EQ(decoded.error(), c.error) << c.argument.dump();
    }
}

TEST(WindowMetricsReading, AnyFiniteNumberAndAllFiveMembers)
{
    using nlohmann::json;
    // Integers are accepted for geometry and converted to double.
    const auto integral = decode_window_metrics(json::parse(R"({"id":"a","x":100,"y":-20,"width":320,"height":260})"));
    ASSERT_TRUE(integral) << integral.error();
    EXPECT_EQ(*integral, (WindowMetrics{"a", 100, -20, 320, 260}));

    // Covers reversed member order, an unknown member and an exponent, with 2.5e2 expected as 250.
    const auto fractional =
        decode_window_metrics(json::parse(R"({"height":2.5e2,"width":320.75,"y":0.5,"x":-1.25,"id":"a","dpi":2})"));
    ASSERT_TRUE(fractional) << fractional.error();
    EXPECT_EQ(*fractional, (WindowMetrics{"a", -1.25, 0.5, 320.75, 250}));

    // JSON text has no spelling for infinity or NaN, so those two arguments are built directly as
    // values. In a failure message dump() shows such a number as null.
    const struct {
        json argument;
        std::string error;
    } rejected[] = {
        {json::parse(R"({"id":"a","x":1,"y":2,"width":3})"), R"(missing field "height")"},
        {json::parse(R"({"id":"a","x":"1","y":2,"width":3,"height":4})"), R"(invalid type for "x": expected a number)"},
        {json::parse(R"({"id":"a","x":null,"y":2,"width":3,"height":4})"), R"(invalid type for "x": expected a number)"},
        {json{{"id", "a"}, {"x", 1}, {"y", 2}, {"width", std::numeric_limits<double>::infinity()}, {"height", 4}},
         R"(invalid value for "width": expected a finite number)"},
        {json{{"id", "a"}, {"x", 1}, {"y", std::numeric_limits<double>::quiet_NaN()}, {"width", 3}, {"height", 4}},
         R"(invalid value for "y": expected a finite number)"},
    };
    for (const auto& c : rejected) {
        const auto decoded = decode_window_metrics(c.argument);
        ASSERT_FALSE(decoded) << c.argument.dump();
        EXPECT_EQ(decoded.error(), c.error) << c.argument.dump();
    }
}

}
}
