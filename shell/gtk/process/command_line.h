#pragma once

// The program's command line, read the same way by the process that is launched and by the running
// program that it hands the command line to.

#include "core/result.h"

#include <string>
#include <vector>

namespace pellora::shell::gtk {

struct CommandLine {
    bool help = false;
    bool version = false;
    // Options named after the actions they ask for, in the order of the usage text; none asks for
    // the notes to be shown.
    std::vector<std::string> actions;
};

// The arguments as given, the program's name first. Fails with the text that names the mistake.
[[nodiscard]] Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments);
[[nodiscard]] std::string usage_text();

}
