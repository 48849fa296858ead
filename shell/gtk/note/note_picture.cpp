/*
 * Turns image surfaces into PNG bytes and back, and shows such a picture in an overlay above a
 * note's page. Pixels travel from the PNG bytes through a decoded image into a surface made for
 * the window, by a direct X upload where the formats agree and by Cairo otherwise. Each draw of
 * the picture asks for that surface, which is rebuilt from the bytes if a timer has dropped it. A
 * pointer look, while set, is drawn in its stead.
 */
#include "shell/gtk/note/note_picture.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <bit>
#include <cstring>

namespace pellora::shell::gtk {

namespace {

// Where Cairo's decoder has got to. The bytes are only viewed, so they must outlive the decoding,
// and offset never passes their end.
struct PngReader {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    // Cairo needs the full length asked for, so a short rest is an error: 16 bytes wanted at
    // offset 90 of 100 fails, and a truncated PNG ends as null from decode_png.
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

// Puts the image into the X pixmap as it is. Cairo would upload it through a shared-memory pool that
// it keeps after a burst of uploads (several MB shared with the server at start); gives false where
// the pixmap's pixels are not laid out as the image's.
bool put_image(cairo_surface_t* image, cairo_surface_t* pixmap)
{
    // Every check comes before anything is sent, so after false the pixmap is untouched and the
    // caller can paint it through Cairo.
    if (cairo_surface_get_type(pixmap) != CAIRO_SURFACE_TYPE_XLIB
        || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return false;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const Visual* visual = cairo_xlib_surface_get_visual(pixmap);
    // These masks with depth 32 are the layout of Cairo's ARGB32. Sizes are compared in device
    // pixels, since a raw upload cannot scale.
    if (cairo_xlib_surface_get_depth(pixmap) != 32 || !visual || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff
        || cairo_xlib_surface_get_width(pixmap) != width || cairo_xlib_surface_get_height(pixmap) != height)
        return false;
    // Finishes any drawing still pending on the image before its memory is read directly.
    cairo_surface_flush(image);
    // ARGB32 pixels are whole 32-bit words in the machine's own byte order; naming it lets Xlib
    // swap the bytes for a server that differs.
    const int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // Only borrows the image's pixels. It lives on the stack and is never passed to XDestroyImage,
    // which would free memory Cairo owns.
    XImage ximage{};
    ximage.width = width;
    ximage.height = height;
    ximage.format = ZPixmap;
    ximage.data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
    ximage.byte_order = order;
    ximage.bitmap_unit = 32;
    ximage.bitmap_bit_order = order;
    ximage.bitmap_pad = 32;
    ximage.depth = 32;
    // Cairo's row length, which may include padding, not one worked out from the width.
    ximage.bytes_per_line = cairo_image_surface_get_stride(image);
    ximage.bits_per_pixel = 32;
    ximage.red_mask = visual->red_mask;
    ximage.green_mask = visual->green_mask;
    ximage.blue_mask = visual->blue_mask;
    if (!XInitImage(&ximage))
        return false;
    Display* display = cairo_xlib_surface_get_display(pixmap);
    const Drawable drawable = cairo_xlib_surface_get_drawable(pixmap);
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    // Xlib has copied the pixels when this returns, so the image may go straight afterwards.
    XPutImage(display, drawable, gc, &ximage, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    // The pixmap changed without Cairo's knowledge; this makes it drop what it assumed about the
    // contents.
    cairo_surface_mark_dirty(pixmap);
    return true;
}

// Long enough for the draws that come together (a window moved, a workspace switched to).
constexpr std::chrono::seconds kept_after_draw{3};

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
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // An image of 400 × 300 at scale 2 then draws as 200 × 150 logical pixels.
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    return surface;
}

NotePicture::NotePicture(GtkOverlay* overlay, std::string png, SurfacePtr pixels)
    : m_overlay(overlay)
    , m_area(gtk_drawing_area_new())
    , m_png(std::move(png))
{
    double scale = 1;
    cairo_surface_get_device_scale(pixels.get(), &scale, nullptr);
    // Needed before to_server, which divides by it, and for every later decoding, as PNG bytes do
    // not carry the scale.
    m_scale = static_cast<int>(scale);
    g_signal_connect(m_area, "draw", G_CALLBACK(on_draw), this);
    gtk_overlay_add_overlay(m_overlay, m_area);
    // Below the resize edges, which stay in reach.
    gtk_overlay_reorder_overlay(m_overlay, m_area, 0);
    gtk_overlay_set_overlay_pass_through(m_overlay, m_area, TRUE);
    gtk_widget_show(m_area);
    // In the server at once, not at the first draw: the window shows it as soon as it is drawn.
    m_in_server = to_server(std::move(pixels));
    (void)in_server();
}

NotePicture::~NotePicture()
{
    gtk_container_remove(GTK_CONTAINER(m_overlay), m_area);
}

// The surface given stays owned by m_in_server and is good only until the timer drops it, so
// callers use it at once. Null when the bytes cannot be decoded.
cairo_surface_t* NotePicture::in_server()
{
    if (!m_in_server)
        m_in_server = to_server(decode_png(m_png, m_scale));
    // Let go once no draw has wanted them for a moment; pixels without bytes could not come back.
    if (!m_png.empty())
        m_let_go.after(kept_after_draw, [this] { m_in_server.reset(); });
    return m_in_server.get();
}

SurfacePtr NotePicture::to_server(SurfacePtr pixels) const
{
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(m_overlay)));
    // A toplevel not yet realized has no window to make a surface for; the image itself is then
    // kept and drawn from.
    if (!pixels || !window || cairo_surface_get_type(pixels.get()) != CAIRO_SURFACE_TYPE_IMAGE)
        return pixels;
    // GDK takes logical sizes and applies the window's own scale. 401 pixels at scale 2 give 200,
    // so a surface 400 wide at most on such a window: put_image refuses the mismatch and Cairo
    // paints it.
    const int width = cairo_image_surface_get_width(pixels.get()) / m_scale;
    const int height = cairo_image_surface_get_height(pixels.get()) / m_scale;
    SurfacePtr kept(gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, width, height));
    if (!put_image(pixels.get(), kept.get())) {
        const CairoPtr copy(cairo_create(kept.get()));
        // Copies alpha as it is instead of blending it with the new surface.
        cairo_set_operator(copy.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(copy.get(), pixels.get(), 0, 0);
        cairo_paint(copy.get());
    }
    return kept;
}

void NotePicture::show_pointer_look(SurfacePtr look)
{
    m_pointer_look = std::move(look);
    // Covers the case where nothing can be painted now: GTK draws the new look when it next can.
    gtk_widget_queue_draw(m_area);
    GdkWindow* window = gtk_widget_get_window(m_area);
    if (!window || !gtk_widget_is_drawable(m_area))
        return;
    GtkAllocation place;
    gtk_widget_get_allocation(m_area, &place);
    const cairo_rectangle_int_t area{place.x, place.y, place.width, place.height};
    cairo_region_t* region = cairo_region_create_rectangle(&area);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(window, region);
    cairo_t* cairo = gdk_drawing_context_get_cairo_context(context);
    // on_draw paints from 0, 0, so the origin moves to the area's corner, say 30, 40.
    cairo_translate(cairo, place.x, place.y);
    // Transparent pixels of the new look replace what the frame holds; on_draw's paint takes over
    // this operator.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    on_draw(m_area, cairo, this);
    gdk_window_end_draw_frame(window, context);
    cairo_region_destroy(region);
    // Sends the buffered requests now; otherwise they could wait until the main loop runs again.
    gdk_display_flush(gdk_window_get_display(window));
}

gboolean NotePicture::on_draw(GtkWidget*, cairo_t* cairo, NotePicture* self)
{
    // While a pointer look is set, in_server is not called, so the resting pixels are neither
    // rebuilt nor kept longer.
    cairo_surface_t* shown = self->m_pointer_look ? self->m_pointer_look.get() : self->in_server();
    if (shown) {
        cairo_set_source_surface(cairo, shown, 0, 0);
        cairo_paint(cairo);
    }
    return TRUE;
}

}
