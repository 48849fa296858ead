#include "shell/gtk/page/page_save.h"

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"

#include <memory>
#include <utility>

namespace pellora::shell::gtk {

namespace {

// The page's own save, a promise that WebKit waits for; pages that have not loaded answer at once.
constexpr const char* save_now_script = "return window.__pelloraSaveNow ? window.__pelloraSaveNow(keys) : null;";

class SaveRound {
public:
    SaveRound(std::size_t outstanding, std::function<void()> then)
        : m_outstanding(outstanding)
        , m_then(std::move(then))
    {
    }

    void answered()
    {
        if (m_outstanding > 0 && --m_outstanding == 0)
            finish();
    }

    // A page that does not answer holds nobody up for longer than this; the timer keeps the round.
    void start_deadline(const std::shared_ptr<SaveRound>& self)
    {
        m_deadline.after(page_save_deadline, [self] { self->finish(); });
    }

private:
    void finish()
    {
        if (!m_then)
            return;
        m_deadline.cancel();
        std::exchange(m_then, nullptr)();
    }

    std::size_t m_outstanding;
    std::function<void()> m_then;
    MainLoopSource m_deadline;
};

}

void save_all_then(std::vector<SaveRequest> requests, std::function<void()> then)
{
    if (requests.empty()) {
        then();
        return;
    }
    auto round = std::make_shared<SaveRound>(requests.size(), std::move(then));
    round->start_deadline(round);
    for (auto& request : requests)
        request([round] { round->answered(); });
}

void save_page(WebKitWebView* view, unsigned keys, std::function<void()> done)
{
    using Done = std::function<void()>;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "keys", g_variant_new_int32(static_cast<gint32>(keys)));
    webkit_web_view_call_async_javascript_function(
        view, save_now_script, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            // Whatever the page answered, or that it could not answer, it is done.
            (void)GObjectPtr<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            (*done)();
        },
        new Done(std::move(done)));
}

}
