/*
 * Checks how a shortcut is read from text and written back in two forms. Parsing turns a text into
 * a set of modifiers plus one key name, or into an error that quotes the offending piece and the
 * whole text. The other two functions start from such a parsed value: one writes it for people,
 * the other as a portal trigger. The portal test parses its inputs first, so it depends on the
 * parser as well.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace pellora::shell {
namespace {

using enum Modifier;

TEST(Accelerator, ReadsModifiersInAnyOrderAndCaseAndTheKeyByItsX11Name)
{
    struct Case {
        std::string_view text;
        Accelerator expected;
    };
    // Names are folded to one spelling: "Meta" and "Super" give the same modifier, and "Enter"
    // becomes "Return". A repeated modifier counts once, so "Ctrl+Control+1" equals plain Control
    // with 1.
    const Case cases[] = {
        {"CommandOrControl+Shift+N", {{control, shift}, "N"}},
        {"shift+cmdorctrl+n", {{control, shift}, "N"}},
        {"Ctrl+Control+1", {{control}, "1"}},
        {"Alt+F5", {{alt}, "F5"}},
        {"Super+Shift+F24", {{shift, super}, "F24"}},
        {"Meta+Space", {{super}, "space"}},
        {"Control+PageUp", {{control}, "Page_Up"}},
        {"Control+Enter", {{control}, "Return"}},
        {"Esc", {{}, "Escape"}},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parse_accelerator(text);
        // The error is streamed only when the check fails, so it is not read from a successful
        // parse.
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(Accelerator, NamesWhatItCannotRead)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // The pieces before the last must be modifiers, so "N+Control" complains about "N" and not
    // about a missing key. An empty piece between two pluses is an unknown modifier, while an
    // empty last piece, or a modifier in last place, means there is no key. Function keys end at
    // F24 and take no leading zero.
    const Case cases[] = {
        {"Hyper+N", R"(Unknown modifier "Hyper" in "Hyper+N")"},
        {"Control++N", R"(Unknown modifier "" in "Control++N")"},
        {"N+Control", R"(Unknown modifier "N" in "N+Control")"},
        {"Control+Shift", R"(No key in "Control+Shift")"},
        {"Control+", R"(No key in "Control+")"},
        {"", R"(No key in "")"},
        {"Control+NN", R"(Unknown key "NN" in "Control+NN")"},
        {"Control+F25", R"(Unknown key "F25" in "Control+F25")"},
        {"Control+F05", R"(Unknown key "F05" in "Control+F05")"},
        {"Control+Ä", R"(Unknown key "Ä" in "Control+Ä")"},
    };
    for (const auto& [text, error] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), error);
    }
}

TEST(Accelerator, DescribesItselfAsTheDesktopWritesIt)
{
    EXPECT_EQ(describe({{control, shift}, "N"}), "Control+Shift+N");
    EXPECT_EQ(describe({{control, alt, shift, super}, "F1"}), "Control+Alt+Shift+Super+F1");
    EXPECT_EQ(describe({{}, "space"}), "space");
}

TEST(Accelerator, WritesThePortalTrigger)
{
    struct Case {
        std::string_view text;
        std::string_view trigger;
    };
    // Modifiers come out in a fixed order, not as typed: "Super+Alt+F5" gives ALT before LOGO. A
    // letter key is written in lower case, other key names stay as parsed.
    const Case cases[] = {
        {"CommandOrControl+Shift+N", "CTRL+SHIFT+n"},
        {"Super+Alt+F5", "ALT+LOGO+F5"},
        {"Control+PageUp", "CTRL+Page_Up"},
        {"Shift+1", "SHIFT+1"},
    };
    for (const auto& [text, trigger] : cases)
        EXPECT_EQ(portal_trigger(*parse_accelerator(text)), trigger) << text;
}

}
}
