#include "shell/gtk/notes_list/history_dialog.h"

#include "shell/gtk/notes_list/list_texts.h"
#include "shell/gtk/notes_list/list_widgets.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr int default_width = 560;
constexpr int default_height = 440;

}

HistoryDialog::HistoryDialog(GtkWindow* list, NoteHistoryHandlers history, const char* title)
    : m_dialog(GTK_DIALOG(gtk_dialog_new())), m_history(std::move(history))
{
    GtkWindow* window = GTK_WINDOW(m_dialog);
    gtk_window_set_title(window, title);
    gtk_window_set_transient_for(window, list);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_default_size(window, default_width, default_height);

    GtkBox* area = content();
    gtk_box_set_spacing(area, 8);
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    m_failure = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_failure), GTK_MESSAGE_ERROR);
    gtk_widget_set_no_show_all(m_failure, TRUE);
    m_failure_text = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(m_failure_text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_failure_text), 0);
    gtk_widget_show(m_failure_text);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_failure))), m_failure_text);
    gtk_box_pack_start(area, m_failure, FALSE, FALSE, 0);

    name_for_screen_readers(gtk_dialog_add_button(m_dialog, "关闭", GTK_RESPONSE_CLOSE), "关闭");

    connect(m_dialog, "response", G_CALLBACK(on_response));
    // Runs before the widgets inside go, so none of their signals reaches a dialog that is gone.
    connect(m_dialog, "destroy", G_CALLBACK(+[](GtkWidget*, HistoryDialog* self) { delete self; }));
}

HistoryDialog::~HistoryDialog() = default;

void HistoryDialog::show()
{
    gtk_window_present(GTK_WINDOW(m_dialog));
}

GtkWidget* HistoryDialog::add_action(const char* label)
{
    GtkWidget* button = gtk_dialog_add_button(m_dialog, label, ++m_actions);
    name_for_screen_readers(button, label);
    gtk_box_reorder_child(GTK_BOX(gtk_widget_get_parent(button)), button, m_actions - 1);
    gtk_widget_set_sensitive(button, FALSE);
    return button;
}

GtkBox* HistoryDialog::content() const
{
    return GTK_BOX(gtk_dialog_get_content_area(m_dialog));
}

void HistoryDialog::say_failure(const std::string& reason)
{
    const std::string text = failure_text(reason);
    gtk_label_set_text(GTK_LABEL(m_failure_text), text.c_str());
    name_for_screen_readers(m_failure, text.c_str());
    gtk_widget_show(m_failure);
}

void HistoryDialog::clear_failure()
{
    gtk_widget_hide(m_failure);
}

void HistoryDialog::close()
{
    // A table's cell that has the focus as its window goes stays behind on the accessibility bus, a
    // dead object that every later reading of the program's windows trips over: the focus goes first.
    gtk_window_set_focus(GTK_WINDOW(m_dialog), nullptr);
    gtk_widget_destroy(GTK_WIDGET(m_dialog));
}

void HistoryDialog::on_response(GtkDialog*, gint response, HistoryDialog* self)
{
    // Escape and the window manager answer with a negative response, as "关闭" does.
    if (response > 0 && response <= self->m_actions)
        self->act(response);
    else
        self->close();
}

}
