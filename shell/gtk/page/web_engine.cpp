#include "shell/gtk/page/web_engine.h"

#include "shell/gtk/page/page_scheme.h"

#include <EGL/egl.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pellora::shell::gtk {

using Decision = WebEngineLife::Decision;

void keep_egl_out_of_this_process()
{
    // The pages are drawn without accelerated compositing, by the web process; this process only
    // shows their pixels. Yet WebKit opens an EGL display here with the first page, which maps
    // Mesa's renderer and LLVM (about 30 MB) until the program ends. EGL reads the list of its
    // drivers once, at its first call: made now with an empty list, this process never opens a
    // display, and the web process, started later with the environment as it was, draws as before.
    // Seen with WebKitGTK 2.50; this goes once a release opens no display here without accelerated
    // compositing: bench/startup_memory.py then shows no 30 MB more without this call.
    constexpr const char* drivers = "__EGL_VENDOR_LIBRARY_FILENAMES";
    const char* chosen = std::getenv(drivers);
    const std::optional<std::string> kept = chosen ? std::optional<std::string>(chosen) : std::nullopt;
    ::setenv(drivers, "/dev/null", 1);
    (void)eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (kept)
        ::setenv(drivers, kept->c_str(), 1);
    else
        ::unsetenv(drivers);
}

WebEngine::WebEngine(const CommandHandler& commands, WebProcessCrashes::Clock::duration crash_window, Pages pages)
    : m_commands(commands)
    , m_pages(std::move(pages))
    , m_life(crash_window)
{
}

PreparedView WebEngine::prepare_page(const std::string& page_uri)
{
    return carry_out(m_life.page_wanted(page_uri), page_uri).value();
}

void WebEngine::page_released()
{
    carry_out(m_life.page_released(m_pages.any_live()));
}

bool WebEngine::pages_may_load() const
{
    return m_life.pages_may_load(WebProcessCrashes::Clock::now());
}

std::optional<PreparedView> WebEngine::carry_out(const WebEngineLife::Decisions& decisions,
                                                const std::string& page_uri)
{
    if (!decisions.report.empty())
        std::fputs(decisions.report.c_str(), stderr);
    std::optional<PreparedView> wanted;
    for (const Decision decision : decisions.steps) {
        switch (decision) {
        case Decision::create_engine: create(); break;
        case Decision::stop_cool_down: m_cool_down.cancel(); break;
        case Decision::drop_standby:
            m_standby_ending = {};
            m_standby.reset();
            break;
        case Decision::hand_over_standby:
            m_standby_ending = {};
            wanted = std::exchange(m_standby, std::nullopt);
            break;
        case Decision::make_view: {
            // All pages share one web process: a new page joins a page whose process still runs.
            WebKitWebView* running = m_pages.running_view();
            wanted = prepare_view(*m_setup, running ? running : m_standby ? m_standby->view.get() : nullptr,
                                  page_uri, false);
            break;
        }
        case Decision::schedule_standby:
            m_standby_due.when_idle([this] { carry_out(m_life.standby_due(m_pages.running_view() != nullptr)); });
            break;
        case Decision::make_standby: make_standby(); break;
        case Decision::start_cool_down:
            m_cool_down.after_about(m_pages.person_has_acted() ? WebEngineLife::warm_process_seconds
                                                               : WebEngineLife::untouched_warm_process_seconds,
                                    [this] { carry_out(m_life.cool_down_expired()); });
            break;
        case Decision::end_engine: end(); break;
        case Decision::schedule_recovery:
            m_recovery.after(WebEngineLife::recovery_delay,
                             [this] { carry_out(m_life.recovery_due(WebProcessCrashes::Clock::now())); });
            break;
        case Decision::reload_ended_pages:
            // The first page gets a new process; every other joins it, as at start-up.
            m_pages.reload_ended();
            // With no page loaded again, the engine cools down.
            page_released();
            break;
        }
    }
    return wanted;
}

void WebEngine::create()
{
    // Made with the first page wanted, not at start: resting notes show their pictures without it.
    // Ephemeral: the pages keep nothing on disk, and all of them come from the executable.
    m_context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    m_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    register_page_scheme(m_context.get());
    // Without accelerated compositing an extra note costs far less memory (bench/startup_memory.py,
    // WebKitGTK 2.50). Worth measuring again with each new WebKitGTK: this goes when it no longer pays.
    webkit_settings_set_hardware_acceleration_policy(m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    m_setup.emplace(m_context.get(), m_settings.get(), m_commands,
                    [this](WebKitWebProcessTerminationReason reason) { on_web_process_ended(reason); });
}

void WebEngine::end()
{
    // The web and network processes end with the last view and the engine's context.
    m_setup.reset();
    m_settings = {};
    m_context = {};
    // What the engine freed goes back to the system, not only to the allocator.
    malloc_trim(0);
}

void WebEngine::make_standby()
{
    m_standby = prepare_view(*m_setup, m_pages.running_view(), m_life.standby_uri(), true);
    m_standby_ending = SignalConnection(
        m_standby->view.get(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, WebEngine* self) {
            self->m_life.standby_ended();
        }),
        this);
}

void WebEngine::on_web_process_ended(WebKitWebProcessTerminationReason reason)
{
    carry_out(m_life.web_process_ended(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                           ? WebEngineLife::Ending::exceeded_memory_limit
                                           : WebEngineLife::Ending::crashed));
}

}
