/*
 * Builds the row of filters as one radio group and reports a choice through m_chosen. A button's
 * place in m_filters is also its place in filter_choices, which is how a toggled button is turned
 * back into a filter.
 */
#include "shell/gtk/notes_list/filter_bar.h"

#include "shell/gtk/notes_list/list_widgets.h"

#include <algorithm>
#include <utility>

namespace pellora::shell::gtk {

namespace {

struct FilterChoice {
    const char* label;
    NoteFilter filter;
};
// Has as many entries as m_filters, and "全部" stays first because reset() activates the front
// button.
constexpr std::array<FilterChoice, 5> filter_choices{{
    {"全部", NoteFilter::all},
    {"打开", NoteFilter::open},
    {"隐藏", NoteFilter::hidden},
    {"已完成", NoteFilter::completed},
    {"最近删除", NoteFilter::deleted},
}};

}

FilterBar::FilterBar(std::function<void(NoteFilter)> chosen)
    : m_chosen(std::move(chosen)), m_row(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))
{
    // Radio buttons drawn as buttons, linked into one row.
    gtk_style_context_add_class(gtk_widget_get_style_context(m_row), GTK_STYLE_CLASS_LINKED);
    name_for_screen_readers(m_row, "筛选");
    GSList* group = nullptr;
    for (std::size_t at = 0; at < filter_choices.size(); ++at) {
        GtkWidget* filter = gtk_radio_button_new_with_label(group, filter_choices[at].label);
        // Read again after each button, as joining changes the head of the group's list.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(filter));
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(filter), FALSE);
        name_for_screen_readers(filter, filter_choices[at].label);
        gtk_box_pack_start(GTK_BOX(m_row), filter, TRUE, TRUE, 0);
        m_filters[at] = filter;
        m_toggled.emplace_back(filter, "toggled", G_CALLBACK(on_toggled), this);
    }
}

void FilterBar::reset()
{
    // "toggled" fires inside set_active, so the flag silences both the button going off and the
    // one going on.
    m_resetting = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_filters.front()), TRUE);
    m_resetting = false;
}

void FilterBar::on_toggled(GtkToggleButton* button, FilterBar* self)
{
    // One choice toggles two buttons; only the one now active counts.
    if (self->m_resetting || !gtk_toggle_button_get_active(button))
        return;
    const auto at = std::ranges::find(self->m_filters, GTK_WIDGET(button)) - self->m_filters.begin();
    self->m_chosen(filter_choices[static_cast<std::size_t>(at)].filter);
}

}
