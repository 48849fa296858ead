/*
 * Builds the two rows of buttons under the list and turns each click into a call of a function the
 * owner handed in. One table gives the action buttons their label and meaning, and a button's
 * place in that table is also its place in m_actions; clicks and sensitivity both rely on this
 * match. No action is carried out here. The owner has to call offer_for whenever the choice or a
 * chosen note's state changes, or the buttons go on reflecting the earlier one.
 */
#include "shell/gtk/notes_list/list_buttons.h"

#include "shell/gtk/notes_list/list_widgets.h"

#include <algorithm>
#include <utility>

namespace pellora::shell::gtk {

namespace {

struct ButtonChoice {
    const char* label;
    ListButton button;
};
// The order here is the order on screen and the index into m_actions, whose size in the header
// must equal this one.
constexpr std::array<ButtonChoice, 6> button_choices{{
    {"显示", ListButton::show},
    {"隐藏", ListButton::hide},
    {"完成", ListButton::complete},
    {"恢复", ListButton::restore},
    {"删除", ListButton::remove},
    {"永久删除", ListButton::remove_forever},
}};

GtkWidget* labelled_button(const char* label)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    name_for_screen_readers(button, label);
    return button;
}

}

ListButtons::ListButtons(ListButtonUses uses)
    : m_uses(std::move(uses)), m_rows(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8)), m_versions(labelled_button("历史版本"))
{
    GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (std::size_t at = 0; at < button_choices.size(); ++at) {
        GtkWidget* button = labelled_button(button_choices[at].label);
        if (button_choices[at].button == ListButton::remove_forever)
            gtk_style_context_add_class(gtk_widget_get_style_context(button), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
        gtk_box_pack_start(GTK_BOX(actions), button, TRUE, TRUE, 0);
        m_actions[at] = button;
        m_clicked.emplace_back(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, ListButtons* self) {
                                   // The widget is found again by its pointer, so the handler
                                   // needs no data but self: the third button gives 2, which is
                                   // ListButton::complete.
                                   const auto at = std::ranges::find(self->m_actions, GTK_WIDGET(clicked)) - self->m_actions.begin();
                                   self->m_uses.press(button_choices[static_cast<std::size_t>(at)].button);
                               }),
                               this);
    }
    gtk_box_pack_start(GTK_BOX(m_rows), actions, FALSE, FALSE, 0);

    GtkWidget* history = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(history), m_versions, FALSE, FALSE, 0);
    m_clicked.emplace_back(m_versions, "clicked",
                           G_CALLBACK(+[](GtkButton*, ListButtons* self) { self->m_uses.open_versions(); }), this);
    GtkWidget* backups = labelled_button("备份");
    // Backups do not depend on the chosen notes, so this is settled once here. An insensitive
    // button takes no clicks, which keeps the empty function from being called.
    gtk_widget_set_sensitive(backups, m_uses.open_backups != nullptr);
    gtk_box_pack_start(GTK_BOX(history), backups, FALSE, FALSE, 0);
    m_clicked.emplace_back(backups, "clicked",
                           G_CALLBACK(+[](GtkButton*, ListButtons* self) { self->m_uses.open_backups(); }), this);
    gtk_box_pack_start(GTK_BOX(m_rows), history, FALSE, FALSE, 0);
}

void ListButtons::offer_for(std::span<const ChosenNote> chosen)
{
    for (std::size_t at = 0; at < button_choices.size(); ++at)
        gtk_widget_set_sensitive(m_actions[at], applies(button_choices[at].button, chosen));
    // Versions belong to a single note, so none or several chosen turn the button off, as does a
    // null open_versions.
    gtk_widget_set_sensitive(m_versions, chosen.size() == 1 && m_uses.open_versions);
}

}
