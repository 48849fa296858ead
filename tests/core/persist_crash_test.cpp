#include "core/store.h"

#include "tests/core/file_checks.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace pellora {
namespace {

using testing::TempDir;

constexpr int note_count = 200;

// Every generation rewrites every note, with a different length, so that a torn or short write of
// one generation cannot pass for another.
void set_generation(StickyStore& store, std::int64_t generation)
{
    for (int i = 0; i < note_count; ++i) {
        auto& note = store.notes[static_cast<std::size_t>(i)];
        note.content = std::string(static_cast<std::size_t>(100 + (generation + i) % 50), 'a' + i % 26) + " 便笺 " +
                       std::to_string(generation);
        note.updated_at = generation;
    }
}

StickyStore generation_store(const std::filesystem::path& path, std::int64_t generation)
{
    StickyStore store{.notes = std::vector<Note>(note_count), .file = {.path = path}};
    for (int i = 0; i < note_count; ++i)
        store.notes[static_cast<std::size_t>(i)].id = "note-" + std::to_string(i);
    set_generation(store, generation);
    return store;
}

// Runs in the child: writes one generation after another until it is killed.
[[noreturn]] void persist_forever(const std::filesystem::path& data_dir)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto store = load_store(data_dir);
    if (!store || store->notes.size() != note_count)
        ::_exit(2);
    for (std::int64_t generation = store->notes[0].updated_at + 1;; ++generation) {
        set_generation(*store, generation);
        if (!persist(*store))
            ::_exit(3);
    }
}

// The generation in the file now; 0 while it holds none newer than the first, or cannot be read.
std::int64_t generation_of(const std::filesystem::path& path)
{
    const auto file = decode_store_file(testing::read_text(path));
    return file && !file->notes.empty() ? file->notes[0].updated_at : 0;
}

TEST(PersistCrash, AWriterKilledAtAnyInstantLeavesOneCompleteWrittenDocument)
{
    TempDir temp;
    const auto path = temp.path() / "notes.json";
    auto first = generation_store(path, 0);
    ASSERT_TRUE(persist(first));

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> lifetime_us(0, 8000);
    std::int64_t last_generation = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            persist_forever(temp.path());
        if (kill == 0) {
            // On a loaded machine the writer may need longer than any lifetime below to start: the
            // first is killed only once it has written, so that the rounds prove something.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (generation_of(path) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(lifetime_us(random)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status);

        const auto text = testing::read_text(path);
        const auto file = decode_store_file(text);
        ASSERT_TRUE(file) << "kill " << kill << ": " << file.error();
        ASSERT_EQ(file->notes.size(), static_cast<std::size_t>(note_count));
        const auto generation = file->notes[0].updated_at;
        ASSERT_EQ(text, encode_store_file(generation_store(path, generation).notes)) << "kill " << kill;
        ASSERT_GE(generation, last_generation) << "the file went back to an older document";
        last_generation = generation;
    }
    EXPECT_GT(last_generation, 0) << "no write finished before a kill; the test proved nothing";
}

}
}
