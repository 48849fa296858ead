/*
 * Runs the window that lists the notes: it reads them into a catalog, picks the rows that fit the
 * filter and the search, and sends what the user asks to the program's handlers. read_notes
 * fetches the notes again, while select_rows only picks anew from those already read; both save
 * the view's place with rows_in_view and rebuild it with show_rows. Buttons and keys go through
 * press and carry_out, which ends in a fresh reading. m_rows mirrors the model's indexes into the
 * catalog, so the place must be saved before either is replaced.
 */
#include "shell/gtk/notes_list/notes_list_window.h"

#include "shell/gtk/notes_list/backups_dialog.h"
#include "shell/gtk/notes_list/list_widgets.h"
#include "shell/gtk/notes_list/note_rows.h"
#include "shell/gtk/notes_list/versions_dialog.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellora::shell::gtk {

namespace {

constexpr int default_width = 520;
constexpr int default_height = 560;

// The rows, several of which may be chosen; the catalog's notes come in with the first reading.
GtkWidget* new_rows_view()
{
    // The view takes a reference of its own, so this one can be dropped when the function ends.
    auto rows = GObjectPtr<GtkTreeModel>::adopt(note_rows_new({}));
    GtkWidget* view = gtk_tree_view_new_with_model(rows.get());
    GtkTreeView* list = GTK_TREE_VIEW(view);
    gtk_tree_view_set_headers_visible(list, FALSE);
    gtk_tree_view_set_enable_search(list, FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(list), GTK_SELECTION_MULTIPLE);
    name_for_screen_readers(view, "便签");
    return view;
}

}

NotesListWindow::NotesListWindow(NotesListSetup setup)
    : m_setup(std::move(setup))
    , m_window(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_search(
          [this](const char* text) {
              // The query is replaced before the rows are picked, since select_rows reads it from
              // the member. The notes themselves are not read again on a keystroke.
              m_query = SearchQuery(text);
              select_rows(Scroll::to_top);
          },
          [this] { return into_rows(); })
    , m_filters([this](NoteFilter filter) {
        m_filter = filter;
        select_rows(Scroll::to_top);
    })
    , m_offer([this](std::vector<std::string> ids) { (void)carry_out({{NoteListAction::restore_deleted, std::move(ids)}}); })
    , m_list(new_rows_view())
    , m_cells(GTK_TREE_VIEW(m_list), m_catalog, m_query)
    , m_buttons({[this](ListButton button) { press(button); },
                 m_setup.handlers.history.versions ? std::function<void()>([this] { open_versions(); }) : nullptr,
                 m_setup.handlers.history.backups
                     ? std::function<void()>([this] { open_backups_dialog(m_window.get(), m_setup.handlers.history); })
                     : nullptr})
    , m_folder(m_window.get(), m_setup.handlers, [this](const Status& moved) {
        // A failure is told, but the notes are read again whatever the outcome.
        if (!moved)
            m_offer.say(moved.error());
        read_notes(Scroll::keep);
    })
{
    // Only once the columns are in: each must be of a fixed size.
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(m_list), TRUE);
    lay_out();
    // Nothing is chosen yet, so this turns off the buttons that depend on a choice.
    update_buttons();
}

NotesListWindow::~NotesListWindow()
{
    // The waiting reading and the signal handlers both hold a pointer to this object. They are
    // dropped before the widgets are destroyed, because destroying them can still emit signals.
    m_reread.cancel();
    m_signals.clear();
    if (m_confirm)
        gtk_widget_destroy(m_confirm);
    gtk_widget_destroy(window());
}

void NotesListWindow::lay_out()
{
    GtkWindow* window = m_window.get();
    gtk_window_set_title(window, "所有便签");
    gtk_window_set_default_size(window, default_width, default_height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_box_pack_start(GTK_BOX(column), m_search.widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), m_filters.widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), m_offer.widget(), FALSE, FALSE, 0);
    // Only the list expands, so a taller window gives all its extra height to the rows.
    gtk_box_pack_start(GTK_BOX(column), scrolled(m_list), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), m_buttons.widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), m_folder.widget(), FALSE, FALSE, 0);

    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    // The adjustment reports "changed" when its bounds move, as they do after the view has
    // measured new rows; a scroll that had to wait is then tried again.
    m_signals.emplace_back(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_list)), "changed",
                           G_CALLBACK(+[](GtkAdjustment*, NotesListWindow* self) { self->scroll_when_laid_out(); }), this);
    m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_window_key), this);
    m_signals.emplace_back(m_list, "key-press-event", G_CALLBACK(on_list_key), this);
    m_signals.emplace_back(m_list, "row-activated", G_CALLBACK(on_row_activated), this);
    m_signals.emplace_back(m_list, "style-updated", G_CALLBACK(on_style_updated), this);
    m_signals.emplace_back(gtk_tree_view_get_selection(list), "changed",
                           G_CALLBACK(+[](GtkTreeSelection*, NotesListWindow* self) {
                               // show_rows changes the selection many times over; it updates the
                               // buttons once itself at the end.
                               if (!self->m_filling)
                                   self->update_buttons();
                           }),
                           this);
    m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
    m_signals.emplace_back(window, "map-event", G_CALLBACK(on_map), this);
    gtk_widget_show_all(column);
}

