/*
 * Turns a page's message into a result. answer_page_message wraps answer, which checks the
 * message's shape, then sends names starting with "shell:" through check_allowed and the operation
 * table to the PageHost, and other names to the command handler. Failures come back as error
 * results, and standard exceptions become such results at the outer call. The remaining functions
 * serve the other direction: the placement read without a message, and the scripts that bring
 * events and pointer presence to the page.
 */
#include "shell/gtk/page/page_calls.h"

#include "config/capability.h"

#include <array>
#include <exception>
#include <map>

namespace pellora::shell::gtk {

namespace {

using nlohmann::json;
using Operation = Result<json> (*)(PageHost& host, const json& args);

constexpr std::string_view shell_prefix = "shell:";

std::string in_quotes(std::string_view text)
{
    std::string text_in_quotes;
    text_in_quotes.reserve(text.size() + 2);
    text_in_quotes.append(1, '"').append(text).append(1, '"');
    return text_in_quotes;
}

Result<json> null_or_error(const Status& status)
{
    if (!status)
        return fail(status.error());
    return json(nullptr);
}

Result<std::string> text_argument(const json& args, const char* key, std::string_view operation)
{
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return fail(in_quotes(operation) + " needs a text \"" + key + "\"");
    return found->get<std::string>();
}

// event.listen and event.unlisten: both name the event the page's subscription changes for.
template <void (PageHost::*change)(const std::string&)>
Result<json> change_subscription(PageHost& host, const json& args, std::string_view operation)
{
    auto event = text_argument(args, "event", operation);
    if (!event)
        return fail(event.error());
    (host.*change)(*event);
    return json(nullptr);
}

Result<json> open_url(PageHost& host, const json& args)
{
    auto url = text_argument(args, "url", "opener.open_url");
    if (!url)
        return fail(url.error());
    // The address is checked before the host sees it, since PageHost::open_url expects one the
    // opener allows.
    if (auto allowed = config::check_opener_url(*url); !allowed)
        return fail(allowed.error());
    return null_or_error(host.open_url(*url));
}

// The page reports its placement every few seconds: window.placement answers the three reads of
// that report in one round trip, and is allowed wherever each of the three is.
constexpr std::string_view placement_operation = "window.placement";
constexpr std::array<std::string_view, 3> placement_reads = {
    "window.outer_position", "window.outer_size", "window.scale_factor"};

Status check_allowed(std::string_view window_label, std::string_view operation)
{
    // window.placement is not looked up in the capability under its own name: it is expanded into
    // its three reads, and the first one refused gives the error. A window allowed position and
    // size but not scale factor is refused the whole report.
    if (operation != placement_operation)
        return config::check_shell_operation(window_label, operation);
    for (auto read : placement_reads)
        if (auto allowed = config::check_shell_operation(window_label, read); !allowed)
            return allowed;
    return {};
}

json placement_of(const PageHost& host)
{
    // Both window.placement and read_placement answer with this object, so the page can read
    // either in the same way.
    auto position = host.outer_position();
    auto size = host.outer_size();
    return json{{"x", position.x}, {"y", position.y}, {"width", size.width}, {"height", size.height},
                {"scaleFactor", host.scale_factor()}};
}

const std::map<std::string_view, Operation>& shell_operations()
{
    // Built on the first call and kept; the string_view keys stay valid because they view string
    // literals.
    static const std::map<std::string_view, Operation> operations = {
        {"window.label", [](PageHost& host, const json&) -> Result<json> { return host.label(); }},
        {"window.outer_position",
         [](PageHost& host, const json&) -> Result<json> {
             auto position = host.outer_position();
             return json{{"x", position.x}, {"y", position.y}};
         }},
        {"window.outer_size",
         [](PageHost& host, const json&) -> Result<json> {
             auto size = host.outer_size();
             return json{{"width", size.width}, {"height", size.height}};
         }},
        {"window.scale_factor", [](PageHost& host, const json&) -> Result<json> { return host.scale_factor(); }},
        {placement_operation, [](PageHost& host, const json&) -> Result<json> { return placement_of(host); }},
        {"window.start_dragging",
         [](PageHost& host, const json&) { return null_or_error(host.start_dragging()); }},
        {"window.set_focus", [](PageHost& host, const json&) { return null_or_error(host.set_focus()); }},
        {"window.toggle_maximize", [](PageHost& host, const json&) { return null_or_error(host.toggle_maximize()); }},
        {"event.listen",
         [](PageHost& host, const json& args) {
             return change_subscription<&PageHost::listen>(host, args, "event.listen");
         }},
        {"event.unlisten",
         [](PageHost& host, const json& args) {
             return change_subscription<&PageHost::unlisten>(host, args, "event.unlisten");
         }},
        // Notifications need no permission on the Linux desktop.
        {"notification.is_permission_granted", [](PageHost&, const json&) -> Result<json> { return true; }},
        {"notification.request_permission", [](PageHost&, const json&) -> Result<json> { return "granted"; }},
        {"opener.open_url", open_url},
    };
    return operations;
}

Result<json> answer_shell_operation(PageHost& host, std::string_view operation, const json& args)
{
    // Permission comes before the lookup, so a name the capability refuses gets that refusal
    // whether or not the table has it.
    if (auto allowed = check_allowed(host.label(), operation); !allowed)
        return fail(allowed.error());
    auto found = shell_operations().find(operation);
    if (found == shell_operations().end())
        return fail("shell operation " + in_quotes(operation) + " not found");
    return found->second(host, args);
}

Result<json> answer(PageHost& host, const CommandHandler& commands, const json& message)
{
    const std::string no_name = "a page message needs a text \"name\"";
    if (!message.is_object())
        return fail(no_name);
    auto name = message.find("name");
    if (name == message.end() || !name->is_string())
        return fail(no_name);
    const auto& call = name->get_ref<const std::string&>();

    // Static, so that the arguments can refer either to this object or into the message without
    // copying. Missing and null args both count as empty; an array or a text is an error.
    static const json no_arguments = json::object();
    auto args = message.find("args");
    const json& arguments = args == message.end() || args->is_null() ? no_arguments : *args;
    if (!arguments.is_object())
        return fail("the arguments of " + in_quotes(call) + " must be an object");

    // "shell:window.label" becomes "window.label". The prefix alone decides: an unknown shell name
    // fails there and does not fall back to the command handler.
    if (call.starts_with(shell_prefix))
        return answer_shell_operation(host, std::string_view(call).substr(shell_prefix.size()), arguments);
    if (commands) {
        // An unset handler and a handler that gives nothing back for the name both end in the
        // not-found error below.
        if (auto result = commands(call, arguments))
            return *result;
    }
    return fail("command " + in_quotes(call) + " not found");
}

}

Result<nlohmann::json> answer_page_message(PageHost& host, const CommandHandler& commands, const json& message)
{
    // A C callback is above us: nothing may be thrown past this point.
    try {
        return answer(host, commands, message);
    } catch (const std::exception& error) {
        return fail(std::string("the page call failed: ") + error.what());
    }
}

Result<nlohmann::json> read_placement(const PageHost& host)
{
    // Checks the same permission as the page's own call, so this path gives out no placement that
    // the page could not ask for itself.
    if (auto allowed = check_allowed(host.label(), placement_operation); !allowed)
        return fail(allowed.error());
    return placement_of(host);
}

const char* pointer_presence_script(bool inside)
{
    // The ?. lets the script do nothing when the document has no root element yet.
    return inside ? "document.documentElement?.classList.add('is-native-pointer-inside')"
                  : "document.documentElement?.classList.remove('is-native-pointer-inside')";
}

Result<std::string> event_script(std::string_view event, std::string_view payload_json)
{
    // The payload is pasted into the script as it stands, so it must parse as JSON on its own;
    // otherwise it could break the call it is placed in.
    if (!json::accept(payload_json))
        return fail("the payload of event " + in_quotes(event) + " is not JSON");
    // Dumping the name quotes and escapes it. With replace, invalid UTF-8 becomes a replacement
    // character where the default would throw. Event "saved" with payload {"id":1} gives
    // window.__pelloraEvent("saved", {"id":1}).
    const auto name = json(std::string(event)).dump(-1, ' ', false, json::error_handler_t::replace);
    return "window.__pelloraEvent(" + name + ", " + std::string(payload_json) + ")";
}

}
