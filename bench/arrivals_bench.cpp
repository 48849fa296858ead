// Notes arriving from another computer: how soon a change to 1,000 notes of about 200 characters, ten
// of them open, reaches the windows of the notes it changed. The program is started as it starts, on
// a recording shell in place of the windows; the folder watch, the file system, the merge, the write
// back and the history are the real ones, the watch calling the program's handler on a GLib main
// loop. Each round the other computer's file comes as a sync tool delivers it: written beside
// notes.json under a temporary name, given the sender's old modification time, then renamed over
// notes.json. A round is timed from just before the rename until the last window it changed is told.
// The other computer places its windows elsewhere, so every merge is written back here.

#include "app/startup.h"
#include "bench/sample_notes.h"
#include "core/app_state.h"
#include "core/sync/arrivals.h"
#include "core/note.h"
#include "history/note_journal.h"
#include "shell/gtk/desktop/folder_watch.h"
#include "shell/testing/recording_shell.h"
#include "windows/arrivals.h"
#include "windows/note_windows.h"

#include <glib.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace pellora;
using namespace pellora::bench;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 30;
// Arrivals come seconds apart; this leaves the watch time to settle the write back's own events.
constexpr std::chrono::milliseconds between_rounds{500};
constexpr std::chrono::seconds round_limit{10};

