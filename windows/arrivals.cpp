#include "windows/arrivals.h"

#include "core/app_state.h"
#include "core/sync/arrivals.h"
#include "core/file_io.h"
#include "windows/note_windows.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <utility>

namespace pellora {

namespace {

// Moves the file into the folder under its own name, or that name numbered when it is taken; across
// file systems, copied and then removed.
Status move_into(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    if (auto made = create_private_directories(folder); !made)
        return made;
    auto target = folder / file.filename();
    for (int number = 1; std::filesystem::exists(target); ++number)
        target = folder / (file.filename().string() + "." + std::to_string(number));
    std::error_code error;
    std::filesystem::rename(file, target, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        if (std::filesystem::copy_file(file, target, error))
            std::filesystem::remove(file, error);
    }
    if (error)
        return fail("cannot move " + file.string() + " to " + target.string() + ": " + error.message());
    return {};
}

// Conflict copies moved into the backups' folder: the newest this many are kept.
constexpr std::size_t conflict_copies_kept = 20;

void rotate_conflict_copies(const std::filesystem::path& backups)
{
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(backups, error)) {
        auto name = entry.path().filename().string();
        // A copy moved in under a taken name is numbered after ".json".
        if (const auto dot = name.rfind(".json."); dot != std::string::npos)
            name.resize(dot + 5);
        if (is_conflict_copy(name) && entry.is_regular_file(error))
            copies.emplace_back(entry.last_write_time(error), entry.path());
    }
    if (copies.size() <= conflict_copies_kept)
        return;
    std::ranges::sort(copies, std::greater{});
    for (auto old = copies.begin() + conflict_copies_kept; old != copies.end(); ++old)
        std::filesystem::remove(old->second, error);
}

// Merges one conflict copy as read; gives whether it is to be moved into the backups once the merge
// is written. A copy of a file written here stays for the other computer; one that is no file of the
// user's own stays where it is, said once.
bool take_conflict_copy(StickyStore& store, const CopyRead& copy, ArrivalsFollowed& followed, Intake& intake,
                        const Clock& clock)
{
    if (copy.refused) {
        if (followed.copies_left.insert(copy.path).second)
            std::cerr << "pellora: " << copy.path.string() << " is " << *copy.refused
                      << "; it is not read, and left where it is" << '\n';
        return false;
    }
    if (!copy.found)
        return false;
    // The sync tool made it of our own write, which the other computer lost: everything here grew
    // from it. It is left for the sync tool to deliver there, where it is taken in and moved away;
    // moving it here first would fail that delivery and hold the whole folder back for a while.
    if (copy.bytes && written_here(store, *copy.bytes))
        return false;
    // Changed apart from the file in its place, when that is ours.
    const std::string& in_place = store.file.known_bytes;
    const std::string_view unseen = written_here(store, in_place) ? in_place : "";
    if (copy.theirs)
        merge_arrived(store, *copy.theirs, unseen, intake, clock);
    else
        std::cerr << "pellora: " << copy.path.filename().string() << " could not be decoded (" << copy.theirs.error()
                  << "); it is kept in the backups" << '\n';
    return true;
}

// Notes that were not deleted before and are deleted or gone now.
std::size_t removed_between(const std::vector<Note>& before, const std::vector<Note>& after)
{
    std::unordered_map<std::string_view, const Note*> now;
    for (const Note& note : after)
        now.emplace(note.id, &note);
    return static_cast<std::size_t>(std::ranges::count_if(before, [&](const Note& note) {
        const auto found = now.find(note.id);
        return !note.deleted_at && (found == now.end() || found->second->deleted_at);
    }));
}

// A note that opened shows, one that closed or went hides, the others' pages get the note as it now is.
void follow_arrived(App app, const std::vector<ArrivedNote>& arrived, const std::vector<Note>& notes)
{
    std::unordered_map<std::string_view, const Note*> now;
    for (const Note& note : notes)
        now.emplace(note.id, &note);
    std::vector<NoteChange> changes;
    changes.reserve(arrived.size());
    for (const auto& [event, was_open, was_pinned] : arrived) {
        if (event.kind == MergeKind::kept)
            continue;
        const auto found = now.find(event.note_id);
        const Note* note = found == now.end() ? nullptr : found->second;
        changes.push_back({event.note_id, note, was_open, !note || note->pinned != was_pinned});
    }
    (void)follow_note_changes(app, changes, ChangedBy::another_computer);
}

}

