#include "shell/gtk/glib/gobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell::gtk {
namespace {

std::vector<std::string> warnings;

GLogWriterOutput keep_warnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
        for (gsize at = 0; at < count; ++at)
            if (std::string(fields[at].key) == "MESSAGE")
                warnings.emplace_back(static_cast<const char*>(fields[at].value));
    return G_LOG_WRITER_HANDLED;
}

void on_notify(GObject*, GParamSpec*, gpointer) {}

// A widget destroyed before the owner of one of its connections (a part of a window, say) has
// dropped its handlers already: letting go of the connection then says nothing.
TEST(SignalConnection, LetsGoQuietlyOfAnObjectThatDroppedItsHandlers)
{
    g_log_set_writer_func(keep_warnings, nullptr, nullptr);
    auto object = GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    {
        SignalConnection connection(object.get(), "notify", G_CALLBACK(on_notify), nullptr);
        g_object_run_dispose(object.get());
    }
    EXPECT_EQ(warnings, std::vector<std::string>{});

    // While the object keeps it, the handler is let go of.
    auto kept = GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    gulong handler = 0;
    {
        SignalConnection connection(kept.get(), "notify", G_CALLBACK(on_notify), nullptr);
        handler = g_signal_handler_find(kept.get(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                        reinterpret_cast<gpointer>(on_notify), nullptr);
        ASSERT_NE(handler, 0u);
    }
    EXPECT_FALSE(g_signal_handler_is_connected(kept.get(), handler));
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

}
}
