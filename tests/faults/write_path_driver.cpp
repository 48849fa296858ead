// Runs one write path of the program at a time for run_faults.py, which fails the path's system calls
// one by one under strace:
//
//   write_path_driver list                    the paths
//   write_path_driver PATH prepare DIR        a data directory with known notes
//   write_path_driver PATH run DIR            the one path; exit 1 when it reported a failure
//   write_path_driver PATH check DIR STATUS   a start, and what the run left, given run's exit status
//
// `check` prints one line saying what the run left, and exits 1 with "fault:" and the reason when a
// note is lost or doubled, a failure was reported as success, the start fails, or a temporary file
// outlives the start.

#include "core/app_state.h"
#include "core/sync/arrivals.h"
#include "core/file_io.h"
#include "core/sync/notes_folder.h"
#include "core/store.h"
#include "history/daily_backups.h"
#include "history/note_journal.h"
#include "history/version_store.h"
#include "shell/testing/recording_shell.h"
#include "windows/app.h"
#include "windows/arrivals.h"
#include "windows/note_history_actions.h"
#include "tests/support/clock.h"
#include "tests/support/note_builder.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace pellora;

namespace {

// A file that a sync tool renames over notes.json the moment our write first flushes its temporary
// file: the exchange then finds it and must put it back. Renamed by the raw system call renameat,
// which the runner neither counts nor fails: it is the sync tool's doing, not ours.
std::optional<std::pair<fs::path, fs::path>> deliver_at_first_fsync;

void deliver(const fs::path& from, const fs::path& to)
{
    static_cast<void>(::syscall(SYS_renameat, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()));
}

}

// Every fsync of the product code passes here first.
extern "C" int fsync(int fd)
{
    if (auto delivery = std::exchange(deliver_at_first_fsync, std::nullopt))
        deliver(delivery->first, delivery->second);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// Noon on 2026-12-17 in any time zone within twelve hours of UTC: prepare, run and check agree on
// today's and yesterday's backups whenever they run.
const testing::SetClock clock_now(1'797'508'800'000);
const std::vector<std::string> our_ids{"n1", "n2", "n3", "n4", "n5"};

std::vector<Note> notes_of(const std::vector<std::string>& ids, const std::string& prefix = "text of ")
{
    std::vector<Note> notes;
    for (const auto& id : ids)
        notes.push_back(testing::make_note(id, {.content = prefix + id}));
    return notes;
}

void write_or_die(const fs::path& path, const std::string& bytes)
{
    if (auto written = write_file_atomically(path, bytes); !written) {
        std::cerr << written.error() << '\n';
        std::exit(2);
    }
}

struct Layout {
    fs::path root;
    fs::path data() const { return root / "data"; }
    fs::path folder() const { return root / "folder"; }
    fs::path arrival() const { return root / "arrival.json"; }
    fs::path conflict_copy() const { return data() / "notes.sync-conflict-20261201-101010-ABCDEFG.json"; }
};

std::string date_text(std::chrono::year_month_day date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

fs::path daily_backup(const Layout& at, std::int64_t time_ms)
{
    return at.data() / "backups" / ("notes-" + date_text(history::local_date(time_ms)) + ".json");
}

// What a start reads, or why it fails.
Result<StickyStore> start(const Layout& at)
{
    return load_notes(at.data());
}

// Ids in a notes file, as often as it holds each; nothing for a file missing or not a notes document.
std::map<std::string, int> ids_in(const fs::path& file)
{
    std::map<std::string, int> ids;
    auto bytes = read_file_if_present(file);
    if (!bytes || !*bytes)
        return ids;
    if (auto decoded = decode_store_file(**bytes))
        for (const Note& note : decoded->notes)
            ++ids[note.id];
    return ids;
}

// Temporary files of our writes anywhere under the directory.
std::vector<fs::path> temporaries_under(const fs::path& directory)
{
    static const std::regex temporary(R"(\..+\.pellora-[A-Za-z0-9]{6})");
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
        if (std::regex_match(entry->path().filename().string(), temporary))
            found.push_back(entry->path());
    return found;
}

// What a check found: faults, and one line of what the run left.
struct Findings {
    std::vector<std::string> faults;
    std::vector<std::string> left;
    void fault(std::string what) { faults.push_back(std::move(what)); }
    void note(std::string what) { left.push_back(std::move(what)); }
};

// Each id exactly once in the file in use, or else in one of the files kept aside.
void every_note_once(Findings& findings, const fs::path& in_use, const std::vector<fs::path>& aside,
                     const std::vector<std::string>& ids)
{
    const auto used = ids_in(in_use);
    std::vector<std::string> kept_aside;
    for (const auto& id : ids) {
        const auto count = used.contains(id) ? used.at(id) : 0;
        if (count > 1)
            findings.fault(id + " is " + std::to_string(count) + " times in " + in_use.string());
        if (count > 0)
            continue;
        const bool kept = std::ranges::any_of(aside, [&](const fs::path& file) { return ids_in(file).contains(id); });
        if (!kept)
            findings.fault(id + " is lost");
        else
            kept_aside.push_back(id);
    }
    if (!kept_aside.empty()) {
        std::string line = "kept aside:";
        for (const auto& id : kept_aside)
            line += " " + id;
        findings.note(line);
    }
}

std::optional<std::string> content_of(const fs::path& file, const std::string& id)
{
    auto bytes = read_file_if_present(file);
    if (!bytes || !*bytes)
        return std::nullopt;
    auto note = find_written_note(**bytes, id);
    return note ? std::optional(note->content) : std::nullopt;
}

std::vector<fs::path> files_in(const fs::path& directory)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file(error))
            files.push_back(entry->path());
    return files;
}

