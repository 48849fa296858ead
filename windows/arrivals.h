#pragma once

#include "windows/app.h"
#include "core/result.h"

namespace pellora {

// Said once a run when notes.json arrives from elsewhere and cannot be read.
inline constexpr const char* unreadable_arrival_notice = "便签文件无法读取，已另存一份；内存中的便签照常保存。";

// Takes in what other computers left in the notes' folder: notes.json replaced under us, and the
// conflict copies of sync tools (each merged, then moved into the backups' folder, never deleted;
// a copy of a file written here is left for the computer the sync tool delivers it to).
// Writes the file back when the merge differs from what arrived, then the windows follow: a note
// that opened shows, one that closed or went hides, the others' pages get the note as it now is.
// `told` says whether the person has been told this run that an arrival could not be read.
void follow_arrivals(App app, bool& told);

// From now on arrivals are followed whenever the notes' folder changes, or a write of ours found one.
// Gives whether the folder is watched; says on standard error why not (arrivals are then still
// merged before each write).
bool watch_arrivals(App app);

}
