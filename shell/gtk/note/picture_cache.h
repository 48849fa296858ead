#pragma once

// Pictures of idle note pages, kept in the user's cache directory so that the next start shows them
// before any web engine runs. A picture is named by what it shows, so a changed note, size, page
// build, web engine or fonts simply finds no picture. They show the user's words: private like the
// notes file, in a directory that only the user can enter and that no link leads out of.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell::gtk {

// A picture's size in device pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size a PNG's header gives; nothing when the bytes do not begin as a PNG does.
[[nodiscard]] std::optional<PixelSize> png_size(std::string_view bytes);

// The most bytes a PNG of that size takes: its rows stored raw and their framing. Ours are far
// smaller; a larger file is not a picture of ours.
[[nodiscard]] std::uint64_t max_png_bytes(PixelSize size);

// When the paths were last changed, in one text; a missing path counts as such.
[[nodiscard]] std::string modification_stamp(const std::vector<std::filesystem::path>& paths);

// The fonts' configuration as far as it shows from outside: fontconfig's settings and its caches,
// which it rewrites whenever fonts come or go. Stat calls only: a start with every note at rest never
// loads fontconfig in this process, and loading it here would cost more than the start itself.
[[nodiscard]] std::string font_configuration_stamp();

class PictureCache {
public:
    // `rendering` tells apart what draws the page (its build, the web engine, the fonts): a picture
    // drawn otherwise is never shown. Refuses a directory that is a symbolic link, belongs to another
    // account or lets other accounts in: whoever controls it chooses what the notes show.
    [[nodiscard]] static Result<PictureCache> open(std::filesystem::path directory, std::string rendering);

    // The name of the picture of a page showing `key` at this size (logical pixels) and scale.
    [[nodiscard]] std::string name_for(std::string_view key, int width, int height, int scale) const;
    // The name of what is kept beside the pictures of `key`: where the page stood in the last one,
    // which names the picture of a page scrolled away from its start. Known before the window's size.
    [[nodiscard]] std::string place_name_for(std::string_view key) const;

    // The picture of the same page with the pointer inside (its toolbar shown): kept and removed with it.
    [[nodiscard]] static std::string pointer_look_name(std::string_view name);

    // The picture's (or place's) bytes; nothing when there is none. A file that is not what its name
    // says (a link, too many bytes, another size than a picture's name says) is removed: the page
    // makes it again.
    [[nodiscard]] std::optional<std::string> read(const std::string& name) const;
    // Written whole or not at all under a name of its own first, so that whatever stands at the
    // picture's name is replaced, never followed. Refused unless the bytes are what the name says:
    // a PNG of its size, or a short place.
    [[nodiscard]] Status write(const std::string& name, std::string_view bytes) const;
    // Removes every picture and place but the named ones and their pointer looks, and what an
    // interrupted write left.
    void keep_only(const std::set<std::string, std::less<>>& names) const;

private:
    PictureCache(std::filesystem::path directory, std::string rendering);
    // The directory made if missing, and still as it was found: a directory of the user's own.
    [[nodiscard]] Status check_directory(bool create) const;
    [[nodiscard]] std::string digest_for(std::string_view key, int width, int height, int scale) const;

    std::filesystem::path m_directory;
    std::string m_rendering;
};

}