// The store as the program holds it. The journal follows its writes as start-up wires it, where the
// path is more than notes.json's replace (which the history's own paths cover).
struct Program {
    shell::testing::RecordingShell shell;
    AppState state;
    history::NoteJournal journal{clock_now};

    enum class Journal { off, follows_writes };
    Program(StickyStore store, Journal follow)
    {
        journal.start(store.file.data_dir, store);
        **store_mut(state) = std::move(store);
        if (follow == Journal::follows_writes)
            state.on_change([this](const StickyStore& written, std::vector<ArrivedNote>) { journal.store_written(written); });
    }
    App app() { return {shell, state, clock_now, journal}; }
};

int report(const Status& status)
{
    if (status)
        return 0;
    std::cout << "reported: " << status.error() << '\n';
    return 1;
}

Status loaded(const Layout& at, const std::function<Status(StickyStore)>& then)
{
    auto store = start(at);
    if (!store)
        return fail(store.error());
    return then(std::move(*store));
}

// The history opened as its next use opens it, then one step on it.
int with_history(const Layout& at, const std::function<Status(history::VersionStore&)>& step)
{
    auto history = history::VersionStore::open(at.data());
    return report(history ? step(*history) : Status(fail(history.error())));
}

// The history as the next use finds it: it opens, and SQLite finds it whole.
std::optional<history::VersionStore> sound_history(const Layout& at, Findings& findings)
{
    auto history = history::VersionStore::open(at.data());
    if (!history) {
        findings.fault("the history does not open: " + history.error());
        return std::nullopt;
    }
    if (auto integrity = history->integrity_check(); !integrity || *integrity != "ok")
        findings.fault("the history is damaged: " + (integrity ? *integrity : integrity.error()));
    return std::move(*history);
}

// ---- the paths ----

struct WritePath {
    std::function<void(const Layout&)> prepare;
    std::function<int(const Layout&)> run;
    std::function<void(const Layout&, bool reported, Findings&)> check;
};

void prepare_notes(const Layout& at)
{
    fs::remove_all(at.root);
    fs::create_directories(at.data());
    fs::permissions(at.data(), fs::perms::owner_all);
    write_or_die(at.data() / "notes.json", encode_store_file(notes_of(our_ids)));
}

int change_n1(const Layout& at)
{
    return report(loaded(at, [](StickyStore store) -> Status {
        Program program(std::move(store), Program::Journal::off);
        auto changed = change_loaded_store(program.state, [](StickyStore& notes) {
            return update_note(notes, {.id = "n1", .content = "changed"}, clock_now);
        });
        return changed ? Status{} : Status(fail(changed.error()));
    }));
}

