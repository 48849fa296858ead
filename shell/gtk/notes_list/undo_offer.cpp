/*
 * Runs one info bar for two uses, told apart by m_ids: with ids it offers an undo, without them it
 * shows a failure and no button. Both offer() and say() settle m_ids before show(), which reads
 * it. Closing empties m_ids, so an offer can be taken only once.
 */
#include "shell/gtk/notes_list/undo_offer.h"


#include <chrono>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr std::chrono::seconds offer_time{10};

}

UndoOffer::UndoOffer(std::function<void(std::vector<std::string>)> undo)
    : m_undo(std::move(undo)), m_bar(gtk_info_bar_new()), m_text(gtk_label_new(nullptr))
{
    // Keeps a gtk_widget_show_all on the surrounding window from bringing up the empty bar. That
    // call then skips the bar's children too, so the label is shown by itself below.
    gtk_widget_set_no_show_all(m_bar, TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(m_text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_text), 0);
    gtk_widget_show(m_text);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_bar))), m_text);
    m_button = gtk_info_bar_add_button(GTK_INFO_BAR(m_bar), "撤销", GTK_RESPONSE_NONE);
    atk_object_set_name(gtk_widget_get_accessible(m_button), "撤销");
    m_clicked = SignalConnection(m_button, "clicked", G_CALLBACK(+[](GtkButton*, UndoOffer* self) { (void)self->take(); }), this);
}

void UndoOffer::offer(std::vector<std::string> ids)
{
    m_ids = std::move(ids);
    show("已删除 " + std::to_string(m_ids.size()) + " 条便签", GTK_MESSAGE_INFO);
}

void UndoOffer::say(const std::string& failure)
{
    m_ids.clear();
    show(failure, GTK_MESSAGE_ERROR);
}

void UndoOffer::show(const std::string& text, GtkMessageType type)
{
    gtk_label_set_text(GTK_LABEL(m_text), text.c_str());
    atk_object_set_name(gtk_widget_get_accessible(m_bar), text.c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_bar), type);
    gtk_widget_set_visible(m_button, !m_ids.empty());
    gtk_widget_show(m_bar);
    m_timer.after(offer_time, [this] { close(); });
}

void UndoOffer::close()
{
    m_timer.cancel();
    m_ids.clear();
    gtk_widget_hide(m_bar);
}

bool UndoOffer::take()
{
    if (m_ids.empty())
        return false;
    // The ids are moved out first because close() clears them. The bar closes before m_undo runs,
    // so a message that the callback puts up is not hidden again.
    auto ids = std::move(m_ids);
    close();
    m_undo(std::move(ids));
    return true;
}

}
