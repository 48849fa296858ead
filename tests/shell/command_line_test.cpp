/*
 * Checks how the program's arguments become a list of actions plus the help and version flags, or
 * an error text. The first element is the program's own name and is not read as an argument. A
 * second parameter gives the folder that the launch ran in, against which a relative notes folder
 * is resolved.
 */
#include "shell/gtk/process/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pellora::shell::gtk {
namespace {

using ::testing::HasSubstr;

TEST(CommandLine, ReadsTheActionsInTheOrderTheyAreCarriedOut)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<ActionRequest> actions;
    };
    // The actions have a fixed order whatever was typed: "--quit --hide-all --show-all" comes out
    // as show-all, hide-all, quit. An option given twice yields one action. "Sync/notes" is joined
    // to "/home/me", while an absolute folder is kept as it is.
    for (const auto& [arguments, actions] : {
             Case{{"pellora"}, {}},
             Case{{"/usr/bin/pellora", "--new-note"}, {"new-note"}},
             Case{{"pellora", "--quit", "--hide-all", "--show-all"}, {"show-all", "hide-all", "quit"}},
             Case{{"pellora", "--new-note", "--new-note"}, {"new-note"}},
             // A folder is named from where the launch ran, and the notes move before a quit.
             Case{{"pellora", "--quit", "--notes-folder", "Sync/notes", "--new-note"},
                  {"new-note", {"notes-folder", "/home/me/Sync/notes"}, "quit"}},
             Case{{"pellora", "--notes-folder=/media/usb"}, {{"notes-folder", "/media/usb"}}},
         }) {
        auto parsed = parse_command_line(arguments, "/home/me");
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->actions, actions);
        EXPECT_FALSE(parsed->help);
        EXPECT_FALSE(parsed->version);
    }
}

TEST(CommandLine, ReadsHelpAndVersion)
{
    for (const char* help : {"--help", "-h"}) {
        auto parsed = parse_command_line({"pellora", help});
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_TRUE(parsed->help);
    }
    // An action beside the flag is no mistake, so the parse succeeds and sets the flag.
    auto parsed = parse_command_line({"pellora", "--version", "--new-note"});
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->version);
}

TEST(CommandLine, NamesTheMistake)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // One bad argument fails the whole parse, even after a good option. After "--" everything is
    // positional, so "--new-note" there is an unexpected argument and no option. A folder option
    // with no value and one with an empty value get different messages.
    for (const auto& [arguments, error] : {
             Case{{"pellora", "--bogus"}, "Unknown option --bogus"},
             Case{{"pellora", "--new-note", "-x"}, "Unknown option -x"},
             Case{{"pellora", "notes.txt"}, "Unexpected argument notes.txt"},
             Case{{"pellora", ""}, "Unexpected argument"},
             Case{{"pellora", "--quit", "--", "--new-note"}, "Unexpected argument"},
             Case{{"pellora", "--notes-folder"}, "Missing argument for --notes-folder"},
             Case{{"pellora", "--notes-folder", ""}, "--notes-folder needs a folder"},
         }) {
        auto parsed = parse_command_line(arguments);
        ASSERT_FALSE(parsed) << arguments.back();
        // Only a part of the message is compared, so the wording around it may change without
        // breaking the test.
        EXPECT_THAT(parsed.error(), HasSubstr(error));
    }
}

}
}
