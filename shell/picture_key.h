#pragma once

// What a note's card shows, as its window is told it (WindowAttributes::picture_key): the program
// writes it, the shell reads it back to name a resting note to a screen reader. A picture of the
// card stands for the page as long as the key stays the same.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pellora::shell {

struct PictureKey {
    std::string content;
    std::string color;
    bool pinned = false;
    std::optional<std::int64_t> reminder_at;
    bool due = false;
};

[[nodiscard]] inline std::string encode_picture_key(const PictureKey& key)
{
    return nlohmann::json{{"content", key.content}, {"color", key.color}, {"pinned", key.pinned},
                          {"reminder_at", key.reminder_at ? nlohmann::json(*key.reminder_at) : nlohmann::json()},
                          {"due", key.due}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Nothing for a key that is not one.
[[nodiscard]] inline std::optional<PictureKey> decode_picture_key(const std::string& text)
{
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    PictureKey key;
    const auto content = json.find("content");
    const auto color = json.find("color");
    const auto pinned = json.find("pinned");
    const auto reminder_at = json.find("reminder_at");
    const auto due = json.find("due");
    if (content == json.end() || !content->is_string() || color == json.end() || !color->is_string()
        || pinned == json.end() || !pinned->is_boolean() || due == json.end() || !due->is_boolean()
        || reminder_at == json.end() || !(reminder_at->is_null() || reminder_at->is_number_integer()))
        return std::nullopt;
    key.content = content->get<std::string>();
    key.color = color->get<std::string>();
    key.pinned = pinned->get<bool>();
    if (!reminder_at->is_null())
        key.reminder_at = reminder_at->get<std::int64_t>();
    key.due = due->get<bool>();
    return key;
}

}
