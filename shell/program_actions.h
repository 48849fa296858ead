#pragma once

// The actions a launch may ask of the running program: each is a command-line option of the same
// name and an action exported on the session bus for the launcher. The one list both read.

#include <array>
#include <string_view>

namespace pellora::shell {

struct ProgramAction {
    std::string_view name;  // also the long option
    const char* description;
};

inline constexpr std::array<ProgramAction, 5> program_actions{{
    {"new-note", "Open a new note"},
    {"show-all", "Show every note that is not completed"},
    {"hide-all", "Hide every note"},
    {"all-notes", "Open the list of every note, completed and deleted ones included"},
    {"quit", "Save every note and end the running program"},
}};

inline constexpr std::string_view quit_action = program_actions.back().name;
// An option with the folder to keep notes.json in; not offered to the launcher, which has no folder
// to give.
inline constexpr std::string_view notes_folder_action = "notes-folder";
// Not an option: what a plain launch asks of a program that already runs.
inline constexpr std::string_view activate_action = "activate";

}
