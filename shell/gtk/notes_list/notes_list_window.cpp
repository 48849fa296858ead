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

struct FilterChoice {
    const char* label;
    NoteFilter filter;
};
constexpr std::array<FilterChoice, 5> filter_choices{{
    {"全部", NoteFilter::all},
    {"打开", NoteFilter::open},
    {"隐藏", NoteFilter::hidden},
    {"已完成", NoteFilter::completed},
    {"最近删除", NoteFilter::deleted},
}};

struct ButtonChoice {
    const char* label;
    ListButton button;
};
constexpr std::array<ButtonChoice, 6> button_choices{{
    {"显示", ListButton::show},
    {"隐藏", ListButton::hide},
    {"完成", ListButton::complete},
    {"恢复", ListButton::restore},
    {"删除", ListButton::remove},
    {"永久删除", ListButton::remove_forever},
}};

}

NotesListWindow::NotesListWindow(NotesListSetup setup)
    : m_setup(std::move(setup))
    , m_window(GObjectPtr<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , m_offer([this](std::vector<std::string> ids) { (void)carry_out({{NoteListAction::restore_deleted, std::move(ids)}}); })
{
    build();
}

NotesListWindow::~NotesListWindow()
{
    m_reread.cancel();
    m_signals.clear();
    if (m_confirm)
        gtk_widget_destroy(m_confirm);
    gtk_widget_destroy(window());
}

void NotesListWindow::build()
{
    GtkWindow* window = m_window.get();
    gtk_window_set_title(window, "所有便签");
    gtk_window_set_default_size(window, default_width, default_height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);
    gtk_container_add(GTK_CONTAINER(window), column);

    m_search = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_search), "搜索便签");
    name_for_screen_readers(m_search, "搜索便签");
    gtk_box_pack_start(GTK_BOX(column), m_search, FALSE, FALSE, 0);

    // The filters: radio buttons drawn as one row of linked buttons.
    GtkWidget* filters = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(filters), GTK_STYLE_CLASS_LINKED);
    name_for_screen_readers(filters, "筛选");
    GSList* group = nullptr;
    for (std::size_t at = 0; at < filter_choices.size(); ++at) {
        GtkWidget* filter = gtk_radio_button_new_with_label(group, filter_choices[at].label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(filter));
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(filter), FALSE);
        name_for_screen_readers(filter, filter_choices[at].label);
        gtk_box_pack_start(GTK_BOX(filters), filter, TRUE, TRUE, 0);
        m_filters[at] = filter;
    }
    gtk_box_pack_start(GTK_BOX(column), filters, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(column), m_offer.widget(), FALSE, FALSE, 0);


    auto rows = GObjectPtr<GtkTreeModel>::adopt(note_rows_new({}));
    m_list = gtk_tree_view_new_with_model(rows.get());
    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    gtk_tree_view_set_headers_visible(list, FALSE);
    gtk_tree_view_set_enable_search(list, FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(list), GTK_SELECTION_MULTIPLE);
    name_for_screen_readers(m_list, "便签");

    m_cells.emplace(list, m_catalog, m_query);
    gtk_tree_view_set_fixed_height_mode(list, TRUE);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), m_list);
    m_signals.emplace_back(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_list)), "changed",
                           G_CALLBACK(+[](GtkAdjustment*, NotesListWindow* self) { self->scroll_when_laid_out(); }), this);
    gtk_box_pack_start(GTK_BOX(column), scrolled, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (std::size_t at = 0; at < button_choices.size(); ++at) {
        GtkWidget* button = gtk_button_new_with_label(button_choices[at].label);
        name_for_screen_readers(button, button_choices[at].label);
        if (button_choices[at].button == ListButton::remove_forever)
            gtk_style_context_add_class(gtk_widget_get_style_context(button), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
        gtk_box_pack_start(GTK_BOX(buttons), button, TRUE, TRUE, 0);
        m_buttons[at] = button;
        m_signals.emplace_back(button, "clicked", G_CALLBACK(on_button_clicked), this);
    }
    gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);

    // The chosen note's earlier versions, and the daily backups.
    GtkWidget* history = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_versions = gtk_button_new_with_label("历史版本");
    name_for_screen_readers(m_versions, "历史版本");
    gtk_box_pack_start(GTK_BOX(history), m_versions, FALSE, FALSE, 0);
    m_signals.emplace_back(m_versions, "clicked", G_CALLBACK(+[](GtkButton*, NotesListWindow* self) {
                               if (const auto notes = self->chosen(); notes.size() == 1)
                                   open_versions_dialog(self->m_window.get(), self->m_setup.handlers.history, notes.front().id);
                           }),
                           this);
    GtkWidget* backups = gtk_button_new_with_label("备份");
    name_for_screen_readers(backups, "备份");
    gtk_widget_set_sensitive(backups, m_setup.handlers.history.backups != nullptr);
    gtk_box_pack_start(GTK_BOX(history), backups, FALSE, FALSE, 0);
    m_signals.emplace_back(backups, "clicked", G_CALLBACK(+[](GtkButton*, NotesListWindow* self) {
                               open_backups_dialog(self->m_window.get(), self->m_setup.handlers.history);
                           }),
                           this);
    gtk_box_pack_start(GTK_BOX(column), history, FALSE, FALSE, 0);

    // Where notes.json is, and the choice of another folder (a synced one).
    GtkWidget* folder = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_folder = gtk_label_new(nullptr);
    gtk_label_set_ellipsize(GTK_LABEL(m_folder), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(m_folder), 0);
    name_for_screen_readers(m_folder, "便签文件夹");
    gtk_box_pack_start(GTK_BOX(folder), m_folder, TRUE, TRUE, 0);
    GtkWidget* choose = gtk_button_new_with_label("便签文件夹…");
    name_for_screen_readers(choose, "便签文件夹…");
    gtk_widget_set_sensitive(choose, m_setup.handlers.notes_folder && m_setup.handlers.move_notes_folder);
    gtk_box_pack_start(GTK_BOX(folder), choose, FALSE, FALSE, 0);
    m_signals.emplace_back(choose, "clicked", G_CALLBACK(+[](GtkButton*, NotesListWindow* self) {
                               self->choose_notes_folder();
                           }),
                           this);
    gtk_box_pack_start(GTK_BOX(column), folder, FALSE, FALSE, 0);

    for (GtkWidget* filter : m_filters)
        m_signals.emplace_back(filter, "toggled", G_CALLBACK(on_filter_toggled), this);
    m_signals.emplace_back(m_search, "changed", G_CALLBACK(on_search_changed), this);
    m_signals.emplace_back(m_search, "key-press-event", G_CALLBACK(on_search_key), this);
    m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_window_key), this);
    m_signals.emplace_back(m_list, "key-press-event", G_CALLBACK(on_list_key), this);
    m_signals.emplace_back(m_list, "row-activated", G_CALLBACK(on_row_activated), this);
    m_signals.emplace_back(m_list, "style-updated", G_CALLBACK(on_style_updated), this);
    m_signals.emplace_back(gtk_tree_view_get_selection(list), "changed",
                           G_CALLBACK(+[](GtkTreeSelection*, NotesListWindow* self) {
                               if (!self->m_filling)
                                   self->update_buttons();
                           }),
                           this);
    m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
    m_signals.emplace_back(window, "map-event", G_CALLBACK(on_map), this);
    gtk_widget_show_all(column);
    update_buttons();
}

