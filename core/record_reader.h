#pragma once

// Reading one record from the members of one JSON object, under the strict reading rules: a member's
// C++ type decides its rule, a repeated member fails the object, and so does a required one missing.
// The same reader serves nlohmann's SAX events (notes.json) and its DOM (the page's calls).

#include "core/record_members.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellora::record_reading {

using record_members::Member;

struct JsonFloat {
    double value;
    // nlohmann hands integers beyond 64 bits over as doubles; their text has no fraction or exponent.
    bool written_as_integer;
};
struct JsonStructured {};

// One member value as a reading rule sees it; objects and arrays only matter by kind.
using JsonValue =
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, JsonFloat, std::string_view, JsonStructured>;

// The failure text of a member, or a list, of another JSON type than expected.
[[nodiscard]] std::string invalid_type(std::string_view name, std::string_view expected);

[[nodiscard]] Status read_member(std::string& target, std::string_view name, const JsonValue& value);
[[nodiscard]] Status read_member(bool& target, std::string_view name, const JsonValue& value);
// Geometry: any JSON number, as the nearest double, finite.
[[nodiscard]] Status read_member(double& target, std::string_view name, const JsonValue& value);
// Time: only a number written as an integer, within signed 64 bits.
[[nodiscard]] Status read_member(std::int64_t& target, std::string_view name, const JsonValue& value);

// Optional members read null as absent.
template <class T>
[[nodiscard]] Status read_member(std::optional<T>& target, std::string_view name, const JsonValue& value)
{
    if (std::holds_alternative<std::nullptr_t>(value)) {
        target.reset();
        return {};
    }
    T present{};
    if (auto status = read_member(present, name, value); !status)
        return status;
    target = std::move(present);
    return {};
}

// The members met so far in one JSON object, known and unknown, so that a repeat fails it.
class SeenMembers {
public:
    [[nodiscard]] Status add(int known_index, std::string_view name);

    [[nodiscard]] bool has(std::size_t known_index) const { return m_known & (std::uint32_t{1} << known_index); }

    void clear()
    {
        m_known = 0;
        m_unknown.clear();
    }

private:
    static std::string duplicate(std::string_view name) { return "duplicate field \"" + std::string(name) + "\""; }

    std::uint32_t m_known = 0;
    std::vector<std::string> m_unknown;
};

// Reads one record from the members of one JSON object, whichever parser delivers them.
template <class Record>
class RecordReader {
public:
    explicit RecordReader(std::span<const Member<Record>> members)
        : m_members(members)
    {
    }

    void start()
    {
        m_record = Record{};
        m_seen.clear();
        m_next = 0;
    }

    // The member a key names, or nullptr for a name the record does not define.
    [[nodiscard]] Result<const Member<Record>*> key(std::string_view name)
    {
        const int index = find(name);
        if (auto status = m_seen.add(index, name); !status)
            return fail(std::move(status.error()));
        if (index < 0)
            return nullptr;
        m_next = static_cast<std::size_t>(index) + 1;
        return &m_members[static_cast<std::size_t>(index)];
    }

    [[nodiscard]] Status value(const Member<Record>& member, const JsonValue& value)
    {
        return std::visit([&](auto pointer) { return read_member(m_record.*pointer, member.name, value); },
                          member.pointer);
    }

    [[nodiscard]] Result<Record> finish()
    {
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (is_required(m_members[i]) && !m_seen.has(i))
                return fail("missing field \"" + std::string(m_members[i].name) + "\"");
        }
        return std::move(m_record);
    }

private:
    // Members usually come in declaration order, so the one after the last match is tried first.
    int find(std::string_view name) const
    {
        if (m_next < m_members.size() && m_members[m_next].name == name)
            return static_cast<int>(m_next);
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (m_members[i].name == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::span<const Member<Record>> m_members;
    Record m_record{};
    SeenMembers m_seen;
    std::size_t m_next = 0;
};

// One value of a DOM, as the reading rules see it.
[[nodiscard]] JsonValue dom_value(const nlohmann::json& item);

template <class Record>
Result<Record> decode_record(const nlohmann::json& object, std::span<const Member<Record>> members)
{
    if (!object.is_object())
        return fail("invalid type: expected an object");
    RecordReader<Record> reader(members);
    reader.start();
    for (const auto& [name, item] : object.items()) {
        auto member = reader.key(name);
        if (!member)
            return fail(std::move(member.error()));
        if (!*member)
            continue;
        if (auto status = reader.value(**member, dom_value(item)); !status)
            return fail(std::move(status.error()));
    }
    return reader.finish();
}

}
