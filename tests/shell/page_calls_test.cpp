/*
 * Checks the path of a page's message from its JSON form to an answer. Names starting with
 * "shell:" are checked against what the calling window may do and then reach the host; other names
 * go to the command handler. Failures of either kind come back as error texts. The last tests
 * cover the opposite direction, the script that carries an event into the page.
 */
#include "shell/gtk/page/page_calls.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace pellora::shell::gtk {
namespace {

using nlohmann::json;

// Stands in for a real window: reads give fixed values, results can be set by a test, and what the
// page asked for is recorded.
class FakeHost final : public PageHost {
public:
    std::string label() const override { return m_label; }
    PhysicalPoint outer_position() const override { return {320, 280}; }
    PhysicalSize outer_size() const override { return {640, 520}; }
    int scale_factor() const override { return 2; }
    Status start_dragging() override { return drag_result; }
    Status set_focus() override { return {}; }
    Status toggle_maximize() override { return {}; }
    // A set, so listening twice to one name leaves a single entry and one unlisten removes it.
    void listen(const std::string& event) override { events.insert(event); }
    void unlisten(const std::string& event) override { events.erase(event); }
    Status open_url(const std::string& url) override
    {
        // Recorded before the result is returned, so even an opening that fails leaves a trace; an
        // address refused earlier leaves none.
        opened.push_back(url);
        return open_result;
    }

    std::string m_label = "note-a1";
    Status drag_result;
    Status open_result;
    std::set<std::string> events;
    std::vector<std::string> opened;
};

class PageCalls : public ::testing::Test {
protected:
    // Host and handler are read at the time of the call, so a test can change either one between
    // two messages.
    Result<json> post_message(const json& message) { return answer_page_message(host, commands, message); }
    Result<json> call(const std::string& name, const json& args = json::object())
    {
        return post_message(json{{"name", name}, {"args", args}});
    }

    FakeHost host;
    // Empty until a test assigns it.
    CommandHandler commands;
};

TEST_F(PageCalls, ReadsItsOwnWindowInPhysicalPixels)
{
    EXPECT_EQ(call("shell:window.label"), json("note-a1"));
    EXPECT_EQ(call("shell:window.outer_position"), (json{{"x", 320}, {"y", 280}}));
    EXPECT_EQ(call("shell:window.outer_size"), (json{{"width", 640}, {"height", 520}}));
    EXPECT_EQ(call("shell:window.scale_factor"), json(2));
    // Gathers position, size and scale in one answer; x, y, width and height are the same physical
    // pixels as in the single reads, not divided by the scale of 2.
    EXPECT_EQ(call("shell:window.placement"),
              (json{{"x", 320}, {"y", 280}, {"width", 640}, {"height", 520}, {"scaleFactor", 2}}));
    EXPECT_EQ(call("shell:window.set_focus"), json(nullptr));
    EXPECT_EQ(call("shell:notification.is_permission_granted"), json(true));
    EXPECT_EQ(call("shell:notification.request_permission"), json("granted"));
}

TEST_F(PageCalls, RefusesOperationsOutsideTheCapability)
{
    // Operations that sound real and plain nonsense get the same answer, worded for note windows.
    for (const char* operation : {"window.set_position", "window.hide", "global_shortcut.register", "nonsense"}) {
        auto answer = call(std::string("shell:") + operation, {{"x", 1}});
        ASSERT_FALSE(answer) << operation;
        std::string refusal = "\"";
        refusal.append(operation).append("\" is not allowed for note windows");
        EXPECT_EQ(answer.error(), refusal);
    }
}

TEST_F(PageCalls, ChecksTheCapabilityOfTheCallingWindow)
{
    // The permission goes by the window's label: the read that succeeds for "note-a1" is refused
    // once the label is "settings", and the message then names that window.
    host.m_label = "settings";
    auto answer = call("shell:window.label");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "\"window.label\" is not allowed for window \"settings\"");
    // The placement is refused by the first of the reads it is made of.
    auto placement = call("shell:window.placement");
    ASSERT_FALSE(placement);
    EXPECT_EQ(placement.error(), "\"window.outer_position\" is not allowed for window \"settings\"");
}

