#pragma once

// The filters of the notes list ("全部", "打开", "隐藏", "已完成", "最近删除"): one of them chosen at a
// time, drawn as one row of linked buttons.

#include "core/note_list.h"
#include "shell/gtk/glib/gobject.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <vector>

namespace pellora::shell::gtk {

class FilterBar {
public:
    // `chosen` gets the filter the person chose.
    explicit FilterBar(std::function<void(NoteFilter)> chosen);
    FilterBar(const FilterBar&) = delete;
    FilterBar& operator=(const FilterBar&) = delete;

    [[nodiscard]] GtkWidget* widget() const { return m_row; }
    // Back on all notes, without a word to `chosen`: the list opens afresh.
    void reset();

private:
    static void on_toggled(GtkToggleButton* button, FilterBar* self);

    std::function<void(NoteFilter)> m_chosen;
    GtkWidget* m_row;
    std::array<GtkWidget*, 5> m_filters{};
    bool m_resetting = false;
    std::vector<SignalConnection> m_toggled;
};

}
