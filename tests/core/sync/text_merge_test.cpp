/*
 * Checks that merge_lines joins two edits of one base text, or gives nullopt when they clash. A
 * table of short texts covers the edge cases, and each row runs a second time with the sides
 * swapped, so no expected result may depend on which side is ours. Two further tests build texts
 * of thousands of numbered lines, one with a few distant edits and one rewritten throughout.
 */
#include "core/sync/text_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellora {
namespace {

struct Case {
    const char* name;
    std::string base;
    std::string ours;
    std::string theirs;
    // nullopt means a conflict and differs from an empty string, which is a valid merge when one
    // side cleared the text.
    std::optional<std::string> merged;
};

const Case cases[] = {
    {"nothing changed", "a\nb\n", "a\nb\n", "a\nb\n", "a\nb\n"},
    {"one side changed", "a\nb\nc", "a\nB\nc", "a\nb\nc", "a\nB\nc"},
    {"both apart", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne", "a\nb\nc\nd\nE", "A\nb\nc\nd\nE"},
    {"both alike", "a\nb\nc", "a\nX\nc", "a\nX\nc", "a\nX\nc"},
    {"the same line differently", "a\nb\nc", "a\nX\nc", "a\nY\nc", std::nullopt},
    // An edit right below the other's is not trusted to be apart.
    {"touching lines", "a\nb\nc\nd", "a\nB\nc\nd", "a\nb\nC\nd", std::nullopt},
    {"insertions apart", "a\nb\nc", "0\na\nb\nc", "a\nb\nc\nd", "0\na\nb\nc\nd"},
    {"insertions at the same place", "a\nc", "a\nb1\nc", "a\nb2\nc", std::nullopt},
    {"a deletion and an edit apart", "a\nb\nc\nd", "a\nc\nd", "a\nb\nc\nD", "a\nc\nD"},
    {"deleted on one side, edited on the other", "a\nb\nc", "a\nc", "a\nB\nc", std::nullopt},
    {"chinese lines", "买牛奶\n开会\n读书\n", "买牛奶和面包\n开会\n读书\n", "买牛奶\n开会\n读第三章\n",
     "买牛奶和面包\n开会\n读第三章\n"},
    {"emoji and mixed scripts", "😀 早\nmid\n晚 🌙", "😀 早上好\nmid\n晚 🌙", "😀 早\nmid\n晚安 🌙",
     "😀 早上好\nmid\n晚安 🌙"},
    {"empty base, one side wrote", "", "new", "", "new"},
    {"empty base, both wrote", "", "mine", "yours", std::nullopt},
    {"all cleared on one side", "a\nb", "", "a\nb", ""},
    {"all three empty", "", "", "", ""},
    {"appending below a last line without its newline", "a", "a\nb", "A", std::nullopt},
    {"an appended line and an edit above", "a\nb", "a\nb\nc", "x\nb", "x\nb\nc"},
    // The newline that ours took away would glue theirs' new line onto the old last one.
    {"a last newline removed and a line appended", "a\n", "a", "a\nb", "a\nb"},
    {"blank lines", "a\n\nb\n\nc", "a\n\nB\n\nc", "a\n\nb\n\nc\n\n", "a\n\nB\n\nc\n\n"},
    // Line endings: "\r\n" and "\n" end the same line.
    {"endings changed on one side, a line on the other", "a\nb\nc\n", "a\r\nb\r\nc\r\n", "a\nB\nc\n",
     "a\r\nB\nc\r\n"},
    {"crlf texts", "a\r\nb\r\nc", "A\r\nb\r\nc", "a\r\nb\r\nC", "A\r\nb\r\nC"},
    {"a line changed alike with different endings", "a\nb\n", "a\nX\r\n", "a\nX\n", "a\nX\r\n"},
    {"a carriage return inside a line", "a\rb\nm\nc", "a\rb\nm\nC", "A\rb\nm\nc", "A\rb\nm\nC"},
};

TEST(MergeLines, Table)
{
    for (const Case& c : cases) {
        // All rows share the same two expectations, so the name is what tells a failing row from
        // the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_lines(c.base, c.ours, c.theirs), c.merged);
        // Either side may be ours.
        EXPECT_EQ(merge_lines(c.base, c.theirs, c.ours), c.merged);
    }
}

std::string numbered_lines(int count, const std::string& prefix = "line ")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

std::string replace_line(std::string text, int index, const std::string& with)
{
    const auto line = "line " + std::to_string(index) + "\n";
    text.replace(text.find(line), line.size(), with + "\n");
    return text;
}

TEST(MergeLines, LongTextsEditedFarApartOnBothSides)
{
    const std::string base = numbered_lines(5000);
    std::string ours = replace_line(replace_line(base, 10, "ours at 10"), 2500, "ours at 2500");
    std::string theirs = replace_line(replace_line(base, 1200, "theirs at 1200"), 4990, "theirs at 4990");
    const std::string expected = replace_line(replace_line(ours, 1200, "theirs at 1200"), 4990, "theirs at 4990");
    EXPECT_EQ(merge_lines(base, ours, theirs), expected);
}

// Texts too far apart to search line by line are taken as replaced whole: a side that changed
// nothing still gives way, and two rewrites conflict.
TEST(MergeLines, RewrittenTextsAreReplacedWhole)
{
    const std::string base = numbered_lines(3000);
    const std::string rewritten = numbered_lines(3000, "other ");
    EXPECT_EQ(merge_lines(base, rewritten, base), rewritten);
    EXPECT_EQ(merge_lines(base, rewritten, numbered_lines(3000, "third ")), std::nullopt);
    // Equal rewrites agree, so even a change of the whole text is no conflict.
    EXPECT_EQ(merge_lines(base, rewritten, rewritten), rewritten);
}

}
}
