#include "shell/gtk/note/picture_cache.h"

#include "core/file_io.h"
#include "shell/gtk/glib/gobject.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace pellora::shell::gtk {

namespace {

constexpr std::string_view picture_suffix = ".png";
constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view place_suffix = ".place";
constexpr std::string_view pointer_look_infix = "-pointer";

std::string sha256_hex(std::string_view text)
{
    const GCharPtr digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size()));
    return digest.get();
}

std::uint32_t big_endian(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (unsigned char byte : bytes.substr(0, 4))
        value = (value << 8) | byte;
    return value;
}

// The size a picture's name ends with: "<digest>-<width>x<height>.png".
std::optional<PixelSize> size_in_name(std::string_view name)
{
    if (!name.ends_with(picture_suffix))
        return std::nullopt;
    name.remove_suffix(picture_suffix.size());
    const auto dash = name.rfind('-');
    const auto cross = name.rfind('x');
    if (dash == std::string_view::npos || cross == std::string_view::npos || cross < dash)
        return std::nullopt;
    PixelSize size;
    const auto width = name.substr(dash + 1, cross - dash - 1);
    const auto height = name.substr(cross + 1);
    if (std::from_chars(width.data(), width.data() + width.size(), size.width).ptr != width.data() + width.size()
        || std::from_chars(height.data(), height.data() + height.size(), size.height).ptr != height.data() + height.size())
        return std::nullopt;
    return size;
}

// What a file of that name may hold: a picture, a PNG of the size its name ends with; a place, a
// short line of numbers.
struct Expected {
    std::uint64_t max_bytes;
    std::optional<PixelSize> size;
};

std::optional<Expected> expected_for(std::string_view name)
{
    if (name.ends_with(place_suffix))
        return Expected{256, std::nullopt};
    const auto size = size_in_name(name);
    if (!size)
        return std::nullopt;
    return Expected{max_png_bytes(*size), size};
}

bool fits(std::string_view bytes, const Expected& expected)
{
    return bytes.size() <= expected.max_bytes && (!expected.size || png_size(bytes) == expected.size);
}

// The file's bytes if they are what its name says, read without following a link; nothing otherwise.
std::optional<std::string> read_expected(const std::filesystem::path& path, const Expected& expected)
{
    auto bytes = read_file(path, {.follow_link = false, .max_bytes = expected.max_bytes});
    if (!bytes || !fits(*bytes, expected))
        return std::nullopt;
    return std::move(*bytes);
}

}

