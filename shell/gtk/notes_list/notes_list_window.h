#pragma once

// The notes list ("所有便签"): every note in one window, searched as the person types, with the
// buttons that show, hide, complete, restore and delete the chosen ones, and open the chosen note's
// earlier versions and the daily backups (versions_dialog.h, backups_dialog.h); below them, the
// folder notes.json is in and the button that moves it into another. A GtkTreeView in
// fixed-height mode over the indexes of the notes that the filter and the search select: it lays
// out and draws only the rows in view, and a row's texts are made only as it is drawn.

#include "core/note_list.h"
#include "shell/gtk/glib/gobject.h"
#include "shell/gtk/glib/main_loop_source.h"
#include "shell/gtk/notes_list/list_texts.h"
#include "shell/gtk/notes_list/row_cells.h"
#include "shell/gtk/notes_list/undo_offer.h"
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <array>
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
    [[nodiscard]] GtkWidget* search_entry() const { return m_search; }
    [[nodiscard]] GtkWidget* list() const { return m_list; }

private:
    enum class Scroll { to_top, keep };

    void build();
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
    void ask_before_removing_forever(std::vector<ChosenNote> notes);
    // Asks the program for each call in turn, stopping at the first failure, which the window shows.
    bool carry_out(const std::vector<ListCall>& calls);
    // Asks for a folder, and moves the notes there; a refusal shows in the bar above the list.
    void choose_notes_folder();
    void present();

    static void on_search_changed(GtkEditable*, NotesListWindow* self);
    static gboolean on_search_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self);
    static gboolean on_window_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self);
    static gboolean on_list_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self);
    static void on_filter_toggled(GtkToggleButton* button, NotesListWindow* self);
    static void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, NotesListWindow* self);
    static void on_button_clicked(GtkButton* button, NotesListWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, NotesListWindow* self);
    static gboolean on_map(GtkWidget*, GdkEvent*, NotesListWindow* self);
    static void on_confirm_response(GtkDialog* dialog, gint response, NotesListWindow* self);
    static void on_style_updated(GtkWidget*, NotesListWindow* self);
    static void on_folder_chosen(GtkNativeDialog* chooser, gint response, NotesListWindow* self);


    NotesListSetup m_setup;
    NoteCatalog m_catalog;
    NoteFilter m_filter = NoteFilter::all;
    SearchQuery m_query;
    // The indexes into the catalog's notes that the rows show, in order.
    std::vector<std::size_t> m_rows;

    GObjectPtr<GtkWindow> m_window;
    UndoOffer m_offer;
    std::optional<RowCells> m_cells;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_list = nullptr;
    std::array<GtkWidget*, 5> m_filters{};
    std::array<GtkWidget*, 6> m_buttons{};
    GtkWidget* m_versions = nullptr;
    GtkWidget* m_folder = nullptr;
    GtkWidget* m_confirm = nullptr;
    std::vector<std::string> m_confirm_ids;
    GObjectPtr<GtkFileChooserNative> m_chooser;
    SignalConnection m_chooser_response;

    MainLoopSource m_reread;
    std::optional<guint32> m_activate_when_mapped;
    // Where the list is to scroll once the view has laid out rows making this height.
    std::optional<double> m_scroll_to;
    double m_expected_height = 0;
    bool m_filling = false;
    std::vector<SignalConnection> m_signals;
};

}
