#pragma once

// What a web view of ours may load: our own pages in the view itself; a link the person clicked
// handed to the desktop's default handler when the opener allows its address; nothing else
// (decide_navigation, page_address.h, decides).

#include "core/result.h"
#include "shell/gtk/glib/gobject.h"

#include <webkit2/webkit2.h>

#include <string>

namespace pellora::shell::gtk {

class NavigationDoor {
public:
    // Keeps the view's door from now on, as long as it lives.
    explicit NavigationDoor(WebKitWebView* view);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer);

    SignalConnection m_decide_policy;
};

// Hands an address to the desktop's default handler (the browser, the mail program).
[[nodiscard]] Status open_with_default_handler(const std::string& url);

}