Result<ArrivalsTaken> take_arrivals_in(App app, ArrivalsFollowed& followed)
{
    // Read without the store's lock, so that typing goes on meanwhile.
    auto known = with_loaded_store(app.state, [](StickyStore& store) -> Result<KnownFile> { return known_file(store); });
    if (!known)
        return fail(known.error());
    auto read = read_folder(std::move(*known), CopiesRead::all);
    const auto backups = app.journal.backups().directory();
    return with_loaded_store(app.state, [&](StickyStore& store, Intake& intake) -> Result<ArrivalsTaken> {
        // The store read or wrote its file meanwhile: read again, now under the lock, as a write does.
        if (moved_on(store, read.known))
            read = read_folder(known_file(store), CopiesRead::all);
        ArrivalsTaken taken;
        const StoreFile before{store.notes, store.tombstones};
        // What this pass changes goes to its windows with it, not to the store's observer.
        Intake pass{.versions = intake.versions};
        auto arrival = take_read_arrival(store, read, pass, app.clock);
        if (!arrival)
            return fail(arrival.error());
        taken.arrival = *arrival;
        std::vector<std::filesystem::path> merged_copies;
        for (const CopyRead& copy : read.copies)
            if (take_conflict_copy(store, copy, followed, pass, app.clock))
                merged_copies.push_back(copy.path);
        // Many notes taken away at once may be another computer's mistake: the notes as they were are
        // kept first, where the list's backups offer them back whole.
        taken.removed = removed_between(before.notes, store.notes);
        if (taken.removed > removals_kept_first)
            if (auto kept = app.journal.back_up_before(history::CopyReason::before_sync, before); !kept)
                std::cerr << "pellora: " << kept.error() << '\n';
        // Written whenever anything was taken in, events or not: a file that arrived without our notes
        // must not stay in place holding none of them. The notes in memory hold what arrived either
        // way: a write that fails is tried again by the next, and the copies stay until one succeeds.
        if (taken.arrival != Arrival::none || !merged_copies.empty()) {
            auto written = taken.arrival == Arrival::refused ? persist(store) : write_if_changed(store);
            if (!written) {
                std::cerr << "pellora: notes merged from another computer not written: " << written.error() << '\n';
                merged_copies.clear();
            }
        }
        for (const auto& copy : merged_copies)
            if (auto moved = move_into(copy, backups); !moved)
                std::cerr << "pellora: " << moved.error() << '\n';
        if (!merged_copies.empty())
            rotate_conflict_copies(backups);
        taken.arrived = std::move(pass.changed);
        if (!taken.arrived.empty())
            taken.notes = store.notes;
        return taken;
    });
}

void follow_taken_arrivals(App app, ArrivalsFollowed& followed, const ArrivalsTaken& taken)
{
    if (taken.arrival == Arrival::undecodable && !std::exchange(followed.told_unreadable, true))
        (void)app.shell.show_notification({"Pellora", unreadable_arrival_notice});
    if (taken.arrival == Arrival::refused && !std::exchange(followed.told_refused, true))
        (void)app.shell.show_notification({"Pellora", refused_arrival_notice});
    if (taken.removed > removals_kept_first) {
        std::string text = removed_by_arrival_notice;
        text.replace(text.find("{}"), 2, std::to_string(taken.removed));
        (void)app.shell.show_notification({"Pellora", std::move(text)});
    }
    follow_arrived(app, taken.arrived, taken.notes);
}

void follow_arrivals_found_by_a_write(App app, std::vector<ArrivedNote> arrived)
{
    app.shell.run_when_idle([app, arrived = std::move(arrived)] {
        auto notes = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::vector<Note>> { return store.notes; });
        if (notes)
            follow_arrived(app, arrived, *notes);
    });
}

void follow_arrivals(App app, const std::shared_ptr<ArrivalsFollowed>& followed)
{
    if (followed->reading) {
        followed->read_again = true;
        return;
    }
    followed->reading = true;
    auto taken = std::make_shared<Result<ArrivalsTaken>>();
    app.shell.run_in_background([app, followed, taken] { *taken = take_arrivals_in(app, *followed); },
                                [app, followed, taken] {
                                    followed->reading = false;
                                    if (*taken)
                                        follow_taken_arrivals(app, *followed, **taken);
                                    else
                                        std::cerr << "pellora: notes from another computer not taken in: "
                                                  << taken->error() << '\n';
                                    if (std::exchange(followed->read_again, false))
                                        follow_arrivals(app, followed);
                                });
}

bool watch_arrivals(App app)
{
    auto folder = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::filesystem::path> {
        return store.file.folder();
    });
    auto followed = std::make_shared<ArrivalsFollowed>();
    auto watched = folder ? app.shell.watch_folder(*folder, [app, followed] { follow_arrivals(app, followed); })
                          : Status(fail(folder.error()));
    if (!watched) {
        std::cerr << "pellora: notes from other computers are taken in only when this one writes: " << watched.error()
                  << '\n';
        return false;
    }
    follow_arrivals(app, followed);
    return true;
}

}