double ms_between(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the main loop until `done` holds or the limit passes; whether it holds.
template <class Done>
bool run_until(Done done, std::chrono::milliseconds limit)
{
    bool out_of_time = false;
    const guint timer = g_timeout_add(static_cast<guint>(limit.count()), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &out_of_time);
    while (!done() && !out_of_time)
        g_main_context_iteration(nullptr, TRUE);
    if (!out_of_time)
        g_source_remove(timer);
    return done();
}

void run_for(std::chrono::milliseconds span)
{
    (void)run_until([] { return false; }, span);
}

// What the program is made of; never destroyed, as the reminder thread it starts outlives main.
struct World {
    shell::testing::RecordingShell shell;
    AppState state;
    history::NoteJournal journal{system_clock()};
    App app() { return {shell, state, system_clock(), journal}; }
};

std::size_t times_told(const shell::testing::RecordingShell& shell, const std::string& id)
{
    const std::string member = "\"id\":\"" + id + "\"";
    return static_cast<std::size_t>(std::ranges::count_if(shell.events, [&](const auto& event) {
        return event.first == note_updated_event && event.second.find(member) != std::string::npos;
    }));
}

// The other computer: the same notes, its windows placed elsewhere, some of the open ones changed
// there each round.
class OtherComputer {
public:
    OtherComputer(std::vector<Note> notes, fs::path folder)
        : m_notes(std::move(notes))
        , m_folder(std::move(folder))
    {
        for (Note& note : m_notes)
            note.x += 60;
    }

    // Changes the text of the notes and delivers the file up to its rename, which it leaves to `rename`.
    template <class Rename>
    void deliver(const std::vector<std::string>& ids, int round, Rename rename)
    {
        const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
        for (Note& note : m_notes)
            if (std::ranges::find(ids, note.id) != ids.end()) {
                note.content += "\n另一台电脑上第 " + std::to_string(round) + " 次改的";
                note.updated_at = now_ms;
            }
        m_bytes = encode_store_file(m_notes);
        const auto temporary = m_folder / ".syncthing.notes.json.tmp";
        std::ofstream(temporary, std::ios::binary) << m_bytes;
        fs::last_write_time(temporary, fs::file_time_type::clock::now() - std::chrono::hours(3));
        rename(temporary, m_folder / "notes.json");
    }

    [[nodiscard]] const std::string& bytes() const { return m_bytes; }

private:
    std::vector<Note> m_notes;
    fs::path m_folder;
    std::string m_bytes;
};

struct Timed {
    double told_ms;     // from the rename to the last changed window told
    double watch_ms;    // from the rename to the handler's start
    double handler_ms;  // the handler, up to the last window told
};

// The round being waited for, as the handler sees it.
struct Waiting {
    std::vector<std::string> ids;
    std::vector<std::size_t> told_before;
    Steady::time_point renamed;
    std::optional<Timed> timed;
};

void print_row(const char* what, std::vector<double> values)
{
    std::ranges::sort(values);
    std::printf("  %-44s median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n", what, at_share(values, 0.5),
                at_share(values, 0.95), values.back());
}

// Rounds of arrivals through the watch, each changing the open notes given.
bool time_arrivals(const char* what, World& world, OtherComputer& other, const std::vector<std::string>& ids,
                   std::optional<Waiting>& waiting)
{
    std::vector<Timed> runs;
    for (int round = 0; round <= rounds; ++round) {
        waiting = Waiting{ids, {}, {}, std::nullopt};
        for (const auto& id : ids)
            waiting->told_before.push_back(times_told(world.shell, id));
        other.deliver(ids, round, [&](const fs::path& from, const fs::path& to) {
            waiting->renamed = Steady::now();
            fs::rename(from, to);
        });
        if (!run_until([&] { return waiting->timed.has_value(); }, round_limit)) {
            std::fprintf(stderr, "arrivals_bench: round %d not told within %lld s\n", round,
                         static_cast<long long>(round_limit.count()));
            return false;
        }
        if (round > 0)  // the first warms the caches and opens the history
            runs.push_back(*waiting->timed);
        waiting.reset();
        run_for(between_rounds);
    }
    std::printf("%s (%d runs)\n", what, rounds);
    const auto column = [&runs](double Timed::*member) {
        std::vector<double> values;
        for (const Timed& run : runs)
            values.push_back(run.*member);
        return values;
    };
    print_row("from the rename to the windows told:", column(&Timed::told_ms));
    print_row("  of it the watch, to the handler's start:", column(&Timed::watch_ms));
    print_row("  of it the handler:", column(&Timed::handler_ms));
    return true;
}

// Nothing arriving, the watch on: what the process wakes for and spends over a while, every thread
// counted (the reminder thread among them).
void time_idle()
{
    constexpr std::chrono::seconds span{20};
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    int wakeups = -1;  // the one that ends the span is no idle work
    bool over = false;
    g_timeout_add_seconds(static_cast<guint>(span.count()), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &over);
    while (!over) {
        g_main_context_iteration(nullptr, TRUE);
        ++wakeups;
    }
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpu_ms = [](const rusage& usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
               + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    std::printf("nothing arriving for %lld s, the watch on: %d main-loop wake-ups, %.1f ms of CPU\n",
                static_cast<long long>(span.count()), wakeups, cpu_ms(after) - cpu_ms(before));
}

// The handler's steps one by one, with no watch: the file renamed into place, then taken in as the
// handler takes it in, under the store's lock. The base of a changed note is found in the file last
// read here and in the files last written here, searched for that note alone.
bool time_parts(World& world, OtherComputer& other, const std::vector<std::string>& ids)
{
    std::vector<double> taken, decoded, bases, written, followed;
    int written_back = 0;
    for (int round = 0; round <= rounds; ++round) {
        other.deliver(ids, 1000 + round, [](const fs::path& from, const fs::path& to) { fs::rename(from, to); });
        Steady::time_point start, merged, stored;
        bool wrote = false;
        auto step = with_loaded_store(world.state, [&](StickyStore& store, Intake& intake) -> Status {
            start = Steady::now();
            auto arrival = take_arrival(store, intake);
            merged = Steady::now();
            if (!arrival || *arrival != Arrival::merged)
                return fail("no arrival taken in");
            const auto writes = store.writes;
            if (auto back = write_if_changed(store); !back)
                return back;
            stored = Steady::now();
            wrote = store.writes != writes;
            intake.changed.clear();
            return {};
        });
        // The store's observer, the history following the write, ran as the lock was let go.
        const auto released = Steady::now();
        if (!step) {
            std::fprintf(stderr, "arrivals_bench: %s\n", step.error().c_str());
            return false;
        }
        // What taking it in does first, again on their file: decoding it, and finding the changed note's base.
        const auto decode_start = Steady::now();
        auto theirs = decode_store_file(other.bytes());
        if (!theirs)
            return false;
        const auto decode_end = Steady::now();
        auto lookup = with_loaded_store(world.state, [&](StickyStore& store) -> Result<double> {
            const auto base_start = Steady::now();
            (void)arrival_base(store, *theirs, "", {})(ids.front());
            return ms_between(base_start, Steady::now());
        });
        if (!lookup)
            return false;
        run_for(between_rounds);
        if (round == 0)
            continue;
        taken.push_back(ms_between(start, merged));
        decoded.push_back(ms_between(decode_start, decode_end));
        bases.push_back(*lookup);
        written.push_back(ms_between(merged, stored));
        followed.push_back(ms_between(stored, released));
        written_back += wrote;
    }
    std::printf("its parts, one open note changed, without the watch (%d runs, %d written back)\n", rounds,
                written_back);
    print_row("read, decode and merge (take_arrival):", taken);
    print_row("  of it decoding their file:", decoded);
    print_row("  of it the changed note's base found:", bases);
    print_row("write back (write_if_changed):", written);
    print_row("the history following the write:", followed);
    return true;
}

// Resident memory now, in MiB.
double resident_mib()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// An arrival at each limit, and just past it, taken in by a program of 1,000 notes as the folder's
// handler takes it in: read, decoded, merged and written on another thread, then followed by the
// windows on the main loop, which is all of the main loop's pause; and what it leaves resident.
bool time_limits(const fs::path& folder)
{
    const auto many = [](std::size_t count) {
        auto notes = make_notes(count);
        return encode_store_file(notes);
    };
    const auto one_long = [](std::size_t bytes) {
        auto notes = make_notes(1);
        notes[0].content.assign(bytes, 'x');
        return encode_store_file(notes);
    };
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"one note of 4 MiB (the limit)", [&] { return one_long(max_note_text_bytes); }},
        {"one note past it (kept aside)", [&] { return one_long(max_note_text_bytes + 1); }},
        {"20,000 notes (the limit)", [&] { return many(max_arrival_notes); }},
        {"20,001 notes (kept aside)", [&] { return many(max_arrival_notes + 1); }},
        {"a document past 64 MiB (kept aside unread)", [] { return std::string(max_arrival_bytes + 1, ' '); }},
    };
    std::printf("an arrival at each limit into 1,000 notes: taken in on another thread, the main loop's pause,"
                " memory left resident\n");
    for (const auto& [name, make] : cases) {
        const auto here = folder / "limits";
        fs::remove_all(here);
        fs::create_directories(here);
        std::ofstream(here / "notes.json", std::ios::binary) << encode_store_file(make_notes(1000));
        auto store = load_store(here);
        if (!store)
            return false;
        World& world = *new World;
        if (auto guard = store_mut(world.state); guard)
            **guard = std::move(*store);
        const auto bytes = make();
        std::ofstream(here / ".arriving", std::ios::binary) << bytes;
        fs::rename(here / ".arriving", here / "notes.json");
        const double before = resident_mib();
        ArrivalsFollowed followed;
        const auto start = Steady::now();
        auto taken = take_arrivals_in(world.app(), followed);
        const auto taken_end = Steady::now();
        if (!taken)
            return false;
        follow_taken_arrivals(world.app(), followed, *taken);
        const auto followed_end = Steady::now();
        std::printf("  %-44s %8.1f ms  %8.1f ms  %+7.1f MiB\n", name, ms_between(start, taken_end),
                    ms_between(taken_end, followed_end), resident_mib() - before);
    }
    return true;
}

}

