#pragma once

// A loaded store in a private directory, the recording shell, a clock the test sets and the journal
// of changes: what the window, command, tray and reminder tests stand on. Standard error is
// captured, so what a path reports there can be read.

#include "windows/app.h"
#include "core/app_state.h"
#include "core/note.h"
#include "core/store.h"
#include "shell/testing/recording_shell.h"
#include "tests/support/clock.h"
#include "tests/support/note_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::testing {

namespace fs = std::filesystem;

inline shell::WindowAttributes labelled(std::string label)
{
    shell::WindowAttributes attributes;
    attributes.label = std::move(label);
    return attributes;
}

class NoteWorld : public ::testing::Test {
protected:
    void SetUp() override { m_saved_cerr = std::cerr.rdbuf(m_cerr.rdbuf()); }
    void TearDown() override { std::cerr.rdbuf(m_saved_cerr); }

    App app() { return {shell, state, clock, journal}; }
    fs::path notes_file() const { return m_temp.path() / "notes.json"; }

    void load(std::vector<Note> notes)
    {
        auto guard = store_mut(state);
        ASSERT_TRUE(guard.has_value());
        StickyStore store{.notes = std::move(notes), .file = {.path = notes_file()}};
        // As a load would: the file there now is the one the store may replace, and no arrival.
        if (auto found = find_regular_file(notes_file()); found && *found) {
            store.file.identity = (*found)->identity;
            store.file.known_bytes = read_file(notes_file()).value_or("");
        }
        journal.start(m_temp.path(), store);
        **guard = std::move(store);
    }

    // Builds the note's window as a note window and forgets what that logged.
    std::shared_ptr<shell::testing::RecordingWindow> window_for(const Note& note)
    {
        auto attributes = labelled(window_label(note.id));
        attributes.x = note.x;
        attributes.y = note.y;
        attributes.width = note.width;
        attributes.height = note.height;
        attributes.always_on_top = note.pinned;
        attributes.visible = is_open(note);
        EXPECT_TRUE(shell.build_window(attributes).has_value());
        shell.clear_log();
        return shell.window(attributes.label);
    }

    // The notes in memory, as the store holds them now.
    std::vector<Note> stored()
    {
        auto guard = store_mut(state);
        EXPECT_TRUE(guard.has_value() && (*guard)->has_value());
        return (*guard)->value().notes;
    }

    Note stored(std::string_view id)
    {
        for (const Note& note : stored())
            if (note.id == id)
                return note;
        ADD_FAILURE() << "no stored note " << id;
        return {};
    }

    // The notes in notes.json; empty when the file was never written.
    std::vector<Note> written() const
    {
        std::ifstream in(notes_file(), std::ios::binary);
        if (!in)
            return {};
        auto file = decode_store_file(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(file.has_value());
        return file ? file->notes : std::vector<Note>{};
    }

    // Points the store at a file whose parent is a regular file, so every write fails (root too);
    // gives the text such a write fails with.
    std::string break_writes()
    {
        const auto blocker = m_temp.path() / "blocker";
        std::ofstream(blocker) << "not a directory";
        auto guard = store_mut(state);
        EXPECT_TRUE(guard.has_value() && (*guard)->has_value());
        StickyStore& store = (*guard)->value();
        store.file.path = blocker / "notes.json";
        auto written = persist(store);
        EXPECT_FALSE(written.has_value());
        return written ? std::string() : written.error();
    }

    // The logged operations that start with any of the prefixes, in order: the steps whose order a
    // test cares about, without the rest of the log.
    std::vector<std::string> steps(std::initializer_list<std::string_view> prefixes) const
    {
        std::vector<std::string> found;
        for (const auto& entry : shell.log)
            if (std::ranges::any_of(prefixes, [&](std::string_view prefix) { return entry.starts_with(prefix); }))
                found.push_back(entry);
        return found;
    }

    std::string standard_error() const { return m_cerr.str(); }

    shell::testing::RecordingShell shell;
    AppState state;
    SetClock clock{1'760'000'000'000};
    // Started by load(); it follows writes only where a test tells it of them.
    history::NoteJournal journal{clock};

private:
    TempDir m_temp;
    std::ostringstream m_cerr;
    std::streambuf* m_saved_cerr = nullptr;
};

}
