#pragma once

#include "core/result.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// The smallest card, in logical pixels.
inline constexpr int note_min_width = 240;
inline constexpr int note_min_height = 180;

// Members in the order in which both JSON forms write them.
struct Note {
    std::string id;
    std::string content;
    std::string color;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool pinned = false;
    bool hidden = false;
    bool completed = false;
    std::optional<std::int64_t> reminder_at;
    std::optional<std::int64_t> reminder_fired_at;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    // Present while the note is among the recently deleted. A deleted note is also hidden, so that a
    // build that knows nothing of deletion shows it nowhere.
    std::optional<std::int64_t> deleted_at;
    std::optional<bool> hidden_before_delete;

    bool operator==(const Note&) const = default;
};

// A note that showing, start-up or a reminder may put on the desktop: neither completed nor deleted.
[[nodiscard]] inline bool may_be_revealed(const Note& note)
{
    return !note.completed && !note.deleted_at;
}

// A note whose window is on the desktop.
[[nodiscard]] inline bool is_open(const Note& note)
{
    return !note.hidden && may_be_revealed(note);
}

// The same note but for where its window is, which is each computer's own.
[[nodiscard]] inline bool same_apart_from_placement(Note a, const Note& b)
{
    a.x = b.x;
    a.y = b.y;
    a.width = b.width;
    a.height = b.height;
    return a == b;
}

// What is left of a note deleted for good until its time among the recently deleted is over, so that
// "deleted here" can be told from "never seen".
struct Tombstone {
    std::string id;
    std::int64_t deleted_at = 0;

    bool operator==(const Tombstone&) const = default;
};

struct StoreFile {
    std::vector<Note> notes;
    std::vector<Tombstone> tombstones{};

    bool operator==(const StoreFile&) const = default;
};

// A partial change from the note page; absent members leave the note as it is.
struct NoteUpdate {
    std::string id;
    // The empty initialisers let callers name only the members they set ({.id = ..., .content = ...})
    // without GCC 12's missing-initializer warning.
    std::optional<std::string> content{};
    std::optional<std::string> color{};
    std::optional<bool> pinned{};
    std::optional<bool> hidden{};
    std::optional<bool> completed{};
    std::optional<std::int64_t> reminder_at{};
    std::optional<bool> clear_reminder{};
    // The stored text that `content` was edited from: when the note's text has changed since (it
    // arrived from another computer), the two edits are merged rather than one replacing the other.
    std::optional<std::string> base_content{};

    bool operator==(const NoteUpdate&) const = default;
};

struct WindowMetrics {
    std::string id;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowMetrics&) const = default;
};

// One JSON object without any whitespace: command results and event payloads.
[[nodiscard]] std::string encode_note_compact(const Note& note);

// The indented form of notes.json, byte for byte.
[[nodiscard]] std::string encode_store_file(const StoreFile& file);
// The same for lists held elsewhere, so that writing the store does not copy them first.
[[nodiscard]] std::string encode_store_file(std::span<const Note> notes, std::span<const Tombstone> tombstones = {});

// The whole document or nothing: any broken reading rule fails it.
[[nodiscard]] Result<StoreFile> decode_store_file(std::string_view text);
// One note of a file in encode_store_file's form, found by its id without decoding the rest (a
// thousand notes decode in milliseconds, one in microseconds). None when the file holds no such note.
[[nodiscard]] std::optional<Note> find_written_note(std::string_view file, std::string_view id);

// Command arguments arrive already parsed by the shell.
[[nodiscard]] Result<NoteUpdate> decode_note_update(const nlohmann::json& value);
[[nodiscard]] Result<WindowMetrics> decode_window_metrics(const nlohmann::json& value);

}
