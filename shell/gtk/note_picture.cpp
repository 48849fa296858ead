/*
 * Converts card pictures between cairo surfaces and PNG bytes in memory, and shows one as a layer
 * of a note's overlay. The layer starts from an image surface and swaps it for one made to suit
 * the window as soon as a native window exists, either at construction or at the first draw. It
 * lives as long as its object, which takes it out of the overlay again.
 */
#include "shell/gtk/note_picture.h"

#include <cstring>

namespace pellora::shell::gtk {

namespace {

struct PngReader {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    // The offset never passes the size, so the subtraction cannot wrap; a truncated picture ends
    // as a read error, not as a partial copy.
    if (reader->bytes.size() - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_png(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}

std::optional<std::string> encode_png(cairo_surface_t* surface)
{
    std::string bytes;
    if (cairo_surface_write_to_png_stream(surface, write_png, &bytes) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return bytes;
}

SurfacePtr decode_png(std::string_view bytes, int scale)
{
    PngReader reader{bytes};
    SurfacePtr surface(cairo_image_surface_create_from_png_stream(read_png, &reader));
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked; the caller gets null instead.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Makes the pixels count as device pixels: 600 of them at scale 2 draw 300 units wide.
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    return surface;
}

NotePicture::NotePicture(GtkOverlay* overlay, SurfacePtr surface)
    : m_overlay(overlay)
    , m_area(gtk_drawing_area_new())
    , m_surface(std::move(surface))
{
    g_signal_connect(m_area, "draw", G_CALLBACK(on_draw), this);
    gtk_overlay_add_overlay(m_overlay, m_area);
    // Below the resize edges, which stay in reach.
    gtk_overlay_reorder_overlay(m_overlay, m_area, 0);
    gtk_overlay_set_overlay_pass_through(m_overlay, m_area, TRUE);
    gtk_widget_show(m_area);
    // At once where the window exists, not at the first draw: a note covered by others is not drawn.
    keep_in_server(gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(m_overlay))));
}

NotePicture::~NotePicture()
{
    // The draw handler holds a bare pointer to this object, so the area must go with it; the
    // overlay has to be still alive here.
    gtk_container_remove(GTK_CONTAINER(m_overlay), m_area);
}

void NotePicture::keep_in_server(GdkWindow* window)
{
    // Kept by the X server, as a native window's contents are: the program's own memory holds no
    // pixels of resting notes.
    if (!window || cairo_surface_get_type(m_surface.get()) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    double scale = 1;
    cairo_surface_get_device_scale(m_surface.get(), &scale, nullptr);
    // The new surface is sized in the window's logical units, so the scale is divided out first:
    // 600 pixels at scale 2 ask for 300.
    const int width = static_cast<int>(cairo_image_surface_get_width(m_surface.get()) / scale);
    const int height = static_cast<int>(cairo_image_surface_get_height(m_surface.get()) / scale);
    SurfacePtr kept(gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, width, height));
    cairo_t* copy = cairo_create(kept.get());
    // Replaces the pixels, alpha included, instead of blending them.
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, m_surface.get(), 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
    m_surface = std::move(kept);
}

gboolean NotePicture::on_draw(GtkWidget* area, cairo_t* cairo, NotePicture* self)
{
    // Catches the picture made before its window existed; once the surface is no longer an image,
    // this returns at once.
    self->keep_in_server(gtk_widget_get_window(area));
    cairo_set_source_surface(cairo, self->m_surface.get(), 0, 0);
    cairo_paint(cairo);
    return TRUE;
}

}
