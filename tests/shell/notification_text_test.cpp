/*
 * Checks that a notification's text is escaped only for servers that list the "body-markup"
 * capability. Each test passes the text together with a capability list and compares the whole
 * result, so a character escaped twice or missed shows up.
 */
#include "shell/gtk/desktop/notification_text.h"

#include <gtest/gtest.h>

namespace pellora::shell::gtk {
namespace {

const std::vector<std::string> markup_server = {"actions", "body", "body-markup", "body-hyperlinks"};
// Offers other body features but not markup itself, which must not be enough to switch escaping
// on.
const std::vector<std::string> plain_server = {"actions", "body", "body-hyperlinks", "body-images"};

TEST(NotificationBody, EscapesEveryMarkupCharacterForServersThatReadMarkup)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // An ampersand made by escaping must not be escaped again: "<b>" becomes "&lt;b&gt;", not
    // "&amp;lt;b&amp;gt;".
    for (const auto& [text, escaped] : {
             Case{"Reminder: R&D <b>x</b>", "Reminder: R&amp;D &lt;b&gt;x&lt;/b&gt;"},
             Case{"<a href=\"https://x.test\">pay</a>", "&lt;a href=&quot;https://x.test&quot;&gt;pay&lt;/a&gt;"},
             Case{"<img src='file:///etc/x.png'/>", "&lt;img src=&#39;file:///etc/x.png&#39;/&gt;"},
             // Text that already looks escaped is text too: the server shows "&amp;" as typed.
             Case{"&amp; &#39; &lt;", "&amp;amp; &amp;#39; &amp;lt;"},
             Case{"Grüße, 日本 — no markup", "Grüße, 日本 — no markup"},
             Case{"", ""},
         }) {
        EXPECT_EQ(notification_body(text, markup_server), escaped) << text;
    }
}

TEST(NotificationBody, LeavesTheTextAsItIsForServersWithoutMarkup)
{
    for (const auto& capabilities : {plain_server, std::vector<std::string>{},
                                     // Only the exact capability name counts.
                                     std::vector<std::string>{"body-markup-x", "Body-Markup"}}) {
        EXPECT_EQ(notification_body("R&D <b>x</b> 'q' \"q\"", capabilities), "R&D <b>x</b> 'q' \"q\"");
    }
}

}
}
