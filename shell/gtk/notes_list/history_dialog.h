#pragma once

// What the dialogs of the history share: a modal dialog over the notes list, with a line for what
// went wrong, that closes with Escape, the window manager or its "关闭" button, and goes with the
// list. It owns itself: made with new, it deletes itself as its window goes.

#include "shell/gtk/glib/gobject.h"
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace pellora::shell::gtk {

class HistoryDialog {
public:
    HistoryDialog(const HistoryDialog&) = delete;
    HistoryDialog& operator=(const HistoryDialog&) = delete;

    void show();

protected:
    HistoryDialog(GtkWindow* list, NoteHistoryHandlers history, const char* title);
    virtual ~HistoryDialog();

    // A button of the dialog's own, before "关闭"; its response is the button's index from 1.
    GtkWidget* add_action(const char* label);
    // A button of the dialog's own was pressed.
    virtual void act(int action) = 0;

    [[nodiscard]] GtkBox* content() const;
    // Shown until the next call succeeds: "操作没有完成：" and the reason.
    void say_failure(const std::string& reason);
    void clear_failure();
    void close();

    // A signal handler that goes with the dialog, before its widgets do.
    template <class Instance>
    void connect(Instance* instance, const char* signal, GCallback callback)
    {
        m_signals.emplace_back(instance, signal, callback, this);
    }

    GtkDialog* m_dialog = nullptr;
    NoteHistoryHandlers m_history;

private:
    static void on_response(GtkDialog*, gint response, HistoryDialog* self);

    GtkWidget* m_failure = nullptr;
    GtkWidget* m_failure_text = nullptr;
    int m_actions = 0;
    std::vector<SignalConnection> m_signals;
};

}
