/*
 * Serves embedded GResource content to WebKit under the page scheme: serve maps a requested
 * address to a resource path with page_resource_path, then finishes the request with either the
 * bytes and their content type or a not-found error. page_file reads the same content directly,
 * without a view. Both ways need the resource registered, which is why register_page_scheme and
 * page_file call register_page_content first.
 */
#include "shell/gtk/page/page_scheme.h"

#include "config/app_config.h"
#include "config/page_content.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/page/page_address.h"

#include <optional>
#include <string>

namespace pellora::shell::gtk {

namespace {

void refuse(WebKitURISchemeRequest* request, const std::string& text)
{
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto path = page_resource_path(uri);
    if (!path) {
        refuse(request, path.error());
        return;
    }
    const GBytesPtr bytes(
        g_resource_lookup_data(pellora_page_get_resource(), path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) {
        refuse(request, "no page at \"" + std::string(uri) + "\"");
        return;
    }
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    // The content type is a string_view, so a temporary string supplies the null-terminated text
    // the call takes.
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type_for(*path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void register_page_content()
{
    // A static initialiser runs once, so repeated calls from both entry points register the
    // resource a single time; the comma expression only gives it a value.
    static const bool content_registered = (pellora_page_register_resource(), true);
    (void)content_registered;
}

}

void register_page_scheme(WebKitWebContext* context)
{
    register_page_content();
    webkit_web_context_register_uri_scheme(context, page_scheme, serve, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    // Secure, so the page counts as a secure context. Not CORS-enabled: on WebKitGTK 2.50 the page's
    // own module scripts and style sheets (crossorigin, same origin) load without it.
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
}

std::optional<std::string> page_file(const char* path)
{
    register_page_content();
    const GBytesPtr bytes(g_resource_lookup_data(pellora_page_get_resource(), path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // Built with its size, so a file holding null bytes comes back whole.
    return std::string(data, size);
}

std::string page_build()
{
    // Another web engine draws the same page otherwise.
    std::string build = std::string(config::version()) + '\0' + std::to_string(webkit_get_major_version()) + "."
        + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
    // Null characters keep the parts apart: the program's version, an engine number such as
    // "2.50.1", then the whole index page. Changed index contents therefore give another build
    // text; without an index page the text ends after the engine number.
    if (auto index = page_file("/index.html"))
        build.append(1, '\0').append(*index);
    return build;
}

}
