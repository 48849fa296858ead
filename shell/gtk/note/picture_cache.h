#pragma once

// Pictures of idle note pages, kept in the user's cache directory so that the next start shows them
// before any web engine runs. A picture is named by what it shows, so a changed note, size or page
// build simply finds no picture. They show the user's words: private like the notes file.

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pellora::shell::gtk {

class PictureCache {
public:
    // `page_build` tells the builds of the page apart: a picture of another build is never shown.
    PictureCache(std::filesystem::path directory, std::string page_build);

    // The name of the picture of a page showing `key` at this size (logical pixels) and scale.
    [[nodiscard]] std::string name_for(std::string_view key, int width, int height, int scale) const;

    // The picture of the same page with the pointer inside (its toolbar shown): kept and removed with it.
    [[nodiscard]] static std::string pointer_look_name(std::string_view name);

    // The picture's bytes; nothing when there is none.
    [[nodiscard]] std::optional<std::string> read(const std::string& name) const;
    // Written whole or not at all, in a directory only the user can enter.
    [[nodiscard]] Status write(const std::string& name, std::string_view bytes) const;
    // Removes every picture but the named ones and their pointer looks, and what an interrupted write left.
    void keep_only(const std::set<std::string, std::less<>>& names) const;

private:
    std::filesystem::path m_directory;
    std::string m_page_build;
};

}
