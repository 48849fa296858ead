#pragma once

// A picture of a note page drawn natively: what an idle note shows in place of its live page. It
// takes no input, so the pointer reaches whatever lies beneath it.

#include "shell/gtk/glib/cairo_surface.h"
#include "shell/gtk/glib/main_loop_source.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::shell::gtk {

// PNG bytes of an image surface, and back at the scale it was taken at; nothing when they are not one.
[[nodiscard]] std::optional<std::string> encode_png(cairo_surface_t* surface);
[[nodiscard]] SurfacePtr decode_png(std::string_view bytes, int scale);

// Holds its pixels as PNG bytes: a resting note costs the X server nothing while nobody looks. A draw
// puts them in the server, where they stay a moment for the draws that follow it (a move, a
// workspace switched to), then go.
class NotePicture {
public:
    // Lays the picture over everything else in the overlay but the resize edges; `pixels` are `png`
    // decoded, shown at once. With no `png` (a card drawn for a moment) the pixels stay in the server.
    NotePicture(GtkOverlay* overlay, std::string png, SurfacePtr pixels);
    ~NotePicture();
    NotePicture(const NotePicture&) = delete;
    NotePicture& operator=(const NotePicture&) = delete;

    // Shows `look` (the page as the pointer finds it) in its place, painted before this returns: the
    // page coming back behind it may keep the main loop busy a while. Null shows the picture again.
    void show_pointer_look(SurfacePtr look);
    [[nodiscard]] bool shows_pointer_look() const { return m_pointer_look != nullptr; }

private:
    // The pixels as the X server holds them, put there again when they went.
    cairo_surface_t* in_server();
    [[nodiscard]] SurfacePtr to_server(SurfacePtr pixels) const;
    static gboolean on_draw(GtkWidget* area, cairo_t* cairo, NotePicture* self);

    GtkOverlay* m_overlay;
    GtkWidget* m_area;
    std::string m_png;
    int m_scale;
    SurfacePtr m_in_server;
    MainLoopSource m_let_go;
    // Kept in the program, and only while the pointer is inside: a moment before the page shows.
    SurfacePtr m_pointer_look;
};

}
