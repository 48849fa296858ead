/*
 * Answers a web view's decide-policy signal: on_decide_policy reads the address, the new-window
 * flag and the click flag from WebKit's decision, lets decide_navigation choose a verdict and
 * turns it into use or ignore, handing an outside link on to the desktop.
 */
#include "shell/gtk/page/navigation_door.h"

#include "shell/gtk/page/page_address.h"

namespace pellora::shell::gtk {

NavigationDoor::NavigationDoor(WebKitWebView* view)
    : m_decide_policy(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr)
{
}

gboolean NavigationDoor::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer)
{
    // A response decision is not a navigation decision, so the cast below must not see it; FALSE
    // leaves it to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (decide_navigation(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, link_clicked)) {
    case NavigationVerdict::load:
        webkit_policy_decision_use(decision);
        break;
    case NavigationVerdict::open_outside:
        webkit_policy_decision_ignore(decision);
        // Nobody waits for a clicked link: a desktop without a browser leaves it unopened.
        (void)open_with_default_handler(uri);
        break;
    case NavigationVerdict::refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

Status open_with_default_handler(const std::string& url)
{
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error))
        return {};
    // GLib sets the error only when the launch fails, so its message can be read here, and
    // GErrorPtr takes over freeing it.
    GErrorPtr error(raw_error);
    return fail("cannot open \"" + url + "\": " + error->message);
}

}
