// The history of notes: appending a version to a note with none and with 1,000 already stored (the
// ratio must stay about 1, so typing costs the same however long a note's history), a save that makes
// no version, listing a note's versions, and a simulated year of typical use with the daily pruning, giving the space it takes.
// The journal that follows the store: what a save of one note among 100 or 10,000 costs it, and what
// it adds to start-up (a copy of the notes) with no history and with a full one, which it never reads.
// Pruning after thirty notes of 2 MB arrived, and how long an append waits on a history another
// program holds.
// Run with repetitions and compare medians:
//   build/bench/history_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "core/clock.h"
#include "core/store.h"
#include "history/note_journal.h"
#include "history/version_policy.h"
#include "history/version_store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace pellora::history {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "pellora-history-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// About 600 bytes of mixed Latin and Chinese text, a little different each time.
NoteState typical_state(std::int64_t seed)
{
    std::string text;
    for (int line = 0; text.size() < 600; ++line)
        text += "Review the quarterly report 明天上午十点开会，记得带上笔记本电脑 #" + std::to_string(seed + line) + "\n";
    return {.content = std::move(text), .color = "yellow", .completed = false};
}

// The store, or the benchmark skipped with the reason.
std::optional<VersionStore> open_or_skip(benchmark::State& state, const fs::path& directory)
{
    auto store = VersionStore::open(directory);
    if (!store) {
        state.SkipWithError(store.error().c_str());
        return std::nullopt;
    }
    return std::move(*store);
}

// `count` versions of one note, `spacing_ms` apart, as typing makes them.
void add_versions(VersionStore& store, const std::string& id, std::int64_t count, std::int64_t spacing_ms)
{
    for (std::int64_t i = 0; i < count; ++i)
        (void)store.append(id, i * spacing_ms, typical_state(i), Reason::editing);
}

