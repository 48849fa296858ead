#pragma once

// The card a note window draws itself while its first page loads, when no picture of the page is
// kept: the note's paper, edge and text as the page's style draws a resting card (card_look.h). It
// shows at once, with no web engine; the page replaces it once it has painted. Never kept as a
// picture: only the page's own picture is.

#include "shell/gtk/glib/cairo_surface.h"
#include "shell/gtk/note/card_look.h"
#include "shell/picture_key.h"

#include <gtk/gtk.h>

#include <string>

namespace pellora::shell::gtk {

// The page build's look, read once; null (with a warning) when the build wrote none.
[[nodiscard]] const CardLook* page_card_look();

// An image of `width` × `height` logical pixels at `scale`; `placeholder` shows when the note is empty.
[[nodiscard]] SurfacePtr draw_native_card(const CardLook& look, const PictureKey& note, const std::string& placeholder,
                                          GtkWidget* widget, int width, int height, int scale);

}
