#pragma once

// What a resting note offers the accessibility bus in place of its live page: a mirror of the card
// (the toolbar's buttons by the page's own names, the editor with the note's text, the status
// line). It draws nothing and takes no input; a screen reader that moves its focus into it brings
// the note back to life, and one that presses one of its buttons presses that button of the page.

#include "shell/gtk/note/mirror_widget.h"
#include "shell/gtk/note/resting_summary.h"

#include <gtk/gtk.h>

#include <string>

namespace pellora::shell::gtk {

class RestingAccessible {
public:
    // Laid over everything in the overlay, passing input through.
    RestingAccessible(GtkOverlay* overlay, const RestingSummary& summary, MirrorUses uses);
    ~RestingAccessible();
    RestingAccessible(const RestingAccessible&) = delete;
    RestingAccessible& operator=(const RestingAccessible&) = delete;

private:
    GtkWidget* m_widget;
};

// The page's accessible names, as its build wrote them beside it; null when the build wrote none.
[[nodiscard]] const AccessibleNames* page_accessible_names();

// What a screen reader calls the window; its title stays the program's name.
void name_window_for_note(GtkWindow* window, const std::string& name);

}
