#pragma once

// The buttons under the notes list: what to do with the chosen notes ("显示", "隐藏", "完成", "恢复",
// "删除", "永久删除"), each offered only where it applies to them; and below, the chosen note's
// earlier versions ("历史版本") and the daily backups ("备份").

#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/notes_list/list_texts.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace pellora::shell::gtk {

struct ListButtonUses {
    std::function<void(ListButton)> press;
    // Null where the program keeps no history of that kind: the button is never offered.
    std::function<void()> open_versions;
    std::function<void()> open_backups;
};

class ListButtons {
public:
    explicit ListButtons(ListButtonUses uses);
    ListButtons(const ListButtons&) = delete;
    ListButtons& operator=(const ListButtons&) = delete;

    // Both rows.
    [[nodiscard]] GtkWidget* widget() const { return m_rows; }
    // The notes now chosen: each button is offered where it applies to them.
    void offer_for(std::span<const ChosenNote> chosen);

private:
    ListButtonUses m_uses;
    GtkWidget* m_rows;
    std::array<GtkWidget*, 6> m_actions{};
    GtkWidget* m_versions;
    std::vector<SignalConnection> m_clicked;
};

}
