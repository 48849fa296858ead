// Build-time tool: decodes a PNG of the given size into comma-separated RGBA bytes that a C++
// array initialiser can include, so the window icon is fixed when the program is built.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT.png SIZE OUTPUT.inc\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!loaded) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
        g_error_free(error);
        return 1;
    }
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (gdk_pixbuf_get_width(rgba) != size || gdk_pixbuf_get_height(rgba) != size
        || gdk_pixbuf_get_bits_per_sample(rgba) != 8) {
        std::fprintf(stderr, "%s is not a %dx%d image with 8-bit samples\n", argv[1], size, size);
        g_object_unref(rgba);
        return 1;
    }

    std::ofstream out(argv[3]);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    for (int row = 0; row < size; ++row) {
        for (int byte = 0; byte < size * 4; ++byte)
            out << static_cast<unsigned>(pixels[row * stride + byte]) << ',';
        out << '\n';
    }
    g_object_unref(rgba);
    return out.good() ? 0 : 1;
}
