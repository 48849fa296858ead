#pragma once

#include "core/file_io.h"
#include "core/note.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellora {

// notes.json as this computer knows it: where it is, where writes go, the file it last read or wrote
// and what that file held.
struct NotesFile {
    // notes.json, in the data directory or in the folder the person chose.
    std::filesystem::path path;
    // Where writes go when path is a symbolic link: its final target, found once at load so that a
    // link changed later cannot turn a write elsewhere. Empty: path itself.
    std::filesystem::path link_target{};
    // The only file a write may replace: the one read at load, then the one each write put in place.
    // None while there is none; a write then makes the file, but replaces nothing that appeared.
    std::optional<FileIdentity> identity{};
    // In a folder the person chose rather than the data directory: a write never makes the folder
    // again, so that a disk taken away or a synced folder removed fails the write instead of filling
    // an empty folder in its place.
    bool chosen_folder = false;
    // The data directory, private to the user: what is kept aside of a notes.json that cannot be taken
    // in goes there, never into a folder that a sync tool shares with other computers.
    std::filesystem::path data_dir{};
    // Where this computer keeps its windows' places while the notes are in a shared folder
    // (core/sync/local_placements.h). Empty: in notes.json alone.
    std::filesystem::path placements_path{};
    // The file's bytes as last read or written here. A file that holds anything else came from
    // elsewhere: neither its time nor its inode tell, as sync tools keep the sender's time and
    // rename new files into place.
    std::string known_bytes{};
    // The files last written here, oldest first: states the other computers may have grown from, and
    // what a sync tool's conflict copy of this computer's own write is told by.
    std::vector<std::string> recent_writes{};
    // The notes as last read from the file (at load, or as they arrived): a state other computers saw.
    StoreFile last_read{};

    // The file that writes replace: notes.json, or the target its link had at load.
    [[nodiscard]] const std::filesystem::path& written() const { return link_target.empty() ? path : link_target; }
    // The folder of the file written, which a sync tool keeps in step: where files from other
    // computers arrive and conflict copies are left.
    [[nodiscard]] std::filesystem::path folder() const { return written().parent_path(); }
};

}
