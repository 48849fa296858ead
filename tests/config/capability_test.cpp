/*
 * Checks which shell operations a window may use and which addresses the opener will open. Both
 * checks give a result that is true when the request is allowed and otherwise carries an error
 * text. The tests compare that text in full, so a change of wording breaks them. They share no
 * state and can run in any order.
 */
#include "config/capability.h"

#include <gtest/gtest.h>

#include <string>

namespace pellora::config {
namespace {

TEST(NoteWindowCapability, GrantsWhatTheNotePageUses)
{
    for (const char* operation :
         {"window.label", "window.outer_position", "window.outer_size", "window.scale_factor", "window.start_dragging",
          "window.set_focus", "window.toggle_maximize", "event.listen", "event.unlisten",
          "notification.is_permission_granted", "notification.request_permission", "opener.open_url"}) {
        EXPECT_TRUE(check_shell_operation("note-3f2a", operation)) << operation;
    }
}

TEST(NoteWindowCapability, RefusesWindowChangesAndShortcutsWithTheOperationNamed)
{
    // The empty name is refused like any operation that is not granted, and the text then starts
    // with a bare pair of quotes.
    for (const char* operation : {"window.set_position", "window.set_size", "window.hide", "window.show",
                                  "window.close", "window.set_always_on_top", "global_shortcut.register", ""}) {
        auto checked = check_shell_operation("note-3f2a", operation);
        ASSERT_FALSE(checked) << operation;
        std::string refusal = "\"";
        refusal.append(operation).append("\" is not allowed for note windows");
        EXPECT_EQ(checked.error(), refusal);
    }
}

TEST(NoteWindowCapability, AppliesOnlyToLabelsStartingWithNote)
{
    EXPECT_TRUE(check_shell_operation("note-", "window.label"));
    // window.label is granted to note windows, so only the label can cause these refusals: "note"
    // lacks the hyphen, "Note-1" differs in case, and "xnote-1" has the prefix in the wrong place.
    for (const char* label : {"settings", "note", "Note-1", "xnote-1", ""}) {
        auto checked = check_shell_operation(label, "window.label");
        ASSERT_FALSE(checked) << label;
        std::string refusal = "\"window.label\" is not allowed for window \"";
        refusal.append(label).append("\"");
        EXPECT_EQ(checked.error(), refusal);
    }
}

TEST(OpenerScope, OpensOnlyMailPhoneAndWebAddresses)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // The scheme matches in either case, but http and https need both slashes, so
    // "http:example.org" fails. A leading space is not trimmed away.
    for (const auto& [url, allowed] : {
             Case{"mailto:someone@example.org", true},
             Case{"tel:+4930123456", true},
             Case{"http://example.org/", true},
             Case{"https://example.org/path?q=1", true},
             Case{"HTTPS://EXAMPLE.ORG/", true},
             Case{"file:///etc/passwd", false},
             Case{"javascript:alert(1)", false},
             Case{"ftp://example.org/", false},
             Case{"http:example.org", false},
             Case{" https://example.org/", false},
             Case{"pellora://app/index.html", false},
             Case{"", false},
         }) {
        EXPECT_EQ(check_opener_url(url).has_value(), allowed) << url;
    }
}

TEST(OpenerScope, RefusalNamesTheAddressAndWhatIsAllowed)
{
    auto checked = check_opener_url("file:///etc/passwd");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(),
              "opening \"file:///etc/passwd\" is not allowed: only mailto:, tel:, http:// and https:// addresses open");
}

}
}
