// Decoding, encoding and persisting notes.json at 100, 1,000 and 10,000 notes, each beside its floor:
// nlohmann's plain DOM parse of the same bytes, and the same bytes through the same atomic write path
// without encoding. Beside them, the notes list's model at 1,000 and 10,000 notes: taking the store's
// notes (all new, or one changed) and a keystroke's search; and merging the notes of another computer
// into ours. Run with repetitions and compare medians:
//   build/bench/store_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include "core/file_io.h"
#include "core/note.h"
#include "core/note_list.h"
#include "core/sync/note_merge.h"
#include "core/store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <unordered_map>

namespace pellora {
namespace {

// About 200 characters of mixed Latin and Chinese text, different for every note.
std::string note_content(int index)
{
    static constexpr const char* latin[] = {"Buy milk and bread", "Call the dentist at 3 pm",
                                            "Review the quarterly report", "Water the plants"};
    static constexpr const char* chinese[] = {"明天上午十点开会，记得带上笔记本电脑", "给妈妈打电话问候一下",
                                              "周末去超市买水果和蔬菜", "阅读第三章并写下读书笔记"};
    std::string text;
    for (int part = 0; text.size() < 300; ++part) {
        text += latin[(index + part) % 4];
        text += part % 3 == 0 ? "\n" : " ";
        text += chinese[(index * 7 + part) % 4];
        text += " #" + std::to_string(index) + " ";
    }
    return text;
}

std::vector<Note> make_notes(int count)
{
    std::vector<Note> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = "0b7f6a2e4c1d4e5f9a8b" + std::to_string(100000000000 + i);
        note.content = note_content(i);
        note.color = i % 2 ? "mint" : "yellow";
        note.x = 160 + 28 * (i % 6) + 0.5;
        note.y = 140 + 28 * (i % 6);
        note.width = 320;
        note.height = 260.25;
        note.pinned = i % 5 == 0;
        note.hidden = i % 7 == 0;
        if (i % 3 == 0)
            note.reminder_at = 1700000000000 + i;
        note.created_at = 1690000000000 + i;
        note.updated_at = 1695000000000 + i;
        notes.push_back(std::move(note));
    }
    return notes;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { std::filesystem::remove_all(m_path); }

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void check(bool ok, benchmark::State& state)
{
    if (!ok)
        state.SkipWithError("operation failed");
}

void decode(benchmark::State& state)
{
    const auto text = encode_store_file(make_notes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto file = decode_store_file(text);
        check(file.has_value(), state);
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void decode_floor_dom_parse(benchmark::State& state)
{
    const auto text = encode_store_file(make_notes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void encode(benchmark::State& state)
{
    const StoreFile file{make_notes(static_cast<int>(state.range(0)))};
    for (auto _ : state) {
        auto text = encode_store_file(file);
        benchmark::DoNotOptimize(text);
    }
}

void persist_store(benchmark::State& state)
{
    TempDir temp;
    StickyStore store{.notes = make_notes(static_cast<int>(state.range(0))), .file = {.path = temp.path() / "notes.json"}};
    for (auto _ : state)
        check(persist(store).has_value(), state);
}

void persist_floor_atomic_write(benchmark::State& state)
{
    TempDir temp;
    const auto text = encode_store_file(make_notes(static_cast<int>(state.range(0))));
    const auto path = temp.path() / "notes.json";
    for (auto _ : state)
        check(write_file_atomically(path, text).has_value(), state);
}

struct CountingClock final : Clock {
    mutable std::int64_t now = 1700000000000;
    std::int64_t now_ms() const override { return ++now; }
};

void update_then_persist(benchmark::State& state)
{
    TempDir temp;
    StickyStore store{.notes = make_notes(static_cast<int>(state.range(0))), .file = {.path = temp.path() / "notes.json"}};
    const CountingClock clock;
    // The last note: the lookup scans the whole list, as for the newest note in a real store.
    NoteUpdate update{.id = store.notes.back().id, .content = "", .pinned = false};
    for (auto _ : state) {
        update.content = note_content(static_cast<int>(clock.now % 1000));
        update.pinned = !*update.pinned;
        check(update_note(store, update, clock).has_value(), state);
        check(persist(store).has_value(), state);
    }
}

// The list's first look at the store: every note folded.
void catalog_replace_all(benchmark::State& state)
{
    const auto notes = make_notes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NoteCatalog catalog;
        catalog.replace(notes);
        benchmark::DoNotOptimize(catalog);
    }
}

// Each later change of the store: one note's text changed, the others keep their folded text.
void catalog_replace_one_changed(benchmark::State& state)
{
    auto notes = make_notes(static_cast<int>(state.range(0)));
    NoteCatalog catalog;
    catalog.replace(notes);
    std::int64_t time = 1800000000000;
    for (auto _ : state) {
        state.PauseTiming();
        auto changed = notes;
        changed.back().content += "x";
        changed.back().updated_at = ++time;
        state.ResumeTiming();
        catalog.replace(std::move(changed));
    }
}

// A keystroke: a two-word query over every note, newest change first.
void catalog_select(benchmark::State& state, const char* typed)
{
    NoteCatalog catalog;
    catalog.replace(make_notes(static_cast<int>(state.range(0))));
    const SearchQuery query(typed);
    std::size_t found = 0;
    for (auto _ : state) {
        auto chosen = catalog.select(NoteFilter::all, query);
        found = chosen.size();
        benchmark::DoNotOptimize(chosen);
    }
    state.counters["found"] = static_cast<double>(found);
}

// Another computer's notes arriving: each side changed 10 notes, two of them on both sides (one
// merged by lines, one a conflict), against the notes both last saw, looked up by id.
void merge_arrival(benchmark::State& state)
{
    const auto base = make_notes(static_cast<int>(state.range(0)));
    StoreFile ours{base};
    StoreFile theirs{base};
    for (int i = 0; i < 10; ++i) {
        Note& mine = ours.notes[static_cast<std::size_t>(i * 97)];
        mine.content.insert(0, "今天先做这个\n");
        mine.updated_at += 1000;
        Note& other = theirs.notes[static_cast<std::size_t>(i < 2 ? i * 97 : i * 89 + 3)];
        other.content += i == 1 ? "" : "\n另一台电脑加的";
        other.color = "pink";
        other.updated_at += 2000;
    }
    theirs.notes[97].content = "整段重写";
    for (auto _ : state) {
        std::unordered_map<std::string_view, const Note*> by_id;
        for (const Note& note : base)
            by_id.emplace(note.id, &note);
        const auto merged = merge_stores(ours, theirs, [&](std::string_view id) -> std::optional<Note> {
            const auto found = by_id.find(id);
            return found == by_id.end() ? std::nullopt : std::optional(*found->second);
        });
        check(merged.events.size() == 10, state);
        benchmark::DoNotOptimize(merged);
    }
}

BENCHMARK(decode)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode_floor_dom_parse)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(encode)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Writes wait for the disk, so wall time is what counts.
BENCHMARK(persist_store)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(persist_floor_atomic_write)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(update_then_persist)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(catalog_replace_all)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(catalog_replace_one_changed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Latin in another case and Chinese, in every note: the most a keystroke has to order.
BENCHMARK_CAPTURE(catalog_select, every_note, "PLANTS 超市")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// A word that narrows to a few notes.
BENCHMARK_CAPTURE(catalog_select, few_notes, "超市 #42")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK(merge_arrival)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}
}

BENCHMARK_MAIN();
