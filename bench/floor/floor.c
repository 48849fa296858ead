// The floor of our stack: GTK 3 and WebKitGTK showing N borderless transparent windows with one web
// view each, all in one web process and without accelerated compositing, each loading the built note
// page and answering its bridge calls from memory. What Pellora costs above this is ours.
//
// Usage: bench_floor <count> <page-dir>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>
#include <string.h>

static const char* page_dir;

static gboolean clear_to_transparent(GtkWidget* widget, cairo_t* cr, gpointer unused)
{
    (void)widget;
    (void)unused;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return FALSE;
}

static const char* content_type(const char* path)
{
    const char* dot = strrchr(path, '.');
    if (!dot)
        return "application/octet-stream";
    if (strcmp(dot, ".html") == 0)
        return "text/html";
    if (strcmp(dot, ".js") == 0)
        return "text/javascript";
    if (strcmp(dot, ".css") == 0)
        return "text/css";
    if (strcmp(dot, ".svg") == 0)
        return "image/svg+xml";
    return "application/octet-stream";
}

static void serve_page_file(WebKitURISchemeRequest* request, gpointer unused)
{
    (void)unused;
    const char* path = webkit_uri_scheme_request_get_path(request);
    char* file = g_build_filename(page_dir, path, NULL);
    char* bytes = NULL;
    gsize length = 0;
    GError* error = NULL;
    if (strstr(path, "..") || !g_file_get_contents(file, &bytes, &length, &error)) {
        if (!error)
            error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        g_free(file);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
    g_object_unref(stream);
    g_free(file);
}

typedef struct {
    char* id;
    int x;
    int y;
} FloorNote;

static char* note_json(const FloorNote* note)
{
    return g_strdup_printf("{\"id\":\"%s\",\"content\":\"\",\"color\":\"yellow\",\"x\":%d.0,\"y\":%d.0,"
                           "\"width\":320.0,\"height\":260.0,\"pinned\":false,\"hidden\":false,"
                           "\"completed\":false,\"reminderAt\":null,\"reminderFiredAt\":null,"
                           "\"createdAt\":0,\"updatedAt\":0}",
                           note->id, note->x, note->y);
}

// Answers what the page asks at load and while it idles, from memory.
static char* answer_json(const FloorNote* note, const char* name)
{
    if (strcmp(name, "shell:window.label") == 0)
        return g_strdup_printf("\"note-%s\"", note->id);
    if (strcmp(name, "get_note") == 0 || strcmp(name, "update_note") == 0
        || strcmp(name, "save_window_metrics") == 0)
        return note_json(note);
    if (strcmp(name, "shell:window.outer_position") == 0)
        return g_strdup_printf("{\"x\":%d,\"y\":%d}", note->x, note->y);
    if (strcmp(name, "shell:window.outer_size") == 0)
        return g_strdup("{\"width\":320,\"height\":260}");
    if (strcmp(name, "shell:window.scale_factor") == 0)
        return g_strdup("1");
    if (strcmp(name, "shell:notification.is_permission_granted") == 0)
        return g_strdup("true");
    if (strcmp(name, "shell:notification.request_permission") == 0)
        return g_strdup("\"granted\"");
    return g_strdup("null");
}

static gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer user_data)
{
    (void)manager;
    JSCValue* name_value = jsc_value_object_get_property(message, "name");
    char* name = jsc_value_to_string(name_value);
    char* json = answer_json(user_data, name);
    JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(message), json);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(json);
    g_free(name);
    g_object_unref(name_value);
    return TRUE;
}

static GtkWidget* open_window(int index, WebKitWebContext* context, WebKitSettings* settings,
                              WebKitWebView* related)
{
    FloorNote* note = g_new0(FloorNote, 1);
    note->id = g_strdup_printf("floor%02d", index);
    note->x = 160 + 28 * (index % 6);
    note->y = 140 + 28 * (index % 6);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 260);
    gtk_window_move(GTK_WINDOW(window), note->x, note->y);
    gtk_window_stick(GTK_WINDOW(window));
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (rgba)
        gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(clear_to_transparent), NULL);

    // One content manager per view, as the product needs to tell its pages apart.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::pellora", G_CALLBACK(on_bridge_message), note);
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
    page_dir = argv[2];
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);

    // Ephemeral, as the pages keep nothing on disk.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "pellora", serve_page_file, NULL, NULL);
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
