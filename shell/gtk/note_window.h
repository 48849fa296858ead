#pragma once

// One window of ours: a borderless GtkWindow holding the web view of a page, with the page's bridge.
// Lives on the main thread only; the shell owns it and finds it by label.

#include "shell/gtk/gobject.h"
#include "shell/gtk/page_calls.h"
#include "shell/gtk/resize_grips.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

// What all web views of the program share.
struct WebViewSetup {
    GtkApplication* application;
    WebKitWebContext* context;
    WebKitSettings* settings;
    // An existing view whose web process the new one joins; none for the first view.
    WebKitWebView* related_view;
    // Answers the core commands pages post; owned by the shell.
    const CommandHandler& commands;
    // Called when the web process behind the view has ended unexpectedly.
    std::function<void(WebKitWebProcessTerminationReason)> on_web_process_ended;
};

class NoteWindow final : public PageHost {
public:
    NoteWindow(const WindowAttributes& attributes, WebViewSetup setup);
    ~NoteWindow() override;
    NoteWindow(const NoteWindow&) = delete;
    NoteWindow& operator=(const NoteWindow&) = delete;

    [[nodiscard]] WebKitWebView* web_view() const { return m_web_view.get(); }

    // Shows the window where it was last, makes it the key window and brings it to the front.
    [[nodiscard]] Status show();
    [[nodiscard]] Status hide();
    [[nodiscard]] Status set_always_on_top(bool on);
    [[nodiscard]] Status set_always_on_bottom(bool on);
    [[nodiscard]] Status set_visible_on_all_workspaces(bool on);
    [[nodiscard]] Status request_user_attention(std::optional<AttentionKind> kind);
    [[nodiscard]] NativeHandle native_handle() const;
    // Logical pixels; a hidden window gives, and takes, the place it comes back to.
    [[nodiscard]] Rectangle placement() const;
    [[nodiscard]] Status set_placement(const Rectangle& placement);
    void add_event_handler(std::function<void(WindowEvent)> handler);

    // Runs the event's script in the page when the page listens for that event.
    void deliver_event(const std::string& event, const std::string& script);

    // The page is gone with its web process until loaded again, which asks the store afresh. A view
    // whose process ended would start a process of its own, so the page loads in a new view that
    // joins the related view's process (a new one when there is none).
    [[nodiscard]] bool page_ended() const { return m_page_ended; }
    void load_page_in_new_view(WebKitWebView* related_view);

    // PageHost: the page's own shell operations.
    std::string label() const override { return m_label; }
    PhysicalPoint outer_position() const override;
    PhysicalSize outer_size() const override;
    int scale_factor() const override;
    Status start_dragging() override;
    Status set_focus() override;
    Status toggle_maximize() override;
    void listen(const std::string& event) override;
    void unlisten(const std::string& event) override;
    Status open_url(const std::string& url) override;

private:
    void apply_attributes(const WindowAttributes& attributes, WebKitWebView* related_view);
    void connect_window_signals();
    void present();
    void request_level();
    void notify(WindowEvent event);
    // Sends the page its placement once the main loop is idle, when it listens and it changed.
    void schedule_placement_update();
    void send_placement();
    void forget_listeners();

    static gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    NoteWindow* self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     NoteWindow* self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, NoteWindow* self);
    static gboolean on_draw(GtkWidget*, cairo_t* cairo, NoteWindow* self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, NoteWindow* self);
    static gboolean on_map(GtkWidget* widget, GdkEvent*, NoteWindow* self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, NoteWindow* self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, NoteWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, NoteWindow* self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, NoteWindow* self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, NoteWindow* self);
    static void on_scale_factor(GObject*, GParamSpec*, NoteWindow* self);

    std::string m_label;
    bool m_transparent;
    std::string m_page_uri;
    WebKitWebContext* m_context;
    WebKitSettings* m_settings;
    const CommandHandler& m_commands;
    std::function<void(WebKitWebProcessTerminationReason)> m_on_web_process_ended;
    // Replies that arrive after the window is gone find this expired.
    std::shared_ptr<NoteWindow*> m_lifetime = std::make_shared<NoteWindow*>(this);

    GObjectPtr<GtkWindow> m_window;
    // Holds the web view under the resize edges.
    GtkOverlay* m_overlay;
    std::optional<ResizeGrips> m_resize_grips;
    GObjectPtr<WebKitUserContentManager> m_content_manager;
    GObjectPtr<WebKitWebView> m_web_view;
    std::vector<SignalConnection> m_window_connections;
    std::vector<SignalConnection> m_view_connections;

    struct Level {
        bool above = false;
        bool below = false;
        bool all_workspaces = false;
    };
    Level m_level;                                // as last asked of the window manager
    GdkWindowState m_state = GdkWindowState(0);  // as the window manager last reported it
    std::optional<PhysicalPoint> m_hidden_at;     // logical position when hidden
    std::optional<guint32> m_activate_when_mapped;
    std::set<std::string, std::less<>> m_listened_events;
    nlohmann::json m_sent_placement;  // null until sent since the page last listened
    guint m_placement_update = 0;     // the idle source that sends it
    bool m_page_ended = false;
    std::vector<std::function<void(WindowEvent)>> m_event_handlers;
};

// Hands an address to the desktop's default handler (the browser, the mail program).
[[nodiscard]] Status open_with_default_handler(const std::string& url);

}
