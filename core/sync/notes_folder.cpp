#include "core/sync/notes_folder.h"

#include "core/file_io.h"
#include "core/sync/local_placements.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace pellora {

namespace {

constexpr const char* folder_member = "notesFolder";
constexpr std::uint64_t settings_max_bytes = 1 << 20;

Result<nlohmann::json> read_settings(const std::filesystem::path& data_dir)
{
    const auto path = data_dir / settings_file_name;
    auto text = read_file_if_present(path, settings_max_bytes);
    if (!text)
        return fail(std::move(text.error()));
    if (!*text)
        return nlohmann::json::object();
    auto settings = nlohmann::json::parse(**text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
        return fail("cannot read " + path.string() + ": not a JSON object");
    if (settings.contains(folder_member) && !settings[folder_member].is_string())
        return fail("cannot read " + path.string() + ": \"" + folder_member + "\" is not a string");
    return settings;
}

// Anything else the settings hold is kept as it was.
Status record_notes_folder(const std::filesystem::path& data_dir, const std::optional<std::filesystem::path>& folder)
{
    auto settings = read_settings(data_dir);
    if (!settings)
        return fail(std::move(settings.error()));
    if (folder)
        (*settings)[folder_member] = folder->string();
    else
        settings->erase(folder_member);
    if (auto made = create_private_directories(data_dir); !made)
        return made;
    return write_file_atomically(data_dir / settings_file_name, settings->dump(2) + "\n");
}

// Why the folder cannot take the notes, in the words the person reads.
std::optional<std::string> refusal(const std::filesystem::path& folder, const StickyStore& store)
{
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return folder.string() + " 不存在";
    if (error)
        return folder.string() + " 无法访问：" + error.message();
    if (!std::filesystem::is_directory(status))
        return folder.string() + " 不是文件夹";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return folder.string() + " 不能写入：" + std::strerror(errno);
    // Whoever else may change the folder's entries could put a link or a file of their own at
    // notes.json's name, or read what is written there.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        return folder.string() + " 属于另一个账户";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return folder.string() + " 其他账户也能写入";
    if (std::filesystem::equivalent(folder, store.file.path.parent_path(), error))
        return "便签已在 " + folder.string();
    return std::nullopt;
}

// The path as given, absolute, without "." or ".." or a separator at its end; a link stays a link,
// so that the folder is found again where the person put it.
Result<std::filesystem::path> folder_path(const std::filesystem::path& given)
{
    std::error_code error;
    auto folder = std::filesystem::absolute(given, error).lexically_normal();
    if (error)
        return fail(given.string() + " 无法访问：" + error.message());
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

// Appends each of `theirs` whose id `records` lacks; one both hold is combined into ours.
template <class Record, class Combine>
void add_by_id(std::vector<Record>& records, const std::vector<Record>& theirs, Combine combine)
{
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t index = 0; index < records.size(); ++index)
        at.emplace(records[index].id, index);
    for (const Record& record : theirs) {
        if (const auto found = at.find(record.id); found != at.end()) {
            combine(records[found->second], record);
        } else {
            at.emplace(record.id, records.size());
            records.push_back(record);
        }
    }
}

// Gives the folder back what it held before the move wrote there; what cannot be given back stays,
// the notes of both, which loses nothing.
void put_back(const StickyStore& written, const std::optional<std::string>& bytes_before)
{
    const auto& file = written.file.written();
    if (bytes_before)
        (void)replace_file(file, written.file.identity, *bytes_before);
    else
        ::unlink(file.c_str());
}

}

Result<std::optional<std::filesystem::path>> recorded_notes_folder(const std::filesystem::path& data_dir)
{
    auto settings = read_settings(data_dir);
    if (!settings)
        return fail(std::move(settings.error()));
    if (!settings->contains(folder_member))
        return std::nullopt;
    std::filesystem::path folder = (*settings)[folder_member].get<std::string>();
    // Relative, it would follow whatever folder the program happened to start in.
    if (!folder.is_absolute())
        return fail("cannot read " + (data_dir / settings_file_name).string() + ": \"" + folder_member
                    + "\" is not an absolute path");
    return folder;
}

Result<StickyStore> load_notes(const std::filesystem::path& data_dir)
{
    auto folder = recorded_notes_folder(data_dir);
    if (!folder)
        return fail(std::move(folder.error()));
    if (!*folder)
        return load_store(data_dir);
    std::error_code error;
    if (!std::filesystem::is_directory(**folder, error))
        return fail("the notes folder " + (*folder)->string()
                    + " is missing or not a folder (a disk not mounted, a synced folder removed?); Pellora does "
                      "not start without it, so that no note is written where it would not be found. Bring it "
                      "back, or remove \"notesFolder\" from "
                    + (data_dir / settings_file_name).string() + " to keep the notes in " + data_dir.string());
    auto store = load_store_in(**folder, data_dir);
    if (store)
        if (auto kept = keep_placements_in(*store, data_dir / placements_file_name); !kept)
            std::cerr << "pellora: where the windows were is taken from notes.json: " << kept.error() << std::endl;
    return store;
}

StoreFile unite(const StoreFile& ours, const StoreFile& theirs)
{
    StoreFile united = ours;
    add_by_id(united.notes, theirs.notes, [](Note& kept, const Note& note) {
        if (note.updated_at > kept.updated_at)
            kept = note;
    });
    add_by_id(united.tombstones, theirs.tombstones, [](Tombstone& kept, const Tombstone& tombstone) {
        kept.deleted_at = std::max(kept.deleted_at, tombstone.deleted_at);
    });
    // Deleted for good on one side, still among the recently deleted on the other: it goes. A note
    // that is not deleted is kept whatever the other side did.
    std::unordered_set<std::string_view> gone;
    for (const Tombstone& tombstone : united.tombstones)
        gone.insert(tombstone.id);
    std::erase_if(united.notes, [&](const Note& note) { return note.deleted_at && gone.contains(note.id); });
    return united;
}

Result<std::vector<Note>> move_notes(StickyStore& store, const std::filesystem::path& data_dir,
                                     const std::filesystem::path& chosen)
{
    auto folder = folder_path(chosen);
    if (!folder)
        return fail(std::move(folder.error()));
    if (auto refused = refusal(*folder, store))
        return fail(std::move(*refused));
    std::error_code error;
    const bool back_home = std::filesystem::equivalent(*folder, data_dir, error);

    // What the folder holds already is read first and never written over: it may be another
    // computer's notes.
    auto there = back_home ? load_store(data_dir) : load_store_in(*folder, data_dir, Undecodable::refuse);
    if (!there)
        return fail(std::move(there.error()));
    StickyStore moved = std::move(*there);
    std::optional<std::string> bytes_before;
    if (moved.file.identity) {
        auto bytes = read_file(moved.file.written(), {.expected = moved.file.identity});
        if (!bytes)
            return fail(std::move(bytes.error()));
        bytes_before = std::move(*bytes);
    }
    const StoreFile theirs{std::move(moved.notes), std::move(moved.tombstones)};
    auto united = unite({store.notes, store.tombstones}, theirs);
    moved.notes = std::move(united.notes);
    moved.tombstones = std::move(united.tombstones);

    if (auto written = persist(moved); !written)
        return fail(std::move(written.error()));
    if (auto recorded = record_notes_folder(data_dir, back_home ? std::nullopt : std::optional(*folder)); !recorded) {
        put_back(moved, bytes_before);
        return fail(std::move(recorded.error()));
    }

    std::unordered_map<std::string_view, const Note*> ours;
    for (const Note& note : store.notes)
        ours.emplace(note.id, &note);
    std::vector<Note> arrived;
    for (const Note& note : moved.notes)
        if (const auto found = ours.find(note.id); found == ours.end() || *found->second != note)
            arrived.push_back(note);

    // Places stay on this computer while the notes are shared; back home, notes.json keeps them again.
    if (!back_home) {
        moved.file.placements_path = data_dir / placements_file_name;
        if (auto kept = write_local_placements(moved); !kept)
            std::cerr << "pellora: where the windows are is kept in notes.json until a window moves: " << kept.error()
                      << std::endl;
    }
    const auto old_file = store.file.path;
    moved.writes = store.writes + 1;
    store = std::move(moved);
    // The notes are in their new place and in use: an old file that stays is said, not a failure.
    if (::unlink(old_file.c_str()) != 0 && errno != ENOENT)
        std::cerr << "pellora: the notes moved to " << store.file.path.string() << ", but the old " << old_file.string()
                  << " could not be removed: " << std::strerror(errno) << std::endl;
    return arrived;
}

}
