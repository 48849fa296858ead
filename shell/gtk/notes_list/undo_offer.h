#pragma once

// The bar above the notes list, for ten seconds: the offer to undo a deletion, or what went wrong.

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace pellora::shell::gtk {

class UndoOffer {
public:
    // `undo` gets back the ids of the deleted notes when the person takes the offer.
    explicit UndoOffer(std::function<void(std::vector<std::string>)> undo);
    UndoOffer(const UndoOffer&) = delete;
    UndoOffer& operator=(const UndoOffer&) = delete;

    [[nodiscard]] GtkWidget* widget() const { return m_bar; }

    void offer(std::vector<std::string> ids);
    // What went wrong, in the words given.
    void say(const std::string& failure);
    void close();
    // Takes the offer, as the undo button does; false when there is none.
    bool take();

private:
    void show(const std::string& text, GtkMessageType type);

    std::function<void(std::vector<std::string>)> m_undo;
    GtkWidget* m_bar;
    GtkWidget* m_text;
    GtkWidget* m_button;
    std::vector<std::string> m_ids;
    MainLoopSource m_timer;
    SignalConnection m_clicked;
};

}
