// The GTK shell with one note window showing the real note page; once the page has loaded, script in
// that page makes the given calls through the page's message handler, exactly as the page's own code
// would, and the answers are printed as one JSON line. The probe then runs on until it is ended, so
// that the test can look at the window. test_page_permissions.py drives it on the test desktop.
//
// Usage: page_call_probe '[{"name": "shell:window.hide", "args": {}}, ...]'

#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

using namespace pellora;

// Each call resolves to { resolved: value } or { rejected: text }, in the order given.
constexpr const char* make_the_calls = R"(
const answers = [];
for (const message of calls) {
  try {
    answers.push({ resolved: await window.webkit.messageHandlers.pellora.postMessage(message) });
  } catch (error) {
    answers.push({ rejected: error instanceof Error ? error.message : String(error) });
  }
}
return JSON.stringify(answers);
)";

struct Probe {
    shell::Application* application = nullptr;
    std::string calls_json;
};

void on_answers(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        std::fprintf(stderr, "the calls could not be made: %s\n", error->message);
        g_error_free(error);
        probe->application->exit(1);
        return;
    }
    char* answers = jsc_value_to_string(value);
    std::printf("%s\n", answers);
    std::fflush(stdout);
    g_free(answers);
    g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
    auto* probe = static_cast<Probe*>(data);
    const std::string body = "const calls = " + probe->calls_json + ";" + make_the_calls;
    webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_answers, probe);
}

// The web view of the one note window, found through GTK as any toplevel of the program: it is the
// main child of the overlay that fills the window, under its resize edges.
WebKitWebView* note_window_view(const std::string& title)
{
    WebKitWebView* view = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && view == nullptr; item = item->next) {
        const char* window_title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (window_title == nullptr || title != window_title)
            continue;
        GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(item->data));
        GtkWidget* child = GTK_IS_OVERLAY(overlay) ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
        if (WEBKIT_IS_WEB_VIEW(child))
            view = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(windows);
    return view;
}

Status open_probe_window(shell::Shell& shell, Probe& probe)
{
    const shell::WindowAttributes attributes{.page = "index.html", .label = "note-probe", .title = "Pellora",
                                             .x = 160, .y = 140, .width = 320, .height = 260,
                                             .min_width = 240, .min_height = 180, .decorations = false,
                                             .transparent = true};
    auto window = shell.build_window(attributes);
    if (!window)
        return fail(window.error());
    WebKitWebView* view = note_window_view(attributes.title);
    if (!view)
        return fail("the note window holds no web view");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &probe);
    return {};
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s '<JSON array of page messages>'\n", argv[0]);
        return 2;
    }
    auto application = shell::create_application();
    if (!application) {
        std::fprintf(stderr, "%s\n", application.error().c_str());
        return 1;
    }
    Probe probe{application->get(), argv[1]};
    (*application)->set_startup_hook([&probe](shell::Shell& shell) { return open_probe_window(shell, probe); });
    // The messages are the probe's own argument, not the program's options.
    return (*application)->run_event_loop(1, argv);
}
