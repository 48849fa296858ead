#pragma once

// The program's command line, read the same way by the process that is launched and by the running
// program that it hands the command line to.

#include "core/result.h"
#include "shell/shell.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

struct CommandLine {
    bool help = false;
    bool version = false;
    // Options named after the actions they ask for, in the order of the usage text; none asks for
    // the notes to be shown.
    std::vector<ActionRequest> actions;
};

// The arguments as given, the program's name first; a relative folder is taken from `cwd`, the
// launch's own working directory (this process's when empty). Fails with the text that names the
// mistake.
[[nodiscard]] Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& cwd = {});
[[nodiscard]] std::string usage_text();

}
