#pragma once

// What the window asks of its page's script: the functions the page defines for it
// (page/src/bridge.ts), called with their arguments, and the answers read back; the scripts run in
// the page; the pictures taken of it. An answer that comes after the requests are gone is dropped.

#include "shell/gtk/glib/cairo_surface.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/page/editor_place.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellora::shell::gtk {

class PageRequests {
public:
    // The view outlives the requests.
    explicit PageRequests(WebKitWebView* view) : m_view(view) {}
    PageRequests(const PageRequests&) = delete;
    PageRequests& operator=(const PageRequests&) = delete;

    // The page shows its note, its editing area at `place`; `then` once it has painted.
    void show(const std::optional<EditorPlace>& place, std::function<void()> then);
    // `then` once the page has taken so many key presses and pointer presses and releases, or could
    // not say.
    void inputs_taken(unsigned keys, unsigned presses, std::function<void()> then);
    // The page saves what it holds; `then` hears whether a picture would show all of it, and where
    // its editing area stands.
    void settle(std::function<void(bool settled, std::optional<EditorPlace> place)> then);
    void drop_text(const std::string& text);
    void press_button(const std::string& name);
    // A page loaded ahead of need starts, now that it has a window.
    void start();
    void focus_editor();
    void tell_pointer_inside(bool inside);
    void run_script(const std::string& script);
    // A picture of the page as it is drawn, its background transparent; null when none could be taken.
    void take_picture(std::function<void(SurfacePtr)> then);
    // The same, with the toolbar and status line the pointer brings; the page looks as before after.
    void take_pointer_look_picture(std::function<void(SurfacePtr)> then);

private:
    // Calls a function body with `arguments` (a{sv} or none), and hands its answer to `then`.
    void call(const char* body, GVariantPtr arguments, std::function<void(JSCValue*)> then);
    void run(const char* script);

    WebKitWebView* m_view;
    // Answers that arrive after the requests are gone find this expired.
    std::shared_ptr<PageRequests*> m_lifetime = std::make_shared<PageRequests*>(this);
};

}
