#include "windows/arrivals.h"

#include "core/app_state.h"
#include "core/arrivals.h"
#include "core/file_io.h"
#include "windows/layering.h"
#include "windows/note_windows.h"

#include <iostream>
#include <memory>
#include <unordered_map>
#include <utility>

namespace pellora {

namespace {

struct Taken {
    std::vector<ArrivedNote> arrived;
    std::vector<Note> notes;
    bool unreadable = false;
};

// Moves the file into the folder under its own name, or that name numbered when it is taken.
Status move_into(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    if (auto made = create_private_directories(folder); !made)
        return made;
    auto target = folder / file.filename();
    for (int number = 1; std::filesystem::exists(target); ++number)
        target = folder / (file.filename().string() + "." + std::to_string(number));
    std::error_code error;
    std::filesystem::rename(file, target, error);
    if (error)
        return fail("cannot move " + file.string() + " to " + target.string() + ": " + error.message());
    return {};
}

void take_conflict_copy(StickyStore& store, const std::filesystem::path& copy, const std::filesystem::path& backups)
{
    auto bytes = read_file(copy, {.follow_link = false});
    if (!bytes) {
        std::cerr << "pellora: " << bytes.error() << '\n';
        return;
    }
    // The sync tool made it of our own write, which the other computer lost: everything here grew
    // from it. It is left for the sync tool to deliver there, where it is taken in and moved away;
    // moving it here first would fail that delivery and hold the whole folder back for a while.
    if (written_here(store, *bytes))
        return;
    // Changed apart from the file in its place, when that is ours.
    const std::string_view unseen = written_here(store, store.known_bytes) ? store.known_bytes : "";
    auto theirs = decode_store_file(*bytes);
    if (theirs)
        merge_arrived(store, *theirs, unseen);
    else
        std::cerr << "pellora: " << copy.filename().string() << " could not be decoded (" << theirs.error()
                  << "); it is kept in " << backups.string() << '\n';
    if (auto moved = move_into(copy, backups); !moved)
        std::cerr << "pellora: " << moved.error() << '\n';
}

}

void follow_arrivals(App app, bool& told)
{
    const auto backups = app.journal.backups().directory();
    auto taken = with_loaded_store(app.state, [&](StickyStore& store) -> Result<Taken> {
        Taken taken;
        auto arrival = take_arrival(store);
        if (!arrival)
            return fail(arrival.error());
        taken.unreadable = *arrival == Arrival::undecodable;
        for (const auto& copy : conflict_copies(store.path.parent_path()))
            take_conflict_copy(store, copy, backups);
        // The notes in memory hold what arrived either way: a write that fails is tried again by the next.
        if (!store.arrived.empty())
            if (auto written = write_if_changed(store); !written)
                std::cerr << "pellora: notes merged from another computer not written: " << written.error() << '\n';
        taken.arrived = std::exchange(store.arrived, {});
        if (!taken.arrived.empty())
            taken.notes = store.notes;
        return taken;
    });
    if (!taken) {
        std::cerr << "pellora: notes from another computer not taken in: " << taken.error() << '\n';
        return;
    }
    if (taken->unreadable && !std::exchange(told, true))
        (void)app.shell.show_notification({"Pellora", unreadable_arrival_notice});

    std::unordered_map<std::string_view, const Note*> now;
    for (const Note& note : taken->notes)
        now.emplace(note.id, &note);
    std::vector<std::string> to_open;
    for (const auto& [event, was_open] : taken->arrived) {
        if (event.kind == MergeKind::kept)
            continue;
        const auto found = now.find(event.note_id);
        const Note* note = found == now.end() ? nullptr : found->second;
        auto window = app.shell.find_window(window_label(event.note_id));
        if (note && is_open(*note)) {
            if (!was_open || !window) {
                to_open.push_back(note->id);
                continue;
            }
            emit_note_updated(app, *note);
            (void)restore_note_window_level(app.shell, window, note->pinned);
        } else if (window) {
            (void)window->hide();
        }
    }
    open_note_windows_unasked(app, std::move(to_open));
}

bool watch_arrivals(App app)
{
    auto folder = with_loaded_store(app.state, [](StickyStore& store) -> Result<std::filesystem::path> {
        return store.path.parent_path();
    });
    auto watched = folder ? app.shell.watch_folder(*folder, [app, told = std::make_shared<bool>(false)] {
        follow_arrivals(app, *told);
    })
                          : Status(fail(folder.error()));
    if (!watched)
        std::cerr << "pellora: notes from other computers are taken in only when this one writes: " << watched.error()
                  << '\n';
    return watched.has_value();
}

}
