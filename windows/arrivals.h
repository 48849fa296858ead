#pragma once

#include "windows/app.h"
#include "core/sync/arrivals.h"
#include "core/result.h"
#include "core/store.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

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
    // A pass is under way on another thread; the folder changed again meanwhile, so it runs once more.
    bool reading = false;
    bool read_again = false;
};

// What one pass took in, for the windows to follow.
struct ArrivalsTaken {
    Arrival arrival = Arrival::none;
    // What other computers' notes changed here, and the notes as they now are when any did.
    std::vector<ArrivedNote> arrived;
    std::vector<Note> notes;
    // Notes that were on the desktop or in the list, and that the arrival deleted.
    std::size_t removed = 0;
};

// Any thread: takes in what other computers left in the notes' folder: notes.json replaced under us,
// and the conflict copies of sync tools. The folder is read and decoded without the store's lock (read
// again under it when the store wrote meanwhile). The merge is written first (back when it differs
// from what arrived), and only then are the copies moved into the backups' folder, never deleted, so
// that a kill at any instant leaves each note in notes.json or in its copy; a copy of a file written
// here is left for the computer the sync tool delivers it to.
[[nodiscard]] Result<ArrivalsTaken> take_arrivals_in(App app, ArrivalsFollowed& followed);

// On the main thread, the windows follow what was taken in: a note that opened shows, one that closed
// or went hides, the others' pages get the note as it now is; and the person is told what they must
// know.
void follow_taken_arrivals(App app, ArrivalsFollowed& followed, const ArrivalsTaken& taken);

// Any thread, under the store's lock too (it only schedules): the windows follow, once the main loop
// is idle, the notes that a write of the store took in as it found them arrived.
void follow_arrivals_found_by_a_write(App app, std::vector<ArrivedNote> arrived);

// Both, the first on another thread (app.shell.run_in_background), so that a large arrival holds up no
// window; a pass asked for while one is under way runs after it.
void follow_arrivals(App app, const std::shared_ptr<ArrivalsFollowed>& followed);

// From now on arrivals are followed whenever the notes' folder changes, and at once what is there
// (conflict copies left while the program was not running, or in a folder the notes just moved to).
// Gives whether the folder is watched; says on standard error why not (arrivals are then still
// merged before each write).
bool watch_arrivals(App app);

}