// The change of n1 is in the file, or the run said it failed.
void check_n1(const fs::path& file, bool reported, Findings& findings)
{
    const auto content = content_of(file, "n1");
    const bool changed = content == "changed";
    if (!reported && !changed)
        findings.fault("the change was reported written, but n1 holds " + content.value_or("nothing"));
    findings.note(changed ? "change written" : "change not written");
}

const std::map<std::string, WritePath> paths{
    {"replace",
     {prepare_notes, change_n1,
      [](const Layout& at, bool reported, Findings& findings) {
          const auto file = at.data() / "notes.json";
          every_note_once(findings, file, {}, our_ids);
          check_n1(file, reported, findings);
      }}},
    // Another computer's notes arrive while ours are written: they are put back and the change
    // written on them.
    {"replace-put-back",
     {[](const Layout& at) {
          prepare_notes(at);
          auto theirs = notes_of(our_ids);
          theirs.push_back(testing::make_note("a1", {.content = "arrived a1"}));
          write_or_die(at.arrival(), encode_store_file(theirs));
      },
      [](const Layout& at) {
          deliver_at_first_fsync = {at.arrival(), at.data() / "notes.json"};
          return change_n1(at);
      },
      [](const Layout& at, bool reported, Findings& findings) {
          const auto file = at.data() / "notes.json";
          auto ids = our_ids;
          ids.push_back("a1");
          // A failure before the first flush comes before the delivery too: a1 is still the sync tool's.
          every_note_once(findings, file, {at.arrival()}, ids);
          check_n1(file, reported, findings);
      }}},
    {"history-append",
     {[](const Layout& at) {
          prepare_notes(at);
          auto history = history::VersionStore::open(at.data());
          for (int index = 0; index < 3; ++index)
              if (!history || !history->append("n1", 1'700'000'000'000 + index, {"v" + std::to_string(index), "mint", false},
                                               history::Reason::editing))
                  std::exit(2);
      },
      [](const Layout& at) {
          return with_history(at, [](history::VersionStore& history) {
              auto appended = history.append("n1", clock_now.now_ms(), {"newest", "mint", false}, history::Reason::editing);
              return appended ? Status{} : Status(fail(appended.error()));
          });
      },
      [](const Layout& at, bool reported, Findings& findings) {
          auto history = sound_history(at, findings);
          if (!history)
              return;
          auto versions = history->versions_of("n1");
          const auto count = versions ? versions->size() : 0;
          if (count != 3 && count != 4)
              findings.fault("n1 has " + std::to_string(count) + " versions");
          if (!reported && count != 4)
              findings.fault("the append was reported done, but is not there");
          findings.note(count == 4 ? "version appended" : "version not appended");
          every_note_once(findings, at.data() / "notes.json", {}, our_ids);
      }}},
    // 30 versions of n1 from long ago, of which the newest 20 stay; n2's 5 recent ones all stay.
    {"history-prune",
     {[](const Layout& at) {
          prepare_notes(at);
          auto history = history::VersionStore::open(at.data());
          const auto now = clock_now.now_ms();
          for (int index = 0; index < 30; ++index)
              if (!history || !history->append("n1", now - 60 * day_ms + index, {std::string(2000, 'x'), "mint", false},
                                               history::Reason::editing))
                  std::exit(2);
          for (int index = 0; index < 5; ++index)
              if (!history->append("n2", now - index, {"recent", "mint", false}, history::Reason::editing))
                  std::exit(2);
      },
      [](const Layout& at) {
          return with_history(at, [](history::VersionStore& history) {
              auto pruned = history.prune(clock_now.now_ms());
              return pruned ? Status{} : Status(fail(pruned.error()));
          });
      },
      [](const Layout& at, bool reported, Findings& findings) {
          auto history = sound_history(at, findings);
          if (!history)
              return;
          auto old = history->versions_of("n1");
          auto recent = history->versions_of("n2");
          const auto kept = old ? old->size() : 0;
          if (kept != 20 && kept != 30)
              findings.fault("n1 keeps " + std::to_string(kept) + " versions, neither all nor the newest 20");
          if (!reported && kept != 20)
              findings.fault("the prune was reported done, but n1 keeps " + std::to_string(kept));
          if (!recent || recent->size() != 5)
              findings.fault("n2 lost versions");
          findings.note(kept == 20 ? "pruned" : "not pruned");
      }}},
    // Backups of the ten days before today, of which rotation keeps some.
    {"daily-backup",
     {[](const Layout& at) {
          prepare_notes(at);
          const auto now = clock_now.now_ms();
          fs::create_directories(at.data() / "backups");
          for (int days = 1; days <= 10; ++days)
              write_or_die(daily_backup(at, now - days * day_ms), encode_store_file(notes_of(our_ids, "old ")));
      },
      [](const Layout& at) {
          history::DailyBackups backups(at.data());
          auto made = backups.back_up(history::local_date(clock_now.now_ms()),
                                      encode_store_file(notes_of(our_ids)));
          return report(made ? Status{} : Status(fail(made.error())));
      },
      [](const Layout& at, bool reported, Findings& findings) {
          const auto today = daily_backup(at, clock_now.now_ms());
          const bool made = fs::exists(today);
          if (made)
              every_note_once(findings, today, {}, our_ids);
          if (!reported && !made)
              findings.fault("the backup was reported made, but there is none");
          if (!history::DailyBackups(at.data()).list())
              findings.fault("the backups cannot be listed");
          every_note_once(findings, at.data() / "notes.json", {}, our_ids);
          findings.note(made ? "backup made" : "no backup");
      }}},
    // The folder holds another computer's notes.json already: both are kept.
    {"move-notes-folder",
     {[](const Layout& at) {
          prepare_notes(at);
          fs::create_directories(at.folder());
          fs::permissions(at.folder(), fs::perms::owner_all);
          write_or_die(at.folder() / "notes.json", encode_store_file(notes_of({"f1", "f2"})));
      },
      [](const Layout& at) {
          return report(loaded(at, [&](StickyStore store) -> Status {
              auto moved = move_notes(store, at.data(), at.folder());
              return moved ? Status{} : Status(fail(moved.error()));
          }));
      },
      [](const Layout& at, bool reported, Findings& findings) {
          auto store = start(at);
          if (!store)
              return;
          const bool moved = store->file.path == at.folder() / "notes.json";
          if (!reported && !moved)
              findings.fault("the move was reported done, but the notes are read from " + store->file.path.string());
          auto ids = our_ids;
          ids.insert(ids.end(), {"f1", "f2"});
          every_note_once(findings, store->file.path, {at.data() / "notes.json", at.folder() / "notes.json"}, ids);
          findings.note(moved ? "moved" : "not moved");
          if (moved && fs::exists(at.data() / "notes.json"))
              findings.note("old notes.json stays");
      }}},
    // notes.json replaced by another computer's (with a1), and a sync tool's conflict copy (with c1).
    {"arrival",
     {[](const Layout& at) {
          prepare_notes(at);
          auto theirs = notes_of(our_ids);
          theirs.push_back(testing::make_note("a1", {.content = "arrived a1"}));
          write_or_die(at.arrival(), encode_store_file(theirs));
          auto conflicted = notes_of(our_ids);
          conflicted.push_back(testing::make_note("c1", {.content = "conflict c1"}));
          write_or_die(at.conflict_copy(), encode_store_file(conflicted));
      },
      [](const Layout& at) {
          auto store = start(at);
          if (!store)
              return report(fail(store.error()));
          // It arrives once the program has read notes.json, as the sync tool's rename, not failed.
          deliver(at.arrival(), at.data() / "notes.json");
          Program program(std::move(*store), Program::Journal::follows_writes);
          std::ostringstream said;
          auto* const saved = std::cerr.rdbuf(said.rdbuf());
          follow_arrivals(program.app(), std::make_shared<ArrivalsFollowed>());
          std::cerr.rdbuf(saved);
          if (said.str().find("pellora: ") == std::string::npos)
              return 0;
          std::cout << "reported: " << said.str();
          return 1;
      },
      [](const Layout& at, bool reported, Findings& findings) {
          const auto file = at.data() / "notes.json";
          const auto backups = at.data() / "backups";
          const auto moved_copy = backups / at.conflict_copy().filename();
          auto aside = files_in(backups);
          // A start that failed before the delivery leaves a1 with the sync tool.
          aside.insert(aside.end(), {at.conflict_copy(), at.arrival()});
          auto ids = our_ids;
          ids.insert(ids.end(), {"a1", "c1"});
          every_note_once(findings, file, aside, ids);
          const bool merged = ids_in(file).contains("a1") && ids_in(file).contains("c1");
          if (!reported && (!merged || !fs::exists(moved_copy)))
              findings.fault("the arrival was taken in without a word, but notes.json or the backups lack it");
          if (fs::exists(at.conflict_copy()) && fs::exists(moved_copy))
              findings.fault("the conflict copy is both in place and in the backups");
          findings.note(std::string(merged ? "merged" : "not merged") + ", conflict copy "
                        + (fs::exists(moved_copy) ? "in backups" : "in place"));
      }}},
    // Yesterday's backup holds older texts and r1, a note deleted for good since.
    {"restore-backup",
     {[](const Layout& at) {
          prepare_notes(at);
          auto backup = notes_of(our_ids, "backup text of ");
          backup.push_back(testing::make_note("r1", {.content = "backup text of r1"}));
          fs::create_directories(at.data() / "backups");
          write_or_die(daily_backup(at, clock_now.now_ms() - day_ms), encode_store_file(backup));
      },
      [](const Layout& at) {
          return report(loaded(at, [&](StickyStore store) -> Status {
              Program program(std::move(store), Program::Journal::follows_writes);
              const auto yesterday = date_text(history::local_date(clock_now.now_ms() - day_ms));
              return note_history_handlers(program.app()).restore_from_backup(yesterday, {});
          }));
      },
      [](const Layout& at, bool reported, Findings& findings) {
          const auto file = at.data() / "notes.json";
          auto ids = our_ids;
          ids.push_back("r1");
          every_note_once(findings, file, files_in(at.data() / "backups"), ids);
          const bool restored = std::ranges::all_of(ids, [&](const std::string& id) {
              return content_of(file, id) == "backup text of " + id;
          });
          if (!reported && !restored)
              findings.fault("the restore was reported done, but notes.json does not hold the backup");
          if (restored && files_in(at.data() / "backups").size() < 2)
              findings.fault("restored without keeping the notes before it");
          findings.note(restored ? "restored" : "not restored");
      }}},
};