void NotesListWindow::show()
{
    if (!gtk_widget_get_visible(window())) {
        // Opened afresh: every note, no search, nothing chosen, the top of the list.
        m_offer.close();
        m_filling = true;
        gtk_entry_set_text(GTK_ENTRY(m_search), "");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_filters.front()), TRUE);
        m_filling = false;
        m_query = SearchQuery{};
        m_filter = NoteFilter::all;
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)));
        read_notes(Scroll::to_top);
        gtk_widget_grab_focus(m_search);
    }
    present();
}

void NotesListWindow::present()
{
    GtkWidget* widget = window();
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
    m_reread.when_idle([this] { read_notes(Scroll::keep); });
}

void NotesListWindow::read_notes(Scroll scroll)
{
    m_reread.cancel();
    // Taken while the rows still index the notes they were made from.
    auto rows_before = rows_in_view(scroll);
    m_catalog.replace(m_setup.handlers.notes ? m_setup.handlers.notes() : std::vector<Note>{});
    show_rows(std::move(rows_before));
    const auto folder = m_setup.handlers.notes_folder ? m_setup.handlers.notes_folder().string() : std::string();
    gtk_label_set_text(GTK_LABEL(m_folder), folder.c_str());
    gtk_widget_set_tooltip_text(m_folder, folder.c_str());
}