int main()
{
    std::string pattern = (fs::temp_directory_path() / "pellora-arrivals-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("arrivals_bench: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;

    // Ten open notes spread through the list, the rest hidden.
    auto notes = make_notes(1000);
    std::vector<std::string> open;
    for (std::size_t at = 0; at < notes.size(); ++at) {
        notes[at].hidden = at % 100 != 0;
        if (!notes[at].hidden) {
            notes[at].completed = false;
            open.push_back(notes[at].id);
        }
    }
    std::ofstream(folder / "notes.json", std::ios::binary) << encode_store_file(notes);

    World& world = *new World;
    world.shell.data_dir = folder;
    if (auto started = start_up(world.app()); !started) {
        std::fprintf(stderr, "arrivals_bench: %s\n", started.error().c_str());
        return 1;
    }
    std::optional<Waiting> waiting;
    auto watch = shell::gtk::FolderWatch::start(world.shell.watched_folder, [&world, &waiting] {
        const auto started = Steady::now();
        world.shell.folder_handler();
        if (!waiting || waiting->timed)
            return;
        for (std::size_t at = 0; at < waiting->ids.size(); ++at)
            if (times_told(world.shell, waiting->ids[at]) <= waiting->told_before[at])
                return;
        const auto told = Steady::now();
        waiting->timed = Timed{ms_between(waiting->renamed, told), ms_between(waiting->renamed, started),
                               ms_between(started, told)};
    });
    if (!watch) {
        std::fprintf(stderr, "arrivals_bench: %s\n", watch.error().c_str());
        return 1;
    }

    OtherComputer other(notes, folder);
    const bool ok = time_arrivals("one open note changed on the other computer", world, other, {open[3]}, waiting)
                    && time_arrivals("ten open notes changed on the other computer", world, other, open, waiting);
    if (ok)
        time_idle();
    watch->reset();
    const bool parts = ok && time_parts(world, other, {open[3]}) && time_limits(folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return parts ? 0 : 1;
}