void NotesListWindow::show()
{
    // Only a hidden window is reset. One already in sight keeps its search, filter and choice and
    // just comes to the front.
    if (!gtk_widget_get_visible(window())) {
        // Opened afresh: every note, no search, nothing chosen, the top of the list.
        m_offer.close();
        m_search.clear();
        m_filters.reset();
        // The query and the filter are set here as well, so the reading below uses the fresh
        // values whatever the two widgets report when they are reset.
        m_query = SearchQuery{};
        m_filter = NoteFilter::all;
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)));
        read_notes(Scroll::to_top);
        gtk_widget_grab_focus(m_search.widget());
    }
    present();
}

void NotesListWindow::present()
{
    GtkWidget* widget = window();
    // Realizing creates the underlying GDK window, so there is one to stamp before the widget is
    // first shown.
    gtk_widget_realize(widget);
    const guint32 now = m_setup.stamp_user_time(widget);
    gtk_window_present_with_time(m_window.get(), now);
    // An activation asked before the window manager has mapped the window is lost: then once mapped.
    if (gtk_widget_get_mapped(widget))
        m_setup.request_activation(widget, now);
    else
        m_activate_when_mapped = now;
}

void NotesListWindow::notes_changed()
{
    // A closed list reads the notes when it opens.
    if (!gtk_widget_get_visible(window()) || m_reread.scheduled())
        return;
    // Reading when idle joins a burst of changes into one: while a reading is scheduled, the test
    // above turns further notices away.
    m_reread.when_idle([this] { read_notes(Scroll::keep); });
}

void NotesListWindow::read_notes(Scroll scroll)
{
    // This reading covers whatever a scheduled one would have brought.
    m_reread.cancel();
    // Taken while the rows still index the notes they were made from.
    auto rows_before = rows_in_view(scroll);
    // Without a notes handler the list is simply empty.
    m_catalog.replace(m_setup.handlers.notes ? m_setup.handlers.notes() : std::vector<Note>{});
    show_rows(std::move(rows_before));
    m_folder.refresh();
}

void NotesListWindow::select_rows(Scroll scroll)
{
    show_rows(rows_in_view(scroll));
}

// Records the choice, the keyboard's row and the top row by note id, because row numbers and
// catalog indexes may mean other notes after a reading. The ids are copies, so they outlive the
// catalog's old notes.
NotesListWindow::RowsInView NotesListWindow::rows_in_view(Scroll scroll) const
{
    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    RowsInView rows{.scroll = scroll};
    for (const ChosenNote& note : chosen())
        rows.chosen_ids.insert(note.id);
    const auto id_at = [this](const TreePathPtr& path) -> std::optional<std::string> {
        const auto index = path ? note_at(path.get()) : std::nullopt;
        return index ? std::optional(m_catalog.notes()[*index].id) : std::nullopt;
    };
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(list, &cursor, nullptr);
    // The path from gtk_tree_view_get_cursor belongs to the caller and may be null; TreePathPtr
    // frees it and id_at copes with null.
    rows.cursor_id = id_at(TreePathPtr(cursor));
    // The row at the top, and how far it is scrolled past: rows are all as tall.
    if (GtkTreePath* top = nullptr; scroll == Scroll::keep && gtk_tree_view_get_visible_range(list, &top, nullptr)) {
        const TreePathPtr owned_top(top);
        rows.top_id = id_at(owned_top);
        GdkRectangle area;
        gtk_tree_view_get_background_area(list, top, nullptr, &area);
        // The area is measured from the top of the visible part, so a row that is 8 pixels past
        // the top has y = -8 and gives 8 here.
        rows.past_top = -area.y;
        rows.row_height = area.height;
    }
    return rows;
}

