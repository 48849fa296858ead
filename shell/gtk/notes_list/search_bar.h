#pragma once

// The search field above the notes list: the rows narrow as the person types, and the Down key goes
// on into the rows.

#include "shell/gtk/glib/gobject.h"

#include <gtk/gtk.h>

#include <functional>

namespace pellora::shell::gtk {

class SearchBar {
public:
    // `changed` gets the text as it now is; `down` takes the keyboard into the rows and says whether
    // there was a row to take it.
    SearchBar(std::function<void(const char* text)> changed, std::function<bool()> down);
    SearchBar(const SearchBar&) = delete;
    SearchBar& operator=(const SearchBar&) = delete;

    [[nodiscard]] GtkWidget* widget() const { return m_entry; }
    // Empty again, without a word to `changed`: the list opens afresh.
    void clear();

private:
    static void on_changed(GtkEditable* editable, SearchBar* self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, SearchBar* self);

    std::function<void(const char*)> m_changed;
    std::function<bool()> m_down;
    GtkWidget* m_entry;
    bool m_clearing = false;
    SignalConnection m_changed_signal;
    SignalConnection m_key_signal;
};

}
