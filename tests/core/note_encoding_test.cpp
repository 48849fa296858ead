/*
 * Pins the exact text in which notes are written, both as an indented store file and as a compact
 * single note. Expected texts are spelled out by hand and, for whole notes and files, also
 * compared with nlohmann's own output for the same members, so a slip in one is caught by the
 * other. The text and geometry tests put one value at a time into a sample note and then read the
 * result back, which shows that the chosen spelling loses nothing.
 */
#include "core/note.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace pellora {
namespace {

// Has both reminder times set and both deletion members unset. The other sample note is the
// reverse, so between them each optional is written once as a value and once as null.
Note note_with_reminder()
{
    Note note;
    note.id = "a";
    note.content = "x";
    note.color = "yellow";
    note.x = 160;
    note.y = 140;
    note.width = 320;
    note.height = 260;
    note.pinned = true;
    note.reminder_at = 1700000000000;
    note.reminder_fired_at = 1700000005000;
    note.created_at = 1699999999999;
    note.updated_at = 1700000000001;
    return note;
}

Note note_with_unusual_text()
{
    Note note;
    note.id = "0b7f6a2e4c1d4e5f9a8b7c6d5e4f3a2b";
    // Mixes characters that must be escaped (line break, control character 1, quote, backslash,
    // tab) with ones that must stay as they are (Chinese text, an emoji, a slash).
    note.content = "买牛奶 🥛\nline two\x01 \"q\" \\ / tab\t";
    note.color = "mint";
    note.x = 12.5;
    note.y = -3.25;
    note.width = 0.1;
    note.height = 1e21;
    note.hidden = true;
    note.completed = true;
    note.created_at = -5;
    note.updated_at = 0;
    note.deleted_at = 1700000000002;
    // Set to false rather than left unset: the encoder must write false here, and null only when
    // there is no value.
    note.hidden_before_delete = false;
    return note;
}

// Uses ordered_json because it keeps insertion order, where plain json would sort the names. The
// order of the assignments below is therefore the member order demanded of the encoder.
nlohmann::ordered_json as_ordered_json(const Note& note)
{
    // Tests whether a value is present, not what it is, so an optional holding false yields false
    // and not null.
    const auto or_null = [](const auto& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json object;
    object["id"] = note.id;
    object["content"] = note.content;
    object["color"] = note.color;
    object["x"] = note.x;
    object["y"] = note.y;
    object["width"] = note.width;
    object["height"] = note.height;
    object["pinned"] = note.pinned;
    object["hidden"] = note.hidden;
    object["completed"] = note.completed;
    object["reminderAt"] = or_null(note.reminder_at);
    object["reminderFiredAt"] = or_null(note.reminder_fired_at);
    object["createdAt"] = note.created_at;
    object["updatedAt"] = note.updated_at;
    object["deletedAt"] = or_null(note.deleted_at);
    object["hiddenBeforeDelete"] = or_null(note.hidden_before_delete);
    return object;
}

TEST(StoreFileEncoding, EmptyStoreKeepsTheArraysOnTheMemberLines)
{
    EXPECT_EQ(encode_store_file(StoreFile{}), "{\n  \"notes\": [],\n  \"tombstones\": []\n}");
}

TEST(StoreFileEncoding, TwoNotesByteForByte)
{
    const StoreFile file{{note_with_reminder(), note_with_unusual_text()}, {{"gone", 1700000000003}}};
    // Whole-number geometry keeps a fraction, 160.0, while times are plain integers. The text ends
    // at the closing brace without a line break.
    const std::string expected = "{\n"
                                 "  \"notes\": [\n"
                                 "    {\n"
                                 "      \"id\": \"a\",\n"
                                 "      \"content\": \"x\",\n"
                                 "      \"color\": \"yellow\",\n"
                                 "      \"x\": 160.0,\n"
                                 "      \"y\": 140.0,\n"
                                 "      \"width\": 320.0,\n"
                                 "      \"height\": 260.0,\n"
                                 "      \"pinned\": true,\n"
                                 "      \"hidden\": false,\n"
                                 "      \"completed\": false,\n"
                                 "      \"reminderAt\": 1700000000000,\n"
                                 "      \"reminderFiredAt\": 1700000005000,\n"
                                 "      \"createdAt\": 1699999999999,\n"
                                 "      \"updatedAt\": 1700000000001,\n"
                                 "      \"deletedAt\": null,\n"
                                 "      \"hiddenBeforeDelete\": null\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"id\": \"0b7f6a2e4c1d4e5f9a8b7c6d5e4f3a2b\",\n"
                                 "      \"content\": \"买牛奶 🥛\\nline two\\u0001 \\\"q\\\" \\\\ / tab\\t\",\n"
                                 "      \"color\": \"mint\",\n"
                                 "      \"x\": 12.5,\n"
                                 "      \"y\": -3.25,\n"
                                 "      \"width\": 0.1,\n"
                                 "      \"height\": 1e+21,\n"
                                 "      \"pinned\": false,\n"
                                 "      \"hidden\": true,\n"
                                 "      \"completed\": true,\n"
                                 "      \"reminderAt\": null,\n"
                                 "      \"reminderFiredAt\": null,\n"
                                 "      \"createdAt\": -5,\n"
                                 "      \"updatedAt\": 0,\n"
                                 "      \"deletedAt\": 1700000000002,\n"
                                 "      \"hiddenBeforeDelete\": false\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"tombstones\": [\n"
                                 "    {\n"
                                 "      \"id\": \"gone\",\n"
                                 "      \"deletedAt\": 1700000000003\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    const auto encoded = encode_store_file(file);
    EXPECT_EQ(encoded, expected);

    // The same document laid out by nlohmann's own writer, so the form is not only our reading of it.
    nlohmann::ordered_json document;
    // Creating the array first places notes ahead of tombstones and would give [] rather than null
    // if the file had no notes.
    document["notes"] = nlohmann::ordered_json::array();
    for (const auto& note : file.notes)
        document["notes"].push_back(as_ordered_json(note));
    // The outer braces make an array and the next pair an object, because each of its elements is
    // a pair starting with a string.
    document["tombstones"] = {{{"id", "gone"}, {"deletedAt", 1700000000003}}};
    EXPECT_EQ(encoded, document.dump(2));
    EXPECT_EQ(nlohmann::ordered_json(
                  {{"notes", nlohmann::ordered_json::array()}, {"tombstones", nlohmann::ordered_json::array()}})
                  .dump(2),
              encode_store_file(StoreFile{}));

    // Closes the circle: the decoder has to restore both notes and the tombstone from the written
    // text.
    EXPECT_EQ(decode_store_file(encoded), file);
}

TEST(CompactEncoding, HasNoWhitespaceAndWritesAbsentRemindersAsNull)
{
    const auto note = note_with_unusual_text();
    const auto compact = encode_note_compact(note);
    EXPECT_EQ(compact,
              "{\"id\":\"0b7f6a2e4c1d4e5f9a8b7c6d5e4f3a2b\","
              "\"content\":\"买牛奶 🥛\\nline two\\u0001 \\\"q\\\" \\\\ / tab\\t\",\"color\":\"mint\","
              "\"x\":12.5,\"y\":-3.25,\"width\":0.1,\"height\":1e+21,\"pinned\":false,\"hidden\":true,"
              "\"completed\":true,\"reminderAt\":null,\"reminderFiredAt\":null,\"createdAt\":-5,\"updatedAt\":0,"
              "\"deletedAt\":1700000000002,\"hiddenBeforeDelete\":false}");
    // dump() without an indent argument is nlohmann's compact form, so it must agree with the
    // hand-written text above.
    EXPECT_EQ(compact, as_ordered_json(note).dump());
    EXPECT_EQ(encode_note_compact(note_with_reminder()), as_ordered_json(note_with_reminder()).dump());
}

TEST(TextEncoding, EscapesOnlyWhatJsonRequires)
{
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain / slash", R"("plain / slash")"},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001f\x7f\""},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"é中😀", "\"é中😀\""},
    };
    for (const auto& c : cases) {
        Note note = note_with_reminder();
        note.content = c.text;
        const auto compact = encode_note_compact(note);
        // Including the member name and the comma after the value forces a match on the whole
        // value, not on a part of it.
        EXPECT_NE(compact.find("\"content\":" + c.written + ","), std::string::npos) << compact;
        EXPECT_EQ(nlohmann::json::parse(compact)["content"], c.text);
    }
}

TEST(GeometryEncoding, ShortestTextThatReadsBackToTheSameDouble)
{
    // Whole values gain .0 so they still read as floating point, and among these cases the
    // exponent form appears at 1e16 and at 1.5e-7, with at least two exponent digits.
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so the literal is already
    // 9007199254740992 before it is encoded.
    const struct {
        double value;
        std::string written;
    } cases[] = {
        {160, "160.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {100000, "100000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        Note note = note_with_reminder();
        note.x = c.value;
        const auto compact = encode_note_compact(note);
        EXPECT_NE(compact.find("\"x\":" + c.written + ","), std::string::npos) << compact;

        // decode_store_file takes a whole document, so the single note is wrapped in a notes array
        // first.
        const auto decoded = decode_store_file("{\"notes\":[" + compact + "]}");
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->notes.at(0), note) << c.written;
        // 0.0 and -0.0 compare equal, so the comparison of notes can't notice a lost minus sign.
        EXPECT_EQ(std::signbit(decoded->notes.at(0).x), std::signbit(c.value));
    }
}

}
}