TEST_F(PageCalls, ListensAndUnlistensToNamedEvents)
{
    EXPECT_EQ(call("shell:event.listen", {{"event", "note-updated"}}), json(nullptr));
    EXPECT_EQ(host.events, std::set<std::string>{"note-updated"});
    EXPECT_EQ(call("shell:event.unlisten", {{"event", "note-updated"}}), json(nullptr));
    EXPECT_TRUE(host.events.empty());

    // A number is not converted to text; the call fails instead.
    auto answer = call("shell:event.listen", {{"event", 7}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "\"event.listen\" needs a text \"event\"");
}

TEST_F(PageCalls, OpensOnlyAllowedAddresses)
{
    EXPECT_EQ(call("shell:opener.open_url", {{"url", "https://example.org/"}}), json(nullptr));
    auto refused = call("shell:opener.open_url", {{"url", "file:///etc/passwd"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "opening \"file:///etc/passwd\" is not allowed: only mailto:, tel:, http:// and https:// addresses open");
    // Only the first address arrived: the refusal happens before the host is asked.
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.org/"});

    // From here on the address is allowed and the host itself fails, so its own message must come
    // back unchanged.
    host.open_result = fail("no browser");
    auto failed = call("shell:opener.open_url", {{"url", "mailto:a@example.org"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no browser");
}

TEST_F(PageCalls, PassesWindowFailuresOn)
{
    host.drag_result = fail("no pointer button is held to drag the window with");
    auto answer = call("shell:window.start_dragging");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no pointer button is held to drag the window with");
}

TEST_F(PageCalls, HandsCommandsToTheHandlerWithTheirArguments)
{
    std::vector<std::pair<std::string, json>> received;
    // The handler has three outcomes: a value, a failure with its message, or nullopt for a name
    // it does not know, which the caller turns into the "not found" error.
    commands = [&](std::string_view name, const json& args) -> std::optional<Result<json>> {
        received.emplace_back(name, args);
        if (name == "get_note")
            return json{{"id", args.at("id")}};
        if (name == "hide_note")
            return Result<json>(fail("Note not found"));
        return std::nullopt;
    };

    EXPECT_EQ(call("get_note", {{"id", "a1"}}), (json{{"id", "a1"}}));
    auto failed = call("hide_note", {{"id", "zz"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Note not found");
    // Sent without "args" to show that the handler still receives an object, and that nullopt
    // becomes an error.
    EXPECT_EQ(post_message(json{{"name", "send_notes_to_back"}}).error(), "command \"send_notes_to_back\" not found");
    // Stops the test if a call is missing, since received[2] would then be out of range.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].second, json::object()) << "missing arguments arrive as an empty object";
}

TEST_F(PageCalls, AnswersUnknownCommandsEvenWithoutAHandler)
{
    // No handler is set here, so the answer must come without calling an empty function.
    auto answer = call("Get_note", {{"id", "a1"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "command \"Get_note\" not found");
}

TEST_F(PageCalls, AnswersMalformedMessages)
{
    struct Case {
        json message;
        const char* error;
    };
    // The name is checked before the arguments: the last case has a valid name, so its error can
    // quote it. An array is refused although it is valid JSON.
    for (const auto& [message, error] : {
             Case{json(nullptr), "a page message needs a text \"name\""},
             Case{json("get_note"), "a page message needs a text \"name\""},
             Case{json{{"args", json::object()}}, "a page message needs a text \"name\""},
             Case{json{{"name", 3}}, "a page message needs a text \"name\""},
             Case{json{{"name", "get_note"}, {"args", json::array()}}, "the arguments of \"get_note\" must be an object"},
         }) {
        auto answer = post_message(message);
        ASSERT_FALSE(answer) << message;
        EXPECT_EQ(answer.error(), error) << message;
    }
}

TEST_F(PageCalls, AnswersAHandlerThatThrows)
{
    // at() throws on the empty object used below. The exception must end as an error answer
    // instead of leaving the call.
    commands = [](std::string_view, const json& args) -> std::optional<Result<json>> { return args.at("id"); };
    auto answer = call("get_note", json::object());
    ASSERT_FALSE(answer);
    // Only the start is compared, as the rest is the JSON library's own wording.
    EXPECT_TRUE(answer.error().starts_with("the page call failed: ")) << answer.error();
}

TEST(EventScript, CallsThePageListenerWithThePayload)
{
    // The payload is placed in the script as it stands, without quotes, so the page receives an
    // object and not a text.
    EXPECT_EQ(event_script("note-updated", R"({"id":"a1"})"),
              std::string(R"(window.__pelloraEvent("note-updated", {"id":"a1"}))"));
    // The event name is written as a quoted string, so a quote inside it has to be escaped or it
    // would end the string early.
    EXPECT_EQ(event_script("a\"b", "null"), std::string(R"(window.__pelloraEvent("a\"b", null))"));
}

TEST(EventScript, RefusesAPayloadThatIsNotJson)
{
    // Because the payload becomes part of the script, it must be one complete JSON value. "{} {}"
    // starts with a valid one and still fails, and "1); alert(1" would otherwise close the call
    // and begin another.
    for (const char* payload : {"", "{", "1); alert(1", "{} {}"}) {
        auto script = event_script("note-updated", payload);
        ASSERT_FALSE(script) << payload;
        EXPECT_EQ(script.error(), "the payload of event \"note-updated\" is not JSON");
    }
}

}
}
