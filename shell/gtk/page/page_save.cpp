#include "shell/gtk/page/page_save.h"

#include <memory>
#include <utility>

namespace pellora::shell::gtk {

namespace {

// The page's own save, a promise that WebKit waits for; pages that have not loaded answer at once.
constexpr const char* save_now_script = "return window.__pelloraSaveNow ? window.__pelloraSaveNow() : null;";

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

    void timed_out()
    {
        m_deadline = 0;
        finish();
    }

    void set_deadline(guint source) { m_deadline = source; }

private:
    void finish()
    {
        if (!m_then)
            return;
        if (m_deadline)
            g_source_remove(std::exchange(m_deadline, 0));
        std::exchange(m_then, nullptr)();
    }

    std::size_t m_outstanding;
    std::function<void()> m_then;
    guint m_deadline = 0;
};

using SharedRound = std::shared_ptr<SaveRound>;

void on_page_answer(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SharedRound> round(static_cast<SharedRound*>(data));
    // Whatever the page answered, or that it could not answer, it is done.
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
        g_object_unref(value);
    (*round)->answered();
}

}

void save_pages_then(std::span<WebKitWebView* const> views, std::function<void()> then)
{
    if (views.empty()) {
        then();
        return;
    }
    auto round = std::make_shared<SaveRound>(views.size(), std::move(then));
    round->set_deadline(g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(page_save_deadline.count()),
        [](gpointer data) {
            (*static_cast<SharedRound*>(data))->timed_out();
            return G_SOURCE_REMOVE;
        },
        new SharedRound(round), [](gpointer data) { delete static_cast<SharedRound*>(data); }));
    for (WebKitWebView* view : views)
        webkit_web_view_call_async_javascript_function(view, save_now_script, -1, nullptr, nullptr, nullptr, nullptr,
                                                       on_page_answer, new SharedRound(round));
}

}