// Puts the newly picked rows in the view and restores what was saved, as far as those notes are
// still among the rows.
void NotesListWindow::show_rows(RowsInView before)
{
    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
    const auto& [scroll, chosen_ids, cursor_id, top_id, past_top, row_height] = before;

    // m_rows is replaced before the view gets the new model, so a path that the view hands back
    // from then on is looked up in the matching rows.
    m_rows = m_catalog.select(m_filter, m_query);
    auto rows = GObjectPtr<GtkTreeModel>::adopt(note_rows_new(m_rows));

    m_filling = true;
    // A new model in one go: the view lays out nothing but the rows in sight.
    gtk_tree_view_set_model(list, rows.get());
    // Looking up each saved id by a scan would be slow for a large choice, so the rows are mapped
    // once, and only if there is an id to find. The keys point into the catalog's notes, which
    // must not change while the map is in use.
    std::unordered_map<std::string_view, int> position;
    if (!chosen_ids.empty() || cursor_id || top_id)
        for (std::size_t at = 0; at < m_rows.size(); ++at)
            position.emplace(m_catalog.notes()[m_rows[at]].id, static_cast<int>(at));
    const auto path_of = [&](const std::optional<std::string>& id) -> TreePathPtr {
        const auto found = id ? position.find(*id) : position.end();
        // A note that is gone or filtered out gives a null path, and so quietly drops out of the
        // choice.
        return TreePathPtr(found == position.end() ? nullptr : gtk_tree_path_new_from_indices(found->second, -1));
    };
    // The keyboard's row stays where it was; away from the list, setting it would scroll to it.
    if (const auto path = gtk_widget_has_focus(m_list) ? path_of(cursor_id) : nullptr)
        gtk_tree_view_set_cursor(list, path.get(), nullptr, FALSE);
    // Setting the cursor also selects its row, so the selection is cleared after it and before the
    // saved choice is put back.
    gtk_tree_selection_unselect_all(selection);
    for (const std::string& id : chosen_ids)
        if (const auto path = path_of(id))
            gtk_tree_selection_select_path(selection, path.get());
    // A search or a filter starts at the top; a reading keeps the row that was at the top there.
    m_scroll_to.reset();
    // Rows are all as tall, so 100 rows of 30 pixels should measure 3000. scroll_when_laid_out
    // compares this with the real height to tell whether the new rows are laid out. If the note
    // once at the top is now at position 5 and was 8 pixels past the top, the target below is 5 *
    // 30 + 8 = 158.
    m_expected_height = static_cast<double>(m_rows.size()) * row_height;
    if (scroll == Scroll::to_top)
        m_scroll_to = 0;
    else if (const auto found = top_id ? position.find(*top_id) : position.end(); found != position.end())
        m_scroll_to = found->second * row_height + past_top;
    // Tried at once as well, because the adjustment need not report a change when the height stays
    // the same.
    scroll_when_laid_out();
    m_filling = false;
    update_buttons();
}

void NotesListWindow::scroll_when_laid_out()
{
    if (!m_scroll_to)
        return;
    // The view sets the scrolled height once it has laid out the new rows; a place further down
    // waits for it.
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_list));
    const double upper = gtk_adjustment_get_upper(vertical);
    // The top can be reached at any height, so a target of 0 does not wait. For the rest, a
    // difference of a pixel or more means the height is not yet that of the new rows, and the
    // target is kept for the next "changed".
    if (*m_scroll_to > 0 && std::abs(upper - m_expected_height) >= 1)
        return;
    // The furthest place is one page above the end: with a height of 3000 and a page of 500, a
    // target of 2900 becomes 2500.
    gtk_adjustment_set_value(vertical, std::min(*m_scroll_to, upper - gtk_adjustment_get_page_size(vertical)));
    m_scroll_to.reset();
}

// Gives the note's index in the catalog, not its row: with m_rows holding 4 and 9, the path "1"
// gives 9. A path outside the rows gives nothing.
std::optional<std::size_t> NotesListWindow::note_at(GtkTreePath* path) const
{
    const int depth = gtk_tree_path_get_depth(path);
    const int* indices = gtk_tree_path_get_indices(path);
    if (depth != 1 || indices[0] < 0 || static_cast<std::size_t>(indices[0]) >= m_rows.size())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(indices[0])];
}

std::vector<ChosenNote> NotesListWindow::chosen() const
{
    std::vector<ChosenNote> notes;
    GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)), nullptr);
    for (GList* each = paths; each; each = each->next)
        if (const auto index = note_at(static_cast<GtkTreePath*>(each->data))) {
            const Note& note = m_catalog.notes()[*index];
            notes.push_back({note.id, note_state(note)});
        }
    // The caller owns both the list and the paths in it, so both are freed here.
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return notes;
}

void NotesListWindow::update_buttons()
{
    m_buttons.offer_for(chosen());
}

void NotesListWindow::open_versions()
{
    // The count is checked again at the moment of the click, since the dialog takes exactly one
    // id.
    if (const auto notes = chosen(); notes.size() == 1)
        open_versions_dialog(m_window.get(), m_setup.handlers.history, notes.front().id);
}

// Moves the keyboard from the search to the list; false says there was no row to go to.
bool NotesListWindow::into_rows()
{
    if (m_rows.empty())
        return false;
    // On the first row.
    const TreePathPtr first(gtk_tree_path_new_first());
    gtk_widget_grab_focus(m_list);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_list), first.get(), nullptr, FALSE);
    return true;
}

