/*
 * Checks one JSON value at a time against the rule of its C++ target type, and catches repeated
 * keys. For a DOM, decode_record sends each key through RecordReader::key, which calls
 * SeenMembers::add, then turns the item into a JsonValue with dom_value; RecordReader::value picks
 * the read_member overload from the member pointer's type. A failure comes back as text in the
 * Status and ends the decoding.
 */
#include "core/record_reader.h"

#include <cmath>
#include <limits>

namespace pellora::record_reading {

std::string invalid_type(std::string_view name, std::string_view expected)
{
    return "invalid type for \"" + std::string(name) + "\": expected " + std::string(expected);
}

namespace {

std::string invalid_value(std::string_view name, std::string_view expected)
{
    return "invalid value for \"" + std::string(name) + "\": expected " + std::string(expected);
}

}

Status read_member(std::string& target, std::string_view name, const JsonValue& value)
{
    const auto* text = std::get_if<std::string_view>(&value);
    if (!text)
        return fail(invalid_type(name, "a string"));
    // Copies the characters: the view only borrows them, from the DOM's own string in dom_value's
    // case.
    target.assign(*text);
    return {};
}

Status read_member(bool& target, std::string_view name, const JsonValue& value)
{
    const auto* flag = std::get_if<bool>(&value);
    if (!flag)
        return fail(invalid_type(name, "a boolean"));
    target = *flag;
    return {};
}

// Geometry: any JSON number, as the nearest double, finite.
Status read_member(double& target, std::string_view name, const JsonValue& value)
{
    // Above 2^53 the conversion rounds: 9007199254740993 becomes 9007199254740992.
    if (const auto* number = std::get_if<std::int64_t>(&value))
        target = static_cast<double>(*number);
    else if (const auto* number = std::get_if<std::uint64_t>(&value))
        target = static_cast<double>(*number);
    else if (const auto* number = std::get_if<JsonFloat>(&value))
        target = number->value;
    else
        return fail(invalid_type(name, "a number"));
    // By now target is already overwritten, so after a failure the caller must drop the record, as
    // decode_record does.
    if (!std::isfinite(target))
        return fail(invalid_value(name, "a finite number"));
    return {};
}

// Time: only a number written as an integer, within signed 64 bits.
Status read_member(std::int64_t& target, std::string_view name, const JsonValue& value)
{
    static constexpr std::string_view out_of_range = "an integer within the signed 64-bit range";
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        target = *number;
        return {};
    }
    if (const auto* number = std::get_if<std::uint64_t>(&value)) {
        // Compared as unsigned, before the cast could wrap: 9223372036854775807 passes,
        // 9223372036854775808 fails.
        if (*number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_value(name, out_of_range));
        target = static_cast<std::int64_t>(*number);
        return {};
    }
    // Chooses the message only: a huge integer is out of range, while 1.0 is of the wrong type.
    if (const auto* number = std::get_if<JsonFloat>(&value); number && number->written_as_integer)
        return fail(invalid_value(name, out_of_range));
    return fail(invalid_type(name, "an integer"));
}

Status SeenMembers::add(int known_index, std::string_view name)
{
    if (known_index >= 0) {
        // The index must stay below 32, the width of m_known, because a longer shift is undefined.
        const auto bit = std::uint32_t{1} << known_index;
        if (m_known & bit)
            return fail(duplicate(name));
        m_known |= bit;
        return {};
    }
    for (const auto& unknown : m_unknown) {
        if (unknown == name)
            return fail(duplicate(name));
    }
    m_unknown.emplace_back(name);
    return {};
}

JsonValue dom_value(const nlohmann::json& item)
{
    switch (item.type()) {
    case nlohmann::json::value_t::null: return nullptr;
    case nlohmann::json::value_t::boolean: return item.get<bool>();
    case nlohmann::json::value_t::number_integer: return item.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: return item.get<std::uint64_t>();
    // A DOM keeps no number text, so 18446744073709551616 counts as a float here and fails an
    // integer member by type.
    case nlohmann::json::value_t::number_float: return JsonFloat{item.get<double>(), false};
    // Borrowed from item, which must outlive the returned value.
    case nlohmann::json::value_t::string: return std::string_view(item.get_ref<const std::string&>());
    default: return JsonStructured{};
    }
}

}
