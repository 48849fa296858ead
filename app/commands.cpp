/*
 * Turns a command name and its JSON arguments into a call on the notes, and the outcome back into
 * JSON. The dispatcher finds the name in a fixed table and calls the function beside it. Those
 * that take arguments decode them before touching any note, so an ill-shaped call changes nothing.
 * Failures travel up as the error text of the step that failed.
 */
#include "app/commands.h"

#include "core/app_state.h"
#include "windows/layering.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace pellora {

namespace {

using json = nlohmann::json;
using CommandResult = Result<json>;

// The pointer given back reaches into args and copies nothing, so it must not outlive args.
// Arguments that are no object, such as null, fail with the same text as an absent key. A key
// holding null counts as present and is left to the caller's own check.
Result<const json*> argument(const json& args, const char* key)
{
    if (!args.is_object())
        return fail(std::string("missing argument \"") + key + "\"");
    auto found = args.find(key);
    if (found == args.end())
        return fail(std::string("missing argument \"") + key + "\"");
    return &*found;
}

Result<std::string> decode_id(const json& args)
{
    auto value = argument(args, "id");
    if (!value)
        return fail(value.error());
    if (!(*value)->is_string())
        return fail("invalid argument \"id\": expected a string");
    return (*value)->get<std::string>();
}

// A record argument: the decoder's own text when it is ill-shaped.
template <class Record>
Result<Record> decode_record(const json& args, const char* key, Result<Record> (*decode)(const json&))
{
    auto value = argument(args, key);
    if (!value)
        return fail(value.error());
    return decode(**value);
}

// Goes through the encoder's text and parses it back, so the encoder alone decides which fields a
// reply carries.
json note_json(const Note& note)
{
    return json::parse(encode_note_compact(note));
}

CommandResult get_note_command(App app, const json& args)
{
    auto id = decode_id(args);
    if (!id)
        return fail(id.error());
    auto note = with_loaded_store(app.state, [&](StickyStore& store) { return get_note(store, *id); });
    if (!note)
        return fail(note.error());
    return note_json(*note);
}

CommandResult update_note_command(App app, const json& args)
{
    auto update = decode_record(args, "update", decode_note_update);
    if (!update)
        return fail(update.error());

    auto note = update_note_from_app(app, *update);
    if (!note)
        return fail(note.error());
    return note_json(*note);
}

CommandResult hide_note_command(App app, const json& args)
{
    auto id = decode_id(args);
    if (!id)
        return fail(id.error());
    if (auto hidden = hide_note_from_app(app, *id); !hidden)
        return fail(hidden.error());
    // Becomes a JSON null inside a successful Result: done, with nothing to tell.
    return nullptr;
}

CommandResult create_note_command(App app, const json&)
{
    auto note = create_note_from_app(app);
    if (!note)
        return fail(note.error());
    return note_json(*note);
}

CommandResult send_notes_to_back_command(App app, const json&)
{
    if (auto sent = send_unpinned_note_windows_to_back(app); !sent)
        return fail(sent.error());
    return nullptr;
}

CommandResult save_window_metrics_command(App app, const json& args)
{
    auto metrics = decode_record(args, "metrics", decode_window_metrics);
    if (!metrics)
        return fail(metrics.error());

    // No event and no window: the window already is where the page measured it.
    auto note = change_placements(app.state,
                                  [&](StickyStore& store) { return set_note_placement(store, *metrics); });
    if (!note)
        return fail(note.error());
    return note_json(*note);
}

using CommandFunction = CommandResult (*)(App, const json&);

// The size must match the rows. With too few rows the array would be filled up with an empty name
// and a null function, which a call named "" would then find and run.
constexpr std::array<std::pair<std::string_view, CommandFunction>, 6> commands{{
    {"get_note", get_note_command},
    {"update_note", update_note_command},
    {"hide_note", hide_note_command},
    {"create_note", create_note_command},
    {"send_notes_to_back", send_notes_to_back_command},
    {"save_window_metrics", save_window_metrics_command},
}};

}

std::optional<Result<nlohmann::json>> dispatch_command(App app, std::string_view name, const nlohmann::json& args)
{
    auto command = std::ranges::find(commands, name, &std::pair<std::string_view, CommandFunction>::first);
    if (command == commands.end())
        return std::nullopt;
    // A known name always gives an engaged optional, even when the command fails; the failure sits
    // in the Result within.
    return command->second(app, args);
}

}
