// The floor of our stack: GTK 3 and WebKitGTK showing N borderless transparent windows with one web
// view each, all in one web process and without accelerated compositing, each loading a static page
// as large as the built note page with an editing area like a note's. Nothing on that page runs or
// animates but the caret of a focused editing area, so what the floor costs at idle is the stack's
// own, and what Pellora costs above it is ours.
//
// Usage: bench_floor <count> <page-dir>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>
#include <string.h>

static GBytes* static_page;

static gboolean clear_to_transparent(GtkWidget* widget, cairo_t* cr, gpointer unused)
{
    (void)widget;
    (void)unused;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return FALSE;
}

// Appends text inside a script element that never runs: "</" and "<!" are escaped so that nothing
// in the text can end the element or change how the parser reads it.
static void append_inert(GString* page, const char* text, gsize length)
{
    g_string_append(page, "<script type=\"text/plain\">");
    for (gsize i = 0; i < length; ++i) {
        g_string_append_c(page, text[i]);
        if (text[i] == '<' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '!'))
            g_string_append_c(page, '\\');
    }
    g_string_append(page, "</script>");
}

// Inlines every file under dir but the top index.html, which the page's own head and card replace;
// gives the bytes read.
static gsize inline_files(GString* page, const char* dir, gboolean top, GError** error)
{
    GDir* listing = g_dir_open(dir, 0, error);
    if (!listing)
        return 0;
    gsize total = 0;
    const char* name;
    while (!*error && (name = g_dir_read_name(listing))) {
        char* path = g_build_filename(dir, name, NULL);
        char* bytes = NULL;
        gsize length = 0;
        if (g_file_test(path, G_FILE_TEST_IS_DIR)) {
            total += inline_files(page, path, FALSE, error);
        } else if (g_file_get_contents(path, &bytes, &length, error)) {
            total += length;
            if (!top || strcmp(name, "index.html") != 0)
                append_inert(page, bytes, length);
            g_free(bytes);
        }
        g_free(path);
    }
    g_dir_close(listing);
    return total;
}

// A paper-coloured card like a note's with its editing area, the built page's scripts and styles as
// inert text, and a comment that pads it to the built page's size.
static GBytes* build_static_page(const char* page_dir, GError** error)
{
    GString* page = g_string_new("<!doctype html><html><head><meta charset=\"UTF-8\"><style>"
                                 "html,body{width:100%;height:100%;margin:0;overflow:hidden}"
                                 "body{background:#fff3a6}"
                                 "textarea{display:block;box-sizing:border-box;width:100%;height:100%;"
                                 "margin:0;border:0;outline:0;resize:none;background:transparent}"
                                 "</style></head><body><textarea></textarea>");
    const gsize target = inline_files(page, page_dir, TRUE, error);
    if (*error) {
        g_string_free(page, TRUE);
        return NULL;
    }
    const char* end = "</body></html>";
    const gsize fixed = page->len + strlen("<!---->") + strlen(end);
    if (fixed < target) {
        g_string_append(page, "<!--");
        for (gsize i = fixed; i < target; ++i)
            g_string_append_c(page, 'x');
        g_string_append(page, "-->");
    }
    g_string_append(page, end);
    return g_string_free_to_bytes(page);
}

static void serve_static_page(WebKitURISchemeRequest* request, gpointer unused)
{
    (void)unused;
    GInputStream* stream = g_memory_input_stream_new_from_bytes(static_page);
    webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(static_page), "text/html");
    g_object_unref(stream);
}

static GtkWidget* open_window(int index, WebKitWebContext* context, WebKitSettings* settings,
                              WebKitWebView* related)
{
    const int x = 160 + 28 * (index % 6);
    const int y = 140 + 28 * (index % 6);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 260);
    gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_window_stick(GTK_WINDOW(window));
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (rgba)
        gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(clear_to_transparent), NULL);

    // One content manager per view with a message handler, as the product needs to tell its pages
    // apart; nothing on the static page calls it.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "pellora", NULL);

    GtkWidget* view = related
        ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                       "user-content-manager", manager, NULL)
        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                       "user-content-manager", manager, NULL);
    g_object_unref(manager);
    const GdkRGBA transparent = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &transparent);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "pellora://app/index.html");
    gtk_widget_show_all(window);
    // Like a note window: shown as the key window, with the keyboard in its page.
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);
    return view;
}

int main(int argc, char** argv)
{
    if (argc != 3 || atoi(argv[1]) < 1) {
        g_printerr("usage: %s <count> <page-dir>\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[1]);
    GError* error = NULL;
    static_page = build_static_page(argv[2], &error);
    if (!static_page) {
        g_printerr("%s: %s\n", argv[2], error->message);
        return 1;
    }
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);

    // Ephemeral, as the pages keep nothing on disk.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "pellora", serve_static_page, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "pellora");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pellora");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    WebKitWebView* first = NULL;
    for (int i = 0; i < count; ++i) {
        GtkWidget* view = open_window(i, context, settings, first);
        if (!first)
            first = WEBKIT_WEB_VIEW(view);
    }
    g_object_unref(settings);
    gtk_main();
    return 0;
}
