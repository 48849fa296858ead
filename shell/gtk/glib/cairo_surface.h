#pragma once

// Owners for cairo: a surface (a picture of a page passes from the page that takes it to the window
// that shows it), and a context drawing into one.

#include <cairo.h>

#include <memory>

namespace pellora::shell::gtk {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct CairoDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

}
