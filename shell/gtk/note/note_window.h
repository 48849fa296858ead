#pragma once

// One window of ours: a borderless GtkWindow that shows its page either live or, while nobody uses
// it, as a picture of the page, so that idle notes cost no web engine. Which one stands in the window
// (its face) is decided by the rule in shell/note_face.h, where the terms are explained; the window
// feeds it and carries out its decisions. Lives on the main thread only; the shell owns it and finds
// it by label.

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/note/held_input.h"
#include "shell/gtk/note/native_card.h"
#include "shell/gtk/note/note_picture.h"
#include "shell/gtk/page/page_calls.h"
#include "shell/gtk/note/page_notice.h"
#include "shell/gtk/page/page_view.h"
#include "shell/gtk/note/picture_cache.h"
#include "shell/gtk/note/pointer_tracker.h"
#include "shell/gtk/note/resize_grips.h"
#include "shell/gtk/note/resting_accessible.h"
#include "shell/note_face.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

// What every note window is given by the shell.
struct NoteWindowSetup {
    GtkApplication* application;
    // What every page's view is made with; made by the first call.
    std::function<const WebViewSetup&()> web;
    // A view of the page at that address, loading or loaded.
    std::function<PreparedView(const std::string& page_uri)> prepare_page;
    // Where pictures of idle pages are kept; without it pages always run.
    const PictureCache* pictures;
    // How long a page nobody uses stays live before a picture takes its place.
    std::chrono::milliseconds rest_delay;
    // The same, until someone has used a note since the program started.
    std::chrono::milliseconds untouched_rest_delay;
    // Called after the live page has gone, a picture having been written in its place or not.
    std::function<void()> on_page_released;
    // Told of the person's pointer, keys and presses in the window; says whether any came to a note
    // since the program started. Until one does, the focus the windows were shown with is the
    // program's doing, not someone about to type, and starts no page.
    std::function<void()> on_person_acted;
    std::function<bool()> person_has_acted;
    // Whether a page may load now: not for a while after the web process has crashed again and
    // again. Until one may, the window says in place that its page cannot load.
    std::function<bool()> pages_may_load;
};

class NoteWindow final : public PageHost {
public:
    NoteWindow(const WindowAttributes& attributes, NoteWindowSetup setup);
    ~NoteWindow() override;
    NoteWindow(const NoteWindow&) = delete;
    NoteWindow& operator=(const NoteWindow&) = delete;

    // The live page's view; null while a picture stands for it.
    [[nodiscard]] WebKitWebView* live_view() const;

