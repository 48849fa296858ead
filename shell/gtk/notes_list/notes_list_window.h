#pragma once

// The notes list ("所有便签"): every note in one window, searched as the person types
// (search_bar.h), filtered (filter_bar.h), with the buttons that act on the chosen notes and open
// their history (list_buttons.h) and the row of the notes folder (folder_row.h). The window holds
// the rows: a GtkTreeView in fixed-height mode over the indexes of the notes that the filter and the
// search select, which lays out and draws only the rows in view, a row's texts made only as it is
// drawn; it keeps what was chosen and where the view stood as the notes change under it.

#include "core/note_list.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/notes_list/filter_bar.h"
#include "shell/gtk/notes_list/folder_row.h"
#include "shell/gtk/notes_list/list_buttons.h"
#include "shell/gtk/notes_list/list_texts.h"
#include "shell/gtk/notes_list/row_cells.h"
#include "shell/gtk/notes_list/search_bar.h"
#include "shell/gtk/notes_list/undo_offer.h"
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pellora::shell::gtk {

struct NotesListSetup {
    NotesListHandlers handlers;
    // Marks the realized window as wanted by the person now and gives that time, and asks the window
    // manager to activate the mapped window then: the list is opened by a request from elsewhere (the
    // tray, a command line), which focus-stealing prevention would otherwise refuse.
    std::function<guint32(GtkWidget*)> stamp_user_time;
    std::function<void(GtkWidget*, guint32)> request_activation;
};

class NotesListWindow {
public:
    explicit NotesListWindow(NotesListSetup setup);
    NotesListWindow(const NotesListWindow&) = delete;
    NotesListWindow& operator=(const NotesListWindow&) = delete;
    ~NotesListWindow();

    // A closed list opens afresh: all notes, no search, the focus in the search field. An open one
    // comes to the front as it is.
    void show();
    // The notes changed: an open list reads them again once the main loop is idle, keeping the chosen
    // rows and the row at the top of the view.
    void notes_changed();

    [[nodiscard]] GtkWidget* window() const { return GTK_WIDGET(m_window.get()); }
    [[nodiscard]] GtkWidget* search_entry() const { return m_search.widget(); }
    [[nodiscard]] GtkWidget* list() const { return m_list; }

private:
    enum class Scroll { to_top, keep };

    void lay_out();
    void read_notes(Scroll scroll);
    void select_rows(Scroll scroll);
    // What was chosen, where the keyboard was, and the row at the top, by note id: the rows move.
    struct RowsInView {
        Scroll scroll;
        std::unordered_set<std::string> chosen_ids{};
        std::optional<std::string> cursor_id{};
        std::optional<std::string> top_id{};
        double past_top = 0;
        int row_height = 0;
    };
    [[nodiscard]] RowsInView rows_in_view(Scroll scroll) const;
    void show_rows(RowsInView before);
    void scroll_when_laid_out();
    [[nodiscard]] std::vector<ChosenNote> chosen() const;
    [[nodiscard]] std::optional<std::size_t> note_at(GtkTreePath* path) const;
    void update_buttons();
    void press(ListButton button);
    void open_versions();
    // The keyboard into the rows, from the search field; false when there are none.
    bool into_rows();
    void ask_before_removing_forever(std::vector<ChosenNote> notes);
    // Asks the program for each call in turn, stopping at the first failure, which the window shows.
    bool carry_out(const std::vector<ListCall>& calls);
    void present();

    static gboolean on_window_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self);
    static gboolean on_list_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self);
    static void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, NotesListWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, NotesListWindow* self);
    static gboolean on_map(GtkWidget*, GdkEvent*, NotesListWindow* self);
    static void on_confirm_response(GtkDialog* dialog, gint response, NotesListWindow* self);
    static void on_style_updated(GtkWidget*, NotesListWindow* self);

    NotesListSetup m_setup;
    NoteCatalog m_catalog;
    NoteFilter m_filter = NoteFilter::all;
    SearchQuery m_query;
    // The indexes into the catalog's notes that the rows show, in order.
    std::vector<std::size_t> m_rows;

    GObjectPtr<GtkWindow> m_window;
    SearchBar m_search;
    FilterBar m_filters;
    UndoOffer m_offer;
    GtkWidget* m_list;
    RowCells m_cells;
    ListButtons m_buttons;
    FolderRow m_folder;
    GtkWidget* m_confirm = nullptr;
    std::vector<std::string> m_confirm_ids;

    MainLoopSource m_reread;
    std::optional<guint32> m_activate_when_mapped;
    // Where the list is to scroll once the view has laid out rows making this height.
    std::optional<double> m_scroll_to;
    double m_expected_height = 0;
    bool m_filling = false;
    std::vector<SignalConnection> m_signals;
};

}
