#pragma once

#include "windows/app.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>

namespace pellora {

// Said once a run when notes.json arrives from elsewhere and cannot be read.
inline constexpr const char* unreadable_arrival_notice = "便签文件无法读取，已另存一份；内存中的便签照常保存。";
// Said once a run when what arrives at notes.json is no file of the user's own (a link, say).
inline constexpr const char* refused_arrival_notice =
    "便签文件夹中的 notes.json 被换成了链接或他人的文件，未读取；内存中的便签已照常写回。";
// Said when notes another computer deleted leave the desktop: {} is their number.
inline constexpr const char* removed_by_arrival_notice = "另一台电脑删除了 {} 条便签，可在“最近删除”中恢复。";
// When one arrival takes more notes than this off the desktop, the notes as they were are kept first
// among the backups, and the person is told.
inline constexpr std::size_t removals_kept_first = 3;

// What following arrivals keeps from one pass to the next.
struct ArrivalsFollowed {
    // Whether the person has been told this run that an arrival could not be read, or was refused.
    bool told_unreadable = false;
    bool told_refused = false;
    // Conflict copies that are left where they are (no file of the user's own), said once.
    std::set<std::filesystem::path> copies_left;
    // The folder is being read on another thread; it changed again meanwhile, so is read once more.
    bool reading = false;
    bool read_again = false;
};

// Takes in what other computers left in the notes' folder: notes.json replaced under us, and the
// conflict copies of sync tools. The merge is written first (back when it differs from what arrived),
// and only then are the copies moved into the backups' folder, never deleted, so that a kill at any
// instant leaves each note in notes.json or in its copy; a copy of a file written here is left for
// the computer the sync tool delivers it to. Then the windows follow: a note that opened shows, one
// that closed or went hides, the others' pages get the note as it now is. The folder is read and what
// arrived decoded on another thread (app.shell.run_in_background), so that a large arrival holds up no
// window; what was read is taken in on the main thread, or read again when the store wrote meanwhile.
void follow_arrivals(App app, const std::shared_ptr<ArrivalsFollowed>& followed);

// From now on arrivals are followed whenever the notes' folder changes, or a write of ours found one.
// Gives whether the folder is watched; says on standard error why not (arrivals are then still
// merged before each write).
bool watch_arrivals(App app);

}
