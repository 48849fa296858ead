#pragma once

// Said in place of a note page that cannot load: a card of its own, laid over the window like a
// picture, which takes no input, so that a press or a key still reaches the window and counts as use.

#include <gtk/gtk.h>

namespace pellora::shell::gtk {

class PageNotice {
public:
    explicit PageNotice(GtkOverlay* overlay);
    ~PageNotice();
    PageNotice(const PageNotice&) = delete;
    PageNotice& operator=(const PageNotice&) = delete;

private:
    static gboolean on_draw(GtkWidget* area, cairo_t* cairo, PageNotice*);

    GtkOverlay* m_overlay;
    GtkWidget* m_area;
};

}
