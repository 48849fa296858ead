/*
 * Turns the search entry's signals into two callbacks, one for edits of the text and one for the
 * Down key.
 */
#include "shell/gtk/notes_list/search_bar.h"

#include "shell/gtk/notes_list/list_widgets.h"

#include <utility>

namespace pellora::shell::gtk {

SearchBar::SearchBar(std::function<void(const char* text)> changed, std::function<bool()> down)
    : m_changed(std::move(changed)), m_down(std::move(down)), m_entry(gtk_search_entry_new())
{
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), "搜索便签");
    name_for_screen_readers(m_entry, "搜索便签");
    m_changed_signal = SignalConnection(m_entry, "changed", G_CALLBACK(on_changed), this);
    m_key_signal = SignalConnection(m_entry, "key-press-event", G_CALLBACK(on_key), this);
}

void SearchBar::clear()
{
    // GTK emits "changed" before gtk_entry_set_text returns, so raising the flag around the call
    // is enough.
    m_clearing = true;
    gtk_entry_set_text(GTK_ENTRY(m_entry), "");
    m_clearing = false;
}

void SearchBar::on_changed(GtkEditable* editable, SearchBar* self)
{
    if (!self->m_clearing)
        self->m_changed(gtk_entry_get_text(GTK_ENTRY(editable)));
}

gboolean SearchBar::on_key(GtkWidget*, GdkEventKey* event, SearchBar* self)
{
    // m_down is asked only for a Down key. Its true stops the event here; its false leaves the key
    // to the entry.
    return (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) && self->m_down();
}

}
