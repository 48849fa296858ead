/*
 * Kills a writing process at random instants, a hundred times over, and checks what it leaves on
 * disk. Each round forks a child that appends and prunes versions, kills and reaps it, then opens
 * the same history in the parent and reads back every listed version. Texts can be recomputed from
 * their times, so the parent needs no word from the child about what it wrote.
 */
#include "history/version_store.h"

#include "core/file_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace pellora::history {
namespace {

using testing::TempDir;

// A version's text follows from its time, with a different length each time, so that a torn or
// mixed-up row shows.
std::string content_at(std::int64_t time_ms)
{
    // Time 1 gives 51 letters b, then the marker and 1. Times must not be negative, or the length
    // and letter would go wrong.
    return std::string(static_cast<std::size_t>(50 + time_ms % 300), static_cast<char>('a' + time_ms % 26)) + " 版本 " +
           std::to_string(time_ms);
}

// Runs in the child: appends one version after another, pruning now and then, until it is killed.
[[noreturn]] void append_forever(const std::filesystem::path& data_dir, std::int64_t first_time)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Failures leave through _exit with a code of their own, which the parent prints; a plain exit
    // would run the handlers and flush the buffers inherited from the test process.
    auto store = VersionStore::open(data_dir);
    if (!store)
        ::_exit(2);
    for (std::int64_t time = first_time;; ++time) {
        const NoteState state{.content = content_at(time), .color = "yellow", .completed = false};
        if (!store->append("note-" + std::to_string(time % 7), time, state, Reason::editing))
            ::_exit(3);
        if (time % 50 == 0 && !store->prune(time, {.max_age_ms = 100, .keep_per_note = 20, .byte_budget = 256 * 1024}))
            ::_exit(4);
    }
}

TEST(VersionStoreCrash, AWriterKilledAtAnyInstantLeavesAReadableHistoryAndNotesUntouched)
{
    TempDir temp;
    const auto notes_file = temp.path() / "notes.json";
    const std::string notes = R"({"notes": []})";
    ASSERT_TRUE(write_file_atomically(notes_file, notes));

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> lifetime_us(0, 20000);
    std::int64_t next_time = 1;
    for (int kill = 0; kill < 100; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            append_forever(temp.path(), next_time);
        std::this_thread::sleep_for(std::chrono::microseconds(lifetime_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Killing a child that has already exited but is not yet reaped still succeeds, so only
        // this check shows that the writer had failed by itself.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status);

        // Opened and closed before the next child forks: a connection must not cross a fork.
        auto store = VersionStore::open(temp.path());
        ASSERT_TRUE(store) << "kill " << kill << ": " << store.error();
        ASSERT_EQ(store->integrity_check().value_or("failed"), "ok") << "kill " << kill;
        for (int note = 0; note < 7; ++note) {
            auto listed = store->versions_of("note-" + std::to_string(note));
            ASSERT_TRUE(listed) << listed.error();
            for (const auto& summary : *listed) {
                auto whole = store->version(summary.id);
                ASSERT_TRUE(whole) << whole.error();
                ASSERT_EQ(whole->state.content, content_at(whole->time_ms)) << "kill " << kill;
                // The next child starts after the newest surviving version, so times are not
                // reused: if 137 is the highest found, it begins at 138.
                next_time = std::max(next_time, whole->time_ms + 1);
            }
        }
        ASSERT_EQ(read_file(notes_file).value_or(""), notes) << "kill " << kill;
    }
    EXPECT_GT(next_time, 100) << "hardly any append finished before a kill; the test proved little";
}

}
}