int check(const WritePath& path, const Layout& at, int run_status)
{
    Findings findings;
    if (run_status != 0 && run_status != 1)
        findings.fault("the run ended with status " + std::to_string(run_status));
    // What the run left before a start clears anything.
    const auto temporaries_before = temporaries_under(at.root).size();
    if (auto store = start(at); !store)
        findings.fault("the next start fails: " + store.error());
    if (const auto temporaries = temporaries_under(at.root); !temporaries.empty())
        findings.fault("a temporary file outlives the start: " + temporaries.front().string());
    else if (temporaries_before > 0)
        findings.note("temporary file removed at start");
    path.check(at, run_status == 1, findings);

    std::string line = run_status == 1 ? "reported" : "not reported";
    for (const auto& left : findings.left)
        line += "; " + left;
    for (const auto& fault : findings.faults)
        line += "; fault: " + fault;
    std::cout << line << '\n';
    return findings.faults.empty() ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto usage = [] {
        std::cerr << "usage: write_path_driver PATH prepare|run|check DIR [RUN_STATUS]\npaths:";
        for (const auto& [name, path] : paths)
            std::cerr << ' ' << name;
        std::cerr << '\n';
        return 2;
    };
    if (args.size() == 1 && args[0] == "list") {
        for (const auto& [name, path] : paths)
            std::cout << name << '\n';
        return 0;
    }
    if (args.size() < 3 || !paths.contains(args[0]))
        return usage();
    const auto& path = paths.at(args[0]);
    const Layout at{fs::absolute(args[2])};
    if (args[1] == "prepare") {
        path.prepare(at);
        return 0;
    }
    if (args[1] == "run") {
        // Where the path begins, for the runner: what the loader and start-up opened before is no
        // part of it.
        static_cast<void>(::syscall(SYS_sched_yield));
        return path.run(at);
    }
    if (args[1] == "check" && args.size() == 4)
        return check(path, at, std::stoi(args[3]));
    return usage();
}