void BM_AppendVersion(benchmark::State& state)
{
    ScratchDirectory directory;
    auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    auto& store = *opened;
    const auto stored = state.range(0);
    // Other notes' versions too, as a real history has them.
    for (std::int64_t i = 0; i < stored; ++i) {
        (void)store.append("note-typed", i * 1000, typical_state(i), Reason::editing);
        (void)store.append("note-" + std::to_string(i % 50), i * 1000 + 1, typical_state(i), Reason::rest);
    }
    std::int64_t time = stored * 1000;
    for (auto _ : state) {
        ++time;
        auto appended = store.append("note-typed", time, typical_state(time), Reason::editing);
        if (!appended)
            state.SkipWithError(appended.error().c_str());
    }
}
BENCHMARK(BM_AppendVersion)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What each save of a typed note costs the history when no version is due: the note's newest version
// looked up and the rule applied. With 1 and with 1,000 versions of the note stored.
void BM_SaveWithoutVersion(benchmark::State& state)
{
    ScratchDirectory directory;
    auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    auto& store = *opened;
    add_versions(store, "note-typed", state.range(0), 1);
    const VersionPolicy policy(std::chrono::minutes(10));
    const auto typed = typical_state(-1);
    for (auto _ : state) {
        auto newest = store.at("note-typed", state.range(0));
        if (!newest || !*newest) {
            state.SkipWithError("no newest version");
            return;
        }
        const LastVersion last{.time_ms = (*newest)->time_ms, .state = std::move((*newest)->state)};
        benchmark::DoNotOptimize(policy.makes_version(last, Reason::editing, typed, state.range(0) + 1));
    }
}
BENCHMARK(BM_SaveWithoutVersion)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ListVersions(benchmark::State& state)
{
    ScratchDirectory directory;
    auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    auto& store = *opened;
    add_versions(store, "note-listed", state.range(0), 1000);
    for (auto _ : state) {
        auto listed = store.versions_of("note-listed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListVersions)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 50 notes for a year: each day ten of them are edited, each making two versions while it changes
// and one as it comes to rest; the history is pruned once a day. Reports the space on disk at the
// year's end and the versions kept; the time is the whole year's appends and prunings.
void BM_YearOfTypicalUse(benchmark::State& state)
{
    for (auto _ : state) {
        ScratchDirectory directory;
        auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    auto& store = *opened;
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> note_of_the_day(0, 49);
        std::int64_t versions = 0;
        for (int day = 0; day < 365; ++day) {
            const std::int64_t morning = day * day_ms + 9 * 60 * 60 * 1000;
            for (int edited = 0; edited < 10; ++edited) {
                const auto note = "note-" + std::to_string(note_of_the_day(random));
                for (int change = 0; change < 3; ++change) {
                    const std::int64_t time = morning + edited * 3'600'000 + change * 600'000;
                    (void)store.append(note, time, typical_state(time), change == 2 ? Reason::rest : Reason::editing);
                    ++versions;
                }
            }
            auto pruned = store.prune(morning + day_ms / 2);
            if (!pruned)
                state.SkipWithError(pruned.error().c_str());
        }
        std::int64_t kept = 0;
        for (int note = 0; note < 50; ++note)
            kept += static_cast<std::int64_t>(store.versions_of("note-" + std::to_string(note)).value_or(std::vector<VersionSummary>{}).size());
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(directory.path()))
            bytes += entry.file_size();
        state.counters["versions_made"] = static_cast<double>(versions);
        state.counters["versions_kept"] = static_cast<double>(kept);
        state.counters["disk_KiB"] = static_cast<double>(bytes) / 1024.0;
    }
}
BENCHMARK(BM_YearOfTypicalUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// One day's pruning of a history at its year-end size.
void BM_PruneFullHistory(benchmark::State& state)
{
    ScratchDirectory directory;
    auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    auto& store = *opened;
    // 50 notes of 60 versions each, the oldest 40 of each beyond thirty days: about what a year of the
    // use above holds between prunings.
    for (int i = 0; i < 60; ++i)
        for (int note = 0; note < 50; ++note)
            (void)store.append("note-" + std::to_string(note), i * day_ms + note, typical_state(i), Reason::editing);
    std::int64_t now = 60 * day_ms;
    for (auto _ : state) {
        auto pruned = store.prune(now += 1000);
        benchmark::DoNotOptimize(pruned);
    }
}
BENCHMARK(BM_PruneFullHistory)->Unit(benchmark::kMillisecond);

// The issue of large notes from elsewhere at full size: ten local notes of twenty versions, then
// thirty notes of 2 MB that changed twice; one pruning. Reports what each side keeps and the space.
void BM_PruneLargeArrivals(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDirectory directory;
        auto opened = open_or_skip(state, directory.path());
        if (!opened)
            return;
        auto& store = *opened;
        for (int i = 0; i < 20; ++i)
            for (int note = 0; note < 10; ++note)
                (void)store.append("local-" + std::to_string(note), i * 1000 + note, typical_state(i), Reason::editing);
        const NoteState large{.content = std::string(2 * 1024 * 1024, 'L'), .color = "yellow", .completed = false};
        for (int change = 0; change < 2; ++change)
            for (int note = 0; note < 30; ++note)
                (void)store.append("large-" + std::to_string(note), 100'000 + change * 100 + note, large, Reason::editing);
        state.ResumeTiming();
        auto pruned = store.prune(200'000);
        state.PauseTiming();
        if (!pruned)
            state.SkipWithError(pruned.error().c_str());
        const auto versions_of = [&](const std::string& prefix, int count) {
            std::int64_t kept = 0;
            for (int note = 0; note < count; ++note)
                kept += static_cast<std::int64_t>(
                    store.versions_of(prefix + std::to_string(note)).value_or(std::vector<VersionSummary>{}).size());
            return static_cast<double>(kept);
        };
        state.counters["local_versions_kept"] = versions_of("local-", 10);
        state.counters["large_versions_kept"] = versions_of("large-", 30);
        state.counters["used_MiB"] = static_cast<double>(store.used_bytes().value_or(0)) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PruneLargeArrivals)->Iterations(1)->Unit(benchmark::kMillisecond);

// How long an append holds its caller, the main loop, while another program holds the history
// for writing: it fails as busy after the short wait.
void BM_AppendWhileHeld(benchmark::State& state)
{
    ScratchDirectory directory;
    auto opened = open_or_skip(state, directory.path());
    if (!opened)
        return;
    sqlite3* other = nullptr;
    if (sqlite3_open(opened->path().c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM versions WHERE id < 0", nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot hold the history");
        sqlite3_close(other);
        return;
    }
    for (auto _ : state) {
        auto appended = opened->append("note-typed", 1, typical_state(1), Reason::editing);
        if (appended || !is_busy(appended.error()))
            state.SkipWithError("the append was not refused as busy");
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_AppendWhileHeld)->Iterations(5)->Unit(benchmark::kMillisecond);

class StepClock final : public Clock {
public:
    std::int64_t now_ms() const override { return now; }
    std::int64_t now = 1'760'000'000'000;
};

StickyStore store_of(const fs::path& directory, int count)
{
    StickyStore store{.notes = {}, .file = {.path = directory / "notes.json"}};
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = "note-" + std::to_string(i);
        note.content = typical_state(i).content;
        note.color = "yellow";
        store.notes.push_back(std::move(note));
    }
    return store;
}

// A save of one note among many, within the editing interval: the journal compares the notes with
// the ones last written and keeps the changed one. The day's backup and the note's first version are
// made before the loop.
void BM_JournalFollowsASave(benchmark::State& state)
{
    ScratchDirectory directory;
    StepClock clock;
    auto store = store_of(directory.path(), static_cast<int>(state.range(0)));
    NoteJournal journal(clock);
    journal.start(directory.path(), store);
    Note& typed = store.notes[store.notes.size() / 2];
    typed.content += "x";
    journal.store_written(store);
    for (auto _ : state) {
        clock.now += 1000;
        typed.content += "x";
        journal.store_written(store);
    }
}
BENCHMARK(BM_JournalFollowsASave)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// What start-up pays for the journal with 10,000 notes: the copy of them, whether the history holds
// nothing (0) or 10,000 versions (1), which start-up never opens.
void BM_JournalStart(benchmark::State& state)
{
    ScratchDirectory directory;
    const auto store = store_of(directory.path(), 10'000);
    if (state.range(0) == 1) {
        auto history = open_or_skip(state, directory.path());
        if (!history)
            return;
        for (std::int64_t i = 0; i < 10'000; ++i)
            (void)history->append("note-" + std::to_string(i), 1'760'000'000'000 + i, typical_state(i), Reason::rest);
    }
    StepClock clock;
    for (auto _ : state) {
        NoteJournal journal(clock);
        journal.start(directory.path(), store);
        benchmark::DoNotOptimize(journal);
    }
}
BENCHMARK(BM_JournalStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}
}

BENCHMARK_MAIN();