void NotesListWindow::choose_notes_folder()
{
    // Native where the desktop offers its own chooser (a portal), GTK's otherwise; one at a time.
    if (!m_chooser) {
        m_chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            "选择便签文件夹", m_window.get(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择", "取消"));
        GtkFileChooser* files = GTK_FILE_CHOOSER(m_chooser.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_chooser.get()), TRUE);
        gtk_file_chooser_set_local_only(files, TRUE);
        gtk_file_chooser_set_create_folders(files, TRUE);
        if (const auto now = m_setup.handlers.notes_folder(); !now.empty())
            (void)gtk_file_chooser_set_current_folder(files, now.c_str());
        m_chooser_response = SignalConnection(m_chooser.get(), "response", G_CALLBACK(on_folder_chosen), this);
    }
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_chooser.get()));
}

void NotesListWindow::on_folder_chosen(GtkNativeDialog* chooser, gint response, NotesListWindow* self)
{
    const GCharPtr chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))
                                                          : nullptr);
    // Asked afresh next time, from where the notes are then.
    self->m_chooser_response = SignalConnection();
    self->m_chooser = GObjectPtr<GtkFileChooserNative>();
    if (!chosen)
        return;
    if (auto moved = self->m_setup.handlers.move_notes_folder(chosen.get()); !moved)
        self->m_offer.say(moved.error());
    self->read_notes(Scroll::keep);
}

void NotesListWindow::select_rows(Scroll scroll)
{
    show_rows(rows_in_view(scroll));
}

NotesListWindow::RowsInView NotesListWindow::rows_in_view(Scroll scroll) const
{
    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    RowsInView rows{.scroll = scroll};
    for (const ChosenNote& note : chosen())
        rows.chosen_ids.insert(note.id);
    const auto id_at = [this](GtkTreePath* path) -> std::optional<std::string> {
        const auto index = path ? note_at(path) : std::nullopt;
        return index ? std::optional(m_catalog.notes()[*index].id) : std::nullopt;
    };
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(list, &cursor, nullptr);
    rows.cursor_id = id_at(cursor);
    gtk_tree_path_free(cursor);
    // The row at the top, and how far it is scrolled past: rows are all as tall.
    if (GtkTreePath* top = nullptr; scroll == Scroll::keep && gtk_tree_view_get_visible_range(list, &top, nullptr)) {
        rows.top_id = id_at(top);
        GdkRectangle area;
        gtk_tree_view_get_background_area(list, top, nullptr, &area);
        rows.past_top = -area.y;
        rows.row_height = area.height;
        gtk_tree_path_free(top);
    }
    return rows;
}

void NotesListWindow::show_rows(RowsInView before)
{
    GtkTreeView* list = GTK_TREE_VIEW(m_list);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
    const auto& [scroll, chosen_ids, cursor_id, top_id, past_top, row_height] = before;

    m_rows = m_catalog.select(m_filter, m_query);
    auto rows = GObjectPtr<GtkTreeModel>::adopt(note_rows_new(m_rows));

    m_filling = true;
    // A new model in one go: the view lays out nothing but the rows in sight.
    gtk_tree_view_set_model(list, rows.get());
    std::unordered_map<std::string_view, int> position;
    if (!chosen_ids.empty() || cursor_id || top_id)
        for (std::size_t at = 0; at < m_rows.size(); ++at)
            position.emplace(m_catalog.notes()[m_rows[at]].id, static_cast<int>(at));
    const auto path_of = [&](const std::optional<std::string>& id) -> GtkTreePath* {
        const auto found = id ? position.find(*id) : position.end();
        return found == position.end() ? nullptr : gtk_tree_path_new_from_indices(found->second, -1);
    };
    // The keyboard's row stays where it was; away from the list, setting it would scroll to it.
    if (GtkTreePath* path = gtk_widget_has_focus(m_list) ? path_of(cursor_id) : nullptr) {
        gtk_tree_view_set_cursor(list, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    gtk_tree_selection_unselect_all(selection);
    for (const std::string& id : chosen_ids)
        if (GtkTreePath* path = path_of(id)) {
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        }
    // A search or a filter starts at the top; a reading keeps the row that was at the top there.
    m_scroll_to.reset();
    m_expected_height = static_cast<double>(m_rows.size()) * row_height;
    if (scroll == Scroll::to_top)
        m_scroll_to = 0;
    else if (const auto found = top_id ? position.find(*top_id) : position.end(); found != position.end())
        m_scroll_to = found->second * row_height + past_top;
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
    if (*m_scroll_to > 0 && std::abs(upper - m_expected_height) >= 1)
        return;
    gtk_adjustment_set_value(vertical, std::min(*m_scroll_to, upper - gtk_adjustment_get_page_size(vertical)));
    m_scroll_to.reset();
}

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
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return notes;
}

void NotesListWindow::update_buttons()
{
    const auto notes = chosen();
    for (std::size_t at = 0; at < button_choices.size(); ++at)
        gtk_widget_set_sensitive(m_buttons[at], applies(button_choices[at].button, notes));
    gtk_widget_set_sensitive(m_versions, notes.size() == 1 && m_setup.handlers.history.versions);
}

void NotesListWindow::press(ListButton button)
{
    auto notes = chosen();
    if (!applies(button, notes))
        return;
    if (button == ListButton::remove_forever) {
        ask_before_removing_forever(std::move(notes));
        return;
    }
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
    if (m_confirm)
        gtk_widget_destroy(m_confirm);
    const std::string question = notes.size() == 1 ? std::string("永久删除这条便签？")
                                                   : "永久删除这 " + std::to_string(notes.size()) + " 条便签？";
    m_confirm = new_question(m_window.get(), question, "永久删除后无法恢复。", "永久删除");
    m_confirm_ids.clear();
    for (const ChosenNote& note : notes)
        m_confirm_ids.push_back(note.id);
    g_signal_connect(m_confirm, "response", G_CALLBACK(on_confirm_response), this);
    gtk_widget_show(m_confirm);
}

void NotesListWindow::on_confirm_response(GtkDialog* dialog, gint response, NotesListWindow* self)
{
    const auto ids = std::exchange(self->m_confirm_ids, {});
    self->m_confirm = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response == GTK_RESPONSE_ACCEPT)
        (void)self->carry_out({{NoteListAction::remove_forever, ids}});
}

