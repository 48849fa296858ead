/*
 * Reads or changes where notes.json lies inside with_loaded_store, and lets the windows follow
 * only after that call has returned.
 */
#include "windows/notes_folder_actions.h"

#include "core/app_state.h"
#include "core/sync/notes_folder.h"
#include "windows/arrivals.h"
#include "windows/note_windows.h"

namespace pellora {

std::filesystem::path current_notes_folder(App app)
{
    auto folder = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::filesystem::path> {
        return store.file.path.parent_path();
    });
    return folder.value_or(std::filesystem::path());
}

Status move_notes_folder(App app, const std::filesystem::path& folder)
{
    const auto refused = [](const std::string& reason) { return fail("没有移动便签：" + reason); };
    auto data_dir = app.shell.app_data_dir();
    if (!data_dir)
        return refused(data_dir.error());
    auto arrived = with_loaded_store(app.state, [&](StickyStore& store) { return move_notes(store, *data_dir, folder); });
    if (!arrived)
        return refused(arrived.error());
    // Notes from elsewhere arrive in the new folder now.
    (void)watch_arrivals(app);
    // Each change points into `arrived`, which must therefore live until this returns. A window's
    // failure comes back without the "没有移动便签：" prefix, because the move is already done by then.
    return follow_note_changes(app, changes_to(*arrived), ChangedBy::the_person);
}

}
