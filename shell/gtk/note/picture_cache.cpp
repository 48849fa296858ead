#include "shell/gtk/note/picture_cache.h"

#include "core/file_io.h"

#include <glib.h>

#include <memory>
#include <system_error>

namespace pellora::shell::gtk {

namespace {

constexpr std::string_view picture_suffix = ".png";
constexpr std::string_view pointer_look_suffix = "-pointer.png";

std::string sha256_hex(std::string_view text)
{
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size()),
        g_free);
    return digest.get();
}

}

PictureCache::PictureCache(std::filesystem::path directory, std::string page_build)
    : m_directory(std::move(directory))
    , m_page_build(std::move(page_build))
{
}

std::string PictureCache::name_for(std::string_view key, int width, int height, int scale) const
{
    std::string described = m_page_build;
    described.append(1, '\0').append(key).append(1, '\0');
    described += std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(scale);
    return sha256_hex(described) + std::string(picture_suffix);
}

std::string PictureCache::pointer_look_name(std::string_view name)
{
    name.remove_suffix(name.ends_with(picture_suffix) ? picture_suffix.size() : 0);
    return std::string(name) + std::string(pointer_look_suffix);
}

std::optional<std::string> PictureCache::read(const std::string& name) const
{
    const auto path = m_directory / name;
    // Only a regular file of ours is read; anything else there is no picture.
    auto found = find_regular_file(path);
    if (!found || !*found || (*found)->path != path)
        return std::nullopt;
    auto bytes = read_file(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

Status PictureCache::write(const std::string& name, std::string_view bytes) const
{
    if (auto created = create_private_directories(m_directory); !created)
        return created;
    return write_file_atomically(m_directory / name, bytes);
}

void PictureCache::keep_only(const std::set<std::string, std::less<>>& names) const
{
    std::set<std::string, std::less<>> kept = names;
    for (const auto& name : names)
        kept.insert(pointer_look_name(name));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory, error)) {
        const auto name = entry.path().filename().string();
        // Pictures are ours to remove, and so are the temporary files of their writes.
        const bool ours = name.ends_with(picture_suffix) || name.starts_with(".");
        if (ours && !kept.contains(name)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

}