void NotesListWindow::on_search_changed(GtkEditable* editable, NotesListWindow* self)
{
    if (self->m_filling)
        return;
    self->m_query = SearchQuery(gtk_entry_get_text(GTK_ENTRY(editable)));
    self->select_rows(Scroll::to_top);
}

void NotesListWindow::on_filter_toggled(GtkToggleButton* button, NotesListWindow* self)
{
    if (self->m_filling || !gtk_toggle_button_get_active(button))
        return;
    const auto at = std::ranges::find(self->m_filters, GTK_WIDGET(button)) - self->m_filters.begin();
    self->m_filter = filter_choices[static_cast<std::size_t>(at)].filter;
    self->select_rows(Scroll::to_top);
}

gboolean NotesListWindow::on_search_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self)
{
    if ((event->keyval != GDK_KEY_Down && event->keyval != GDK_KEY_KP_Down) || self->m_rows.empty())
        return FALSE;
    // Into the list, on its first row.
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_widget_grab_focus(self->m_list);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(self->m_list), first, nullptr, FALSE);
    gtk_tree_path_free(first);
    return TRUE;
}

gboolean NotesListWindow::on_window_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self)
{
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
        gtk_widget_hide(self->window());
        return TRUE;
    }
    return (event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z) && modifiers == GDK_CONTROL_MASK && self->m_offer.take();
}

gboolean NotesListWindow::on_list_key(GtkWidget*, GdkEventKey* event, NotesListWindow* self)
{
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
    const Note& note = self->m_catalog.notes()[*index];
    (void)self->carry_out({activation_call({note.id, note_state(note)})});
}

void NotesListWindow::on_button_clicked(GtkButton* button, NotesListWindow* self)
{
    const auto at = std::ranges::find(self->m_buttons, GTK_WIDGET(button)) - self->m_buttons.begin();
    self->press(button_choices[static_cast<std::size_t>(at)].button);
}

gboolean NotesListWindow::on_delete(GtkWidget* widget, GdkEvent*, NotesListWindow*)
{
    // Closed, it only hides; it opens afresh.
    gtk_widget_hide(widget);
    return TRUE;
}

gboolean NotesListWindow::on_map(GtkWidget* widget, GdkEvent*, NotesListWindow* self)
{
    if (self->m_activate_when_mapped)
        self->m_setup.request_activation(widget, *std::exchange(self->m_activate_when_mapped, std::nullopt));
    return FALSE;
}

void NotesListWindow::on_style_updated(GtkWidget*, NotesListWindow* self)
{
    self->m_cells->measure();
}

}