std::optional<PixelSize> png_size(std::string_view bytes)
{
    // The signature, then the header chunk: its length (13), "IHDR", the width and the height.
    if (bytes.size() < 24 || !bytes.starts_with(png_signature) || big_endian(bytes.substr(8)) != 13
        || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const auto width = big_endian(bytes.substr(16));
    const auto height = big_endian(bytes.substr(20));
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return std::nullopt;
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::uint64_t max_png_bytes(PixelSize size)
{
    // Four bytes a pixel and one a row for its filter; deflate's stored blocks and the chunks that
    // carry them add far less than a sixty-fourth, and the other chunks a few bytes.
    const auto raw = (4 * static_cast<std::uint64_t>(size.width) + 1) * static_cast<std::uint64_t>(size.height);
    return raw + raw / 64 + 65'536;
}

std::string modification_stamp(const std::vector<std::filesystem::path>& paths)
{
    std::string stamp;
    for (const auto& path : paths) {
        struct stat info {};
        stamp += path.string();
        if (::stat(path.c_str(), &info) == 0)
            stamp += "@" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        stamp.push_back('\0');
    }
    return stamp;
}

std::string font_configuration_stamp()
{
    const auto from_environment = [](const char* name, const char* fallback_under_home) -> std::filesystem::path {
        if (const char* set = std::getenv(name); set && *set == '/')
            return set;
        const char* home = std::getenv("HOME");
        return std::filesystem::path(home ? home : "/") / fallback_under_home;
    };
    const auto config = from_environment("XDG_CONFIG_HOME", ".config") / "fontconfig";
    const auto data = from_environment("XDG_DATA_HOME", ".local/share");
    const auto cache = from_environment("XDG_CACHE_HOME", ".cache");
    const char* file = std::getenv("FONTCONFIG_FILE");
    // A directory's time changes as entries come and go, a file's as it is written. Fonts added
    // anywhere change a cache directory once fontconfig (fc-cache, or any program) has seen them.
    return std::string(file ? file : "") + '\0'
        + modification_stamp({"/etc/fonts", "/etc/fonts/conf.d", "/etc/fonts/fonts.conf", "/etc/fonts/local.conf",
                              config, config / "conf.d", config / "fonts.conf", "/var/cache/fontconfig",
                              cache / "fontconfig", "/usr/share/fonts", "/usr/local/share/fonts", data / "fonts"});
}

PictureCache::PictureCache(std::filesystem::path directory, std::string rendering)
    : m_directory(std::move(directory))
    , m_rendering(std::move(rendering))
{
}

Result<PictureCache> PictureCache::open(std::filesystem::path directory, std::string rendering)
{
    PictureCache cache(std::move(directory), std::move(rendering));
    if (auto usable = cache.check_directory(false); !usable)
        return fail(usable.error());
    return cache;
}

Status PictureCache::check_directory(bool create) const
{
    struct stat info {};
    if (::lstat(m_directory.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return fail(m_directory.string() + " cannot be examined: " + std::strerror(errno));
        if (!create)
            return {};
        if (auto created = create_private_directories(m_directory); !created)
            return created;
        if (::lstat(m_directory.c_str(), &info) != 0)
            return fail(m_directory.string() + " cannot be examined: " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode))
        return fail(m_directory.string() + " is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return fail(m_directory.string() + " is not a directory");
    if (info.st_uid != ::geteuid())
        return fail(m_directory.string() + " belongs to another account");
    if ((info.st_mode & 077) != 0)
        return fail(m_directory.string() + " is open to other accounts");
    return {};
}

std::string PictureCache::digest_for(std::string_view key, int width, int height, int scale) const
{
    std::string described = m_rendering;
    described.append(1, '\0').append(key).append(1, '\0');
    described += std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(scale);
    return sha256_hex(described);
}

std::string PictureCache::name_for(std::string_view key, int width, int height, int scale) const
{
    return digest_for(key, width, height, scale) + "-" + std::to_string(width * scale) + "x"
        + std::to_string(height * scale) + std::string(picture_suffix);
}

std::string PictureCache::place_name_for(std::string_view key) const
{
    return digest_for(key, 0, 0, 0) + std::string(place_suffix);
}

std::string PictureCache::pointer_look_name(std::string_view name)
{
    // Before the size the name ends with, which a picture read or written must have.
    const auto size_at = name.rfind('-');
    if (size_at == std::string_view::npos)
        return std::string(name) + std::string(pointer_look_infix);
    return std::string(name.substr(0, size_at)) + std::string(pointer_look_infix) + std::string(name.substr(size_at));
}

std::optional<std::string> PictureCache::read(const std::string& name) const
{
    const auto expected = expected_for(name);
    if (!expected || !check_directory(false))
        return std::nullopt;
    const auto path = m_directory / name;
    auto bytes = read_expected(path, *expected);
    if (!bytes)
        ::unlink(path.c_str());
    return bytes;
}

Status PictureCache::write(const std::string& name, std::string_view bytes) const
{
    if (auto expected = expected_for(name); !expected || !fits(bytes, *expected))
        return fail("not what the name " + name + " says");
    if (auto usable = check_directory(true); !usable)
        return usable;
    // Through a new temporary file beside it, renamed over whatever stands at the name: a link
    // there is replaced, not followed. A new picture is not flushed to the disk first: one cut short
    // by a crash is refused when read, and made again.
    const auto path = m_directory / name;
    GError* raw_error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_ONLY_EXISTING),
                                  0600, &raw_error)) {
        const GErrorPtr error(raw_error);
        return fail(error->message);
    }
    return {};
}

void PictureCache::keep_only(const std::set<std::string, std::less<>>& names) const
{
    // Every file in the directory is ours: old pictures and what interrupted writes left.
    if (!check_directory(false))
        return;
    std::set<std::string, std::less<>> kept = names;
    for (const auto& name : names)
        kept.insert(pointer_look_name(name));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory, error))
        if (!kept.contains(entry.path().filename().string()))
            ::unlink(entry.path().c_str());
}

}
