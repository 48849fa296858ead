#pragma once

// The owner of a cairo surface: a picture of a page passes from the page that takes it to the
// window that shows it.

#include <cairo.h>

#include <memory>

namespace pellora::shell::gtk {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}