void NotesListWindow::press(ListButton button)
{
    auto notes = chosen();
    // The Delete key comes here too, and it has no insensitive button to stop it.
    if (!applies(button, notes))
        return;
    // Deleting for good only opens the question here; the action waits for on_confirm_response.
    if (button == ListButton::remove_forever) {
        ask_before_removing_forever(std::move(notes));
        return;
    }
    // Taking back is offered only for a deletion that went through. The ids come from the choice
    // copied at the start, as the reading in carry_out has already removed or changed those rows.
    if (!carry_out(calls_for(button, notes)) || button != ListButton::remove)
        return;
    std::vector<std::string> ids;
    for (const ChosenNote& note : notes)
        ids.push_back(note.id);
    m_offer.offer(std::move(ids));
}

bool NotesListWindow::carry_out(const std::vector<ListCall>& calls)
{
    // The program tells the list of the change too; reading now shows it without waiting.
    for (const ListCall& call : calls) {
        // The first failure ends the run, but calls before it stay done. So the list is read again
        // before the failure is told, and shows what did change.
        if (auto done = m_setup.handlers.act(call.action, call.ids); !done) {
            read_notes(Scroll::keep);
            m_offer.say(failure_text(done.error()));
            return false;
        }
    }
    read_notes(Scroll::keep);
    return true;
}

void NotesListWindow::ask_before_removing_forever(std::vector<ChosenNote> notes)
{
    // A new question replaces one still open, so m_confirm and m_confirm_ids belong to a single
    // dialog.
    if (m_confirm)
        gtk_widget_destroy(m_confirm);
    const std::string question = notes.size() == 1 ? std::string("永久删除这条便签？")
                                                   : "永久删除这 " + std::to_string(notes.size()) + " 条便签？";
    m_confirm = new_question(m_window.get(), question, "永久删除后无法恢复。", "永久删除");
    // The ids are fixed when the question is asked, so the answer acts on the notes it counted
    // even if a reading changes the choice meanwhile.
    m_confirm_ids.clear();
    for (const ChosenNote& note : notes)
        m_confirm_ids.push_back(note.id);
    g_signal_connect(m_confirm, "response", G_CALLBACK(on_confirm_response), this);
    gtk_widget_show(m_confirm);
}

void NotesListWindow::on_confirm_response(GtkDialog* dialog, gint response, NotesListWindow* self)
{
    // Both members are cleared before the dialog is destroyed, so neither outlives it. Closing the
    // dialog gives another response than accept, and the ids are then just dropped.
    const auto ids = std::exchange(self->m_confirm_ids, {});
    self->m_confirm = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response == GTK_RESPONSE_ACCEPT)
        (void)self->carry_out({{NoteListAction::remove_forever, ids}});
}

gboolean NotesListWindow::on_window_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self)
{
    // The mask leaves out Caps Lock and Num Lock. Caps Lock turns z into Z, hence both key values
    // below, while Ctrl+Shift+Z does not match.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
        gtk_widget_hide(self->window());
        return TRUE;
    }
    // When take returns false, the key goes on to the focused widget.
    return (event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z) && modifiers == GDK_CONTROL_MASK && self->m_offer.take();
}

gboolean NotesListWindow::on_list_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self)
{
    // Connected to the list alone, so Delete in the search field still edits the text. With a
    // modifier held, the key is left to GTK.
    if ((event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete)
        || (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
        return FALSE;
    self->press(ListButton::remove);
    return TRUE;
}

void NotesListWindow::on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, NotesListWindow* self)
{
    const auto index = self->note_at(path);
    if (!index)
        return;
    // This refers into the catalog, which carry_out replaces by reading again; the call is
    // therefore given its own copy of the id.
    const Note& note = self->m_catalog.notes()[*index];
    (void)self->carry_out({activation_call({note.id, note_state(note)})});
}

gboolean NotesListWindow::on_delete(GtkWidget* widget, GdkEvent*, NotesListWindow*)
{
    // Closed, it only hides; it opens afresh.
    gtk_widget_hide(widget);
    // TRUE stops GTK's default answer to closing, which would destroy the window.
    return TRUE;
}

gboolean NotesListWindow::on_map(GtkWidget* widget, GdkEvent*, NotesListWindow* self)
{
    // The stored time is cleared as it is used, so mapping the window again later does not ask for
    // activation with an old time.
    if (self->m_activate_when_mapped)
        self->m_setup.request_activation(widget, *std::exchange(self->m_activate_when_mapped, std::nullopt));
    return FALSE;
}

void NotesListWindow::on_style_updated(GtkWidget*, NotesListWindow* self)
{
    // Fixed sizes do not follow a new font or theme by themselves, so the cells are measured again
    // when the style changes.
    self->m_cells.measure();
}

}
