#pragma once

// The live page of a note window: a web view of one of our pages, its bridge to the shell, the
// events it listens for, and when the requests the window makes of the page may go to it
// (page_requests.h); what it may load is its door's (navigation_door.h).

#include "shell/gtk/glib/cairo_surface.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/page/editor_place.h"
#include "shell/gtk/page/navigation_door.h"
#include "shell/gtk/page/page_calls.h"
#include "shell/gtk/page/page_requests.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

// What all web views of the program share.
struct WebViewSetup {
    WebKitWebContext* context;
    WebKitSettings* settings;
    // Answers the core commands pages post; owned by the shell.
    const CommandHandler& commands;
    // Called when the web process behind a view has ended unexpectedly.
    std::function<void(WebKitWebProcessTerminationReason)> on_web_process_ended;
};

// A view of one of our pages, made before a window takes it.
struct PreparedView {
    GObjectPtr<WebKitWebView> view;
    // Its own: one shared by several views would hand every message to every window's handler.
    GObjectPtr<WebKitUserContentManager> content_manager;
    // Made ahead of need: the page runs its script and waits to be given a window.
    bool standby = false;
};

// Starts loading the page in a new view. A related view's web process is joined; without one the
// view starts a new process.
[[nodiscard]] PreparedView prepare_view(const WebViewSetup& setup, WebKitWebView* related_view,
                                        const std::string& page_uri, bool standby);

class PageView {
public:
    // Takes the view into the bottom of the overlay and answers its page from now on.
    PageView(PageHost& host, GtkOverlay* overlay, PreparedView prepared, bool transparent, const WebViewSetup& setup);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    [[nodiscard]] WebKitWebView* web_view() const { return m_web_view.get(); }
    // The page is gone with its web process.
    [[nodiscard]] bool ended() const { return m_ended; }

    // Runs the event's script in the page when the page listens for that event.
    void deliver_event(const std::string& event, const std::string& script);
    void listen(const std::string& event);
    void unlisten(const std::string& event);
    // Sends the page its window's placement once the main loop is idle, when it listens and it changed.
    void schedule_placement_update();

    // `then` runs once the page shows its note, painted, its editing area at `place`; never when
    // the view goes first.
    void when_shown(const std::optional<EditorPlace>& place, std::function<void()> then);
    // `then` runs once the page has taken so many key presses and pointer presses and releases
    // since it showed, or could not say; never when the view goes first.
    void when_inputs_taken(unsigned keys, unsigned presses, std::function<void()> then);
    // The page saves what it holds and tells whether a picture would show all of it, and where its
    // editing area stands.
    void settle(std::function<void(bool settled, std::optional<EditorPlace> place)> then);
    // Text dropped on the window while the page came back, as if dropped at the caret.
    void drop_text(const std::string& text);
    // The page's button with that accessible name, pressed as a screen reader presses it.
    void press_button(const std::string& name);
    // Presses on the view, and the pointer's motion there, go to `hold` first, which gives whether it
    // kept them from the page.
    void hold_pointer(std::function<bool(GdkEvent*)> hold);
    // Whether the pointer is over the window, told to the page now and again after each load, as a
    // page that loads again has lost what it was told.
    void tell_pointer_inside(bool inside);
    // The editing area takes the keyboard focus at once.
    void focus_editor();
    // A picture of the page as it is drawn, its background transparent; null when none could be taken.
    void take_picture(std::function<void(SurfacePtr)> then);
    // The same, with the toolbar and status line the pointer brings; the page looks as before after.
    void take_pointer_look_picture(std::function<void(SurfacePtr)> then);

private:
    void send_placement();
    void forget_listeners();
    void loaded();
    void started();

    static gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    PageView* self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, PageView* self);
    static gboolean on_pointer(GtkWidget*, GdkEvent* event, PageView* self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, PageView* self);

    PageHost& m_host;
    GtkOverlay* m_overlay;
    const CommandHandler& m_commands;
    std::function<void(WebKitWebProcessTerminationReason)> m_on_web_process_ended;

    GObjectPtr<WebKitUserContentManager> m_content_manager;
    GObjectPtr<WebKitWebView> m_web_view;
    NavigationDoor m_door;
    PageRequests m_requests;
    std::vector<SignalConnection> m_connections;
    std::set<std::string, std::less<>> m_listened_events;
    nlohmann::json m_sent_placement;    // null until sent since the page last listened
    MainLoopSource m_placement_update;  // sends it
    bool m_loaded = false;
    bool m_started = false;  // the page has sent a message since its load started
    bool m_standby;
    bool m_ended = false;
    std::optional<bool> m_pointer_inside;
    std::vector<std::function<void()>> m_waiting_for_start;
    std::function<bool(GdkEvent*)> m_hold_press;
};

}