    [[nodiscard]] bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(m_window.get())) != FALSE; }
    // Shows the window where it was last; taking the focus, it becomes the key window, in front.
    [[nodiscard]] Status show(Focus focus);
    [[nodiscard]] Status hide();
    void set_always_on_top(bool on);
    void set_always_on_bottom(bool on);
    [[nodiscard]] Status set_visible_on_all_workspaces(bool on);
    [[nodiscard]] Status withdraw_user_attention();
    // Logical pixels; a hidden window gives, and takes, the place it comes back to.
    [[nodiscard]] Rectangle placement() const;
    [[nodiscard]] Status set_placement(const Rectangle& placement);
    void add_event_handler(std::function<void(WindowEvent)> handler);
    void set_picture_key(std::string key);
    // The person has started using the notes: a focus the window holds counts as use from now on.
    void focus_now_counts();

    // Runs the event's script in the live page when it listens for that event. A picture's page,
    // once live again, asks for what it shows itself.
    void deliver_event(const std::string& event, const std::string& script);

    // The page is gone with its web process until replaced: loaded again, which asks the store
    // afresh, or shown as its picture, or said to be unable to load.
    [[nodiscard]] bool page_ended() const { return m_page && m_page->ended(); }
    void reload_page();

    // The name of the picture that would stand for the page as it is now; empty when none may.
    [[nodiscard]] std::string picture_name() const;
    // The name of where the page stood in that picture, kept beside it; empty when no picture may.
    [[nodiscard]] std::string place_name() const;
    [[nodiscard]] std::optional<EditorPlace> kept_place() const;

    // The page saves what it holds, with the keys held for it when it is coming back: once it has
    // shown and taken them. `done` never runs when the window goes first.
    void save_page_then(std::function<void()> done);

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
    // What an event brought that a decision of the face may need.
    struct EventDetail {
        GdkEvent* input = nullptr;  // a key or press
        std::string dropped;        // text dropped on the window
        std::string pressed;        // the name of a button a screen reader pressed on the mirror
        std::string png;            // a picture taken, as kept in the cache
        SurfacePtr picture;         // and as shown
        std::string pointer_look;   // the same page with the pointer inside, as kept; may be empty
    };

    // ---- the window (note_window.cpp) ----
    void apply_attributes(const WindowAttributes& attributes);
    void connect_window_signals();
    void reveal(Focus focus);
    void present();
    void request_level();
    // On every workspace the native helpers make the window follow the person there; otherwise,
    // or where they cannot, the window manager is only asked.
    void request_workspaces();
    void notify(WindowEvent event);

    static gboolean on_draw(GtkWidget*, cairo_t* cairo, NoteWindow* self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, NoteWindow* self);
    static gboolean on_map(GtkWidget* widget, GdkEvent*, NoteWindow* self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, NoteWindow* self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, NoteWindow* self);
    static gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, NoteWindow* self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, NoteWindow* self);
    // Presses, and the pointer's motion with the first button down.
    static gboolean on_pointer(GtkWidget* widget, GdkEvent* event, NoteWindow* self);
    static void on_drop(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint, NoteWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, NoteWindow* self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, NoteWindow* self);
    static void on_scale_factor(GObject*, GParamSpec*, NoteWindow* self);

    // ---- its face: page, picture or notice (note_window_face.cpp) ----
    // Tells the face rule what happened and carries out what it decides; gives whether it held the
    // arriving input for the page.
    bool feed(NoteFace::Event event, unsigned generation = 0);
    bool feed(NoteFace::Event event, unsigned generation, EventDetail detail);
    [[nodiscard]] NoteFace::Facts face_facts() const;
    void carry_out(const NoteFace::Decision& decision, EventDetail& detail);
    // Gives whether the key or press was kept for the page, which cannot take it yet, or moved the
    // window in its stead.
    bool take_input(GdkEvent* event);
    void take_drop(std::string text);
    void load_page();
    void make_page();
    // Shows the card drawn here, for a window with nothing in it yet; gives whether it could.
    bool show_native_card();
    void show_cached_picture(const std::string& name);
    void show_live();
    // The resting picture gives way to the page as the pointer finds it, when the cache has that.
    void show_pointer_look(bool inside);
    void settle_page(unsigned generation);
    void photograph_page(unsigned generation);
    // With no PNG bytes, `picture` is the card drawn here.
    void show_picture(std::string png, SurfacePtr picture);
    void mark_face(const char* face);

    // ---- to a screen reader (note_window_accessible.cpp) ----
    // Names the window after its note and, while a picture stands for the page, mirrors the card.
    void describe_to_assistive_technology();
    void come_back_for_assistive_focus();
    void press_for_assistive_technology(std::string name);

    std::string m_label;
    bool m_transparent;
    std::string m_page_uri;
    NoteWindowSetup m_setup;
    std::optional<std::string> m_picture_key;
    // Replies that arrive after the window is gone find this expired.
    std::shared_ptr<NoteWindow*> m_lifetime = std::make_shared<NoteWindow*>(this);

    GObjectPtr<GtkWindow> m_window;
    // Tells the live page, and each page that arrives, whether the pointer is over the window.
    PointerTracker m_pointer;
    // Holds the page's view under its picture and the resize edges.
    GtkOverlay* m_overlay;
    std::optional<ResizeGrips> m_resize_grips;
    std::vector<SignalConnection> m_window_connections;

    // The face: what the rule decided stands in the window, and what carries it out.
    NoteFace m_face;
    std::unique_ptr<PageView> m_page;
    std::unique_ptr<NotePicture> m_picture;
    // The picture is the native card: no page's picture, no mirror, no pointer look.
    bool m_card = false;
    // In place of the page and its picture while no page may load.
    std::unique_ptr<PageNotice> m_notice;
    // Beside the picture: what the page would offer a screen reader.
    std::unique_ptr<RestingAccessible> m_mirror;
    // Input held for the page coming back, handed to it once it shows.
    HeldInput m_held;
    // Where the page's editing area stood when it last settled; it comes back there.
    std::optional<EditorPlace> m_place;

    // The page under a native card waits until the card is on screen: then once the loop is idle.
    bool m_page_when_mapped = false;
    MainLoopSource m_page_due;
    MainLoopSource m_rest_timer;
    MainLoopSource m_focus_timer;

    struct Level {
        bool above = false;
        bool below = false;
        bool all_workspaces = false;
    };
    Level m_level;                                // as last asked of the window manager
    GdkWindowState m_state = GdkWindowState(0);  // as the window manager last reported it
    std::optional<PhysicalPoint> m_hidden_at;     // logical position when hidden
    std::optional<guint32> m_activate_when_mapped;
    std::vector<std::function<void(WindowEvent)>> m_event_handlers;
};

}
