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
    // The name of what is kept beside the pictures of `key`: where the page stood in the last one,
    // which names the picture of a page scrolled away from its start. Known before the window's size.
    [[nodiscard]] std::string place_name_for(std::string_view key) const;

    // The picture's bytes; nothing when there is none.
    [[nodiscard]] std::optional<std::string> read(const std::string& name) const;
    // Written whole or not at all, in a directory only the user can enter.
    [[nodiscard]] Status write(const std::string& name, std::string_view bytes) const;
    // Removes every picture and place but the named ones, and what an interrupted write left.
    void keep_only(const std::set<std::string, std::less<>>& names) const;

private:
    [[nodiscard]] std::string digest_for(std::string_view key, int width, int height, int scale) const;

    std::filesystem::path m_directory;
    std::string m_page_build;
};

}
