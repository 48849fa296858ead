#pragma once

// The web engine that draws the live note pages: its context and settings, our page scheme, the
// standby page and the recovery after the shared web process ends. When each happens is decided by
// WebEngineLife (which explains cold, warm, standby, cool-down and recovering); this carries it out.

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/page/page_view.h"
#include "shell/web_engine_life.h"
#include "shell/shell.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace pellora::shell::gtk {

// Keeps an EGL display out of this process; called before any other thread runs.
void keep_egl_out_of_this_process();

class WebEngine {
public:
    // What the engine asks of the program's note windows.
    struct Pages {
        // Whether any note has a live page.
        std::function<bool()> any_live;
        // A live page's view whose web process still runs; null for none.
        std::function<WebKitWebView*()> running_view;
        // Every note whose page ended with its process loads it again, or shows that it cannot.
        std::function<void()> reload_ended;
        // Whether someone has pointed, typed or clicked in a note since the start.
        std::function<bool()> person_has_acted;
    };

    // `commands` answers the pages' core commands and must outlive the engine.
    WebEngine(const CommandHandler& commands, WebProcessCrashes::Clock::duration crash_window, Pages pages);

    // A view of the page for a window: the standby page when it is that page, a new one otherwise.
    [[nodiscard]] PreparedView prepare_page(const std::string& page_uri);
    // What the views are made with; the engine runs from the first prepare_page on.
    [[nodiscard]] const WebViewSetup& setup() const { return *m_setup; }
    // A live page has gone.
    void page_released();
    [[nodiscard]] bool pages_may_load() const;

private:
    // Carries out the decisions in order; gives the view a window wanted, if any.
    // `page_uri` is the page wanted, for a decision to make its view.
    std::optional<PreparedView> carry_out(const WebEngineLife::Decisions& decisions, const std::string& page_uri = {});
    void create();
    void end();
    void make_standby();
    void on_web_process_ended(WebKitWebProcessTerminationReason reason);

    const CommandHandler& m_commands;
    Pages m_pages;
    WebEngineLife m_life;
    // None while cold. Declared before the standby, which goes first.
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitSettings> m_settings;
    std::optional<WebViewSetup> m_setup;
    // The standby page, and what tells it that its process ended.
    std::optional<PreparedView> m_standby;
    SignalConnection m_standby_ending;
    MainLoopSource m_standby_due;
    MainLoopSource m_cool_down;
    MainLoopSource m_recovery;
};

}
