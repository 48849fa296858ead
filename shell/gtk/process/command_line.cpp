/*
 * Turns the program's arguments into a list of requested actions, or into printed text and an exit
 * code. One option table, built from program_actions plus three options of its own, serves both
 * the parsing and the help text, so the two cannot drift apart. Parsing prints nothing and runs no
 * action: it returns the requests or an error. The entry point at the end prints errors, help or
 * the version, and otherwise lets the program go on.
 */
#include "shell/gtk/process/command_line.h"

#include "config/app_config.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/program_actions.h"
#include "shell/shell.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

namespace {

// GLib writes through the addresses of these members, so the object must stay where it is; a copy
// would also free notes_folder twice. Slot i of actions belongs to program_actions[i].
struct Flags {
    std::array<gboolean, program_actions.size()> actions{};
    gchar* notes_folder = nullptr;
    Flags() = default;
    Flags(const Flags&) = delete;
    Flags& operator=(const Flags&) = delete;
    ~Flags() { g_free(notes_folder); }
    gboolean help = FALSE;
    gboolean version = FALSE;
};

struct OptionContextDeleter {
    void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContextPtr = std::unique_ptr<GOptionContext, OptionContextDeleter>;

// The context writes into flags, which must outlive it.
OptionContextPtr option_context(Flags& flags)
{
    // GLib copies the entries but not the strings they point to, so this vector may go on return,
    // while the names must outlast the context and end in a null character.
    std::vector<GOptionEntry> entries;
    for (std::size_t i = 0; i < program_actions.size(); ++i)
        entries.push_back({program_actions[i].name.data(), 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &flags.actions[i],
                           program_actions[i].description, nullptr});
    entries.push_back({notes_folder_action.data(), 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME, &flags.notes_folder,
                       "Move notes.json into FOLDER (a synced one, say) and keep it there from then on", "FOLDER"});
    entries.push_back({"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &flags.version,
                       "Print the version and exit", nullptr});
    entries.push_back({"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &flags.help, "Print this help and exit",
                       nullptr});
    // The zeroed entry ends the list; GLib reads on until it meets a null name.
    entries.push_back({});

    OptionContextPtr context(g_option_context_new(nullptr));
    // --help is an option of ours, so that it prints and returns like --version.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_set_summary(context.get(),
                                 "Sticky notes on the desktop. Without an option, starts Pellora or brings its notes\n"
                                 "to the front.");
    g_option_context_set_description(
        context.get(), "While Pellora runs, an option acts on the running program; --new-note, --show-all,\n"
                       "--hide-all, --all-notes and --notes-folder start it first when it does not run.\n"
                       "Only notes.json moves with --notes-folder; the history, the daily backups and the\n"
                       "pictures stay in the data directory, and the choice is kept in its settings.json.\n");
    g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
    return context;
}

}

Result<CommandLine> parse_command_line(const std::vector<std::string>& arguments, const std::filesystem::path& cwd)
{
    Flags flags;
    auto context = option_context(flags);
    // GLib takes the options out of the vector it parses, and frees what it takes out.
    gchar** remaining = g_new0(gchar*, arguments.size() + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        remaining[i] = g_strdup(arguments[i].c_str());
    GError* raw_error = nullptr;
    const bool parsed = g_option_context_parse_strv(context.get(), &remaining, &raw_error);
    // Owned only after the parse, which edits the array in place; from here each return frees it.
    // With "pellora --version x", "pellora" and "x" are left, and "x" is refused.
    const GStrvPtr left(remaining);
    const GErrorPtr error(raw_error);
    // What is left after the program's name is not ours to read.
    const std::optional<std::string> unexpected =
        parsed && remaining[0] && remaining[1] ? std::optional<std::string>(remaining[1]) : std::nullopt;
    if (!parsed)
        return fail(error->message);
    if (unexpected)
        return fail("Unexpected argument " + *unexpected);

    // "--notes-folder=" arrives as an empty string, which joined to the working directory below
    // would name that directory itself.
    if (flags.notes_folder && !*flags.notes_folder)
        return fail("--notes-folder needs a folder");

    CommandLine command_line{.help = flags.help == TRUE, .version = flags.version == TRUE, .actions = {}};
    // Actions follow the table's order, not the order typed, and an option given twice yields one
    // action.
    for (std::size_t i = 0; i < program_actions.size(); ++i)
        if (flags.actions[i])
            command_line.actions.emplace_back(program_actions[i].name);
    if (flags.notes_folder) {
        // A working directory that cannot be read gives an empty path instead of an exception; a
        // relative folder then stays relative.
        std::error_code unknown;
        const auto from = cwd.empty() ? std::filesystem::current_path(unknown) : cwd;
        // The notes move before the program is asked to quit, which comes last.
        auto& actions = command_line.actions;
        // Without a quit action the search gives the end, so this appends. From /home/a, "notes"
        // becomes /home/a/notes, while an absolute folder replaces the base.
        actions.emplace(std::ranges::find(actions, quit_action, &ActionRequest::name), notes_folder_action,
                        from / flags.notes_folder);
    }
    return command_line;
}

std::string usage_text()
{
    // Nothing is parsed into these flags; the option table just needs addresses to point at.
    Flags flags;
    auto context = option_context(flags);
    const GCharPtr help(g_option_context_get_help(context.get(), TRUE, nullptr));
    return help.get();
}

}

namespace pellora::shell {

// An empty result means carry on starting; a number is the exit code, 2 for arguments that were
// refused. Help wins when both help and version are given.
std::optional<int> answer_command_line(int argc, char** argv)
{
    const auto parsed = gtk::parse_command_line({argv, argv + argc});
    if (!parsed) {
        std::fprintf(stderr, "pellora: %s\n\n%s", parsed.error().c_str(), gtk::usage_text().c_str());
        return 2;
    }
    if (parsed->help) {
        std::fputs(gtk::usage_text().c_str(), stdout);
        return 0;
    }
    if (parsed->version) {
        std::printf("%s %s\n", std::string(config::product_name()).c_str(), std::string(config::version()).c_str());
        return 0;
    }
    return std::nullopt;
}

}
