/*
 * Decodes the store file's text into notes and tombstones, and parsed JSON values into note
 * updates and window metrics. For the store file, nlohmann calls the handlers in text order, while
 * m_place says which container is open and the pending members say what the next value is for. A
 * record's values go to its RecordReader until the closing brace moves the finished record into
 * m_file. A handler that returns false stops the parse, having left the reason in m_error for
 * result.
 */
#include "core/note.h"

#include "core/record_reader.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <variant>

namespace pellora {

namespace {

using namespace record_reading;

// Decodes notes.json straight from nlohmann's SAX events into the records, without a DOM.
class StoreFileReader {
public:
    using json = nlohmann::json;

    bool null() { return member_value(nullptr); }
    bool boolean(bool value) { return member_value(value); }
    bool number_integer(json::number_integer_t value) { return member_value(std::int64_t{value}); }
    bool number_unsigned(json::number_unsigned_t value) { return member_value(std::uint64_t{value}); }
    bool number_float(json::number_float_t value, const json::string_t& text)
    {
        // nlohmann also reports an integer too large for 64 bits as a float. The flag tells
        // 18446744073709551616, written without a point or exponent, from 1.0 or 1e3.
        return member_value(JsonFloat{value, text.find_first_of(".eE") == std::string::npos});
    }
    bool string(json::string_t& value) { return member_value(std::string_view(value)); }
    // Part of the SAX interface; JSON text never produces it.
    bool binary(json::binary_t&) { return member_value(JsonStructured{}); }

    bool start_object(std::size_t) { return open(Container::object); }
    bool start_array(std::size_t) { return open(Container::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name)
    {
        // Names inside a value being skipped must not touch the pending members.
        if (m_skip_depth > 0)
            return true;
        if (m_place == Place::document) {
            const int index = name == "notes" ? 0 : name == "tombstones" ? 1 : -1;
            if (auto status = m_document_members.add(index, name); !status)
                return failed(std::move(status.error()));
            // An unknown name leaves no pending list, which makes its value pass unread: a scalar
            // is accepted at once, an object or array is skipped whole.
            m_pending_list = index < 0 ? std::nullopt : std::optional(static_cast<List>(index));
            return true;
        }
        if (m_place == Place::tombstone) {
            auto member = m_tombstone.key(name);
            if (!member)
                return failed_in_record(std::move(member.error()));
            m_pending_tombstone_member = *member;
            return true;
        }
        auto member = m_note.key(name);
        if (!member)
            return failed_in_record(std::move(member.error()));
        // A null pointer is kept as it is; it tells record_value and open to pass the value over.
        m_pending_member = *member;
        return true;
    }

    // Called for malformed text only. When a handler returns false the parser just stops, so the
    // error recorded there is not overwritten.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; the rest says what and where.
        std::string_view text = error.what();
        if (text.starts_with("[json.exception.")) {
            if (const auto end = text.find("] "); end != std::string_view::npos)
                text.remove_prefix(end + 2);
        }
        return failed(std::string(text));
    }

    // Moves the outcome out, so it is to be called once, after the parse. An empty m_error means
    // success, hence a failure needs a text that is not empty.
    [[nodiscard]] Result<StoreFile> result()
    {
        if (!m_error.empty())
            return fail(std::move(m_error));
        return std::move(m_file);
    }

private:
    // Where the next event belongs. Containers inside a skipped value have no place of their own;
    // m_skip_depth counts them.
    enum class Place { before_document, document, list, note, tombstone };
    // The document's arrays, in the order of their names' indexes.
    enum class List { notes, tombstones };
    enum class Container { object, array };

    // A scalar value: of a record member, of a member the records do not define, or misplaced.
    bool member_value(const JsonValue& value)
    {
        // Scalars inside a skipped value change nothing, as only brackets move the depth.
        if (m_skip_depth > 0)
            return true;
        switch (m_place) {
        case Place::before_document: return failed("invalid type: expected an object");
        case Place::document: return m_pending_list ? failed(list_not_an_array()) : true;
        case Place::list: return failed_in_record("invalid type: expected an object");
        case Place::note: return record_value(m_note, m_pending_member, value);
        case Place::tombstone: return record_value(m_tombstone, m_pending_tombstone_member, value);
        }
        return true;
    }

    template <class Record>
    bool record_value(RecordReader<Record>& reader, const Member<Record>* member, const JsonValue& value)
    {
        if (!member)
            return true;
        auto status = reader.value(*member, value);
        return status ? true : failed_in_record(std::move(status.error()));
    }

    // An object or array begins: the document, the notes, a note, or a member value to judge or skip.
    bool open(Container container)
    {
        // For an unknown member holding {"a": [1]} the depth goes 1, 2, 1, 0 while m_place stays
        // put, so reading resumes at the next name.
        if (m_skip_depth > 0) {
            ++m_skip_depth;
            return true;
        }
        const bool is_object = container == Container::object;
        switch (m_place) {
        case Place::before_document:
            if (!is_object)
                return failed("invalid type: expected an object");
            m_place = Place::document;
            return true;
        case Place::document:
            if (!m_pending_list) {
                m_skip_depth = 1;
                return true;
            }
            if (is_object)
                return failed(list_not_an_array());
            m_place = Place::list;
            return true;
        case Place::list:
            if (!is_object)
                return failed_in_record("invalid type: expected an object");
            // m_pending_list is still the one set by the array's name, since no document key can
            // come before the array closes.
            if (*m_pending_list == List::notes) {
                m_note.start();
                m_place = Place::note;
            } else {
                m_tombstone.start();
                m_place = Place::tombstone;
            }
            return true;
        case Place::note:
            if (!m_pending_member) {
                m_skip_depth = 1;
                return true;
            }
            // The container is judged as a single value. The record's reader has to refuse it: no
            // skip depth is set, so its closing bracket would otherwise count as the end of the
            // note.
            return member_value(JsonStructured{});
        case Place::tombstone:
            if (!m_pending_tombstone_member) {
                m_skip_depth = 1;
                return true;
            }
            return member_value(JsonStructured{});
        }
        return true;
    }

    bool close()
    {
        // This comes first because the end of a skipped container must not finish the record or
        // list around it.
        if (m_skip_depth > 0) {
            --m_skip_depth;
            return true;
        }
        switch (m_place) {
        case Place::note: return finish_record(m_note, m_file.notes);
        case Place::tombstone: return finish_record(m_tombstone, m_file.tombstones);
        case Place::list:
            m_place = Place::document;
            m_pending_list.reset();
            return true;
        case Place::document:
            // Index 0 is "notes", as assigned in key. The tombstones may be absent, and their list
            // then stays empty.
            if (!m_document_members.has(0))
                return failed("missing field \"notes\"");
            return true;
        case Place::before_document: return true;
        }
        return true;
    }

    // Appends the record and returns to the list, ready for the next one. Records land in file
    // order, which failed_in_record counts on for its index.
    template <class Record>
    bool finish_record(RecordReader<Record>& reader, std::vector<Record>& records)
    {
        auto record = reader.finish();
        if (!record)
            return failed_in_record(std::move(record.error()));
        records.push_back(std::move(*record));
        m_place = Place::list;
        return true;
    }

    std::string list_not_an_array() const
    {
        return invalid_type(*m_pending_list == List::notes ? "notes" : "tombstones", "an array");
    }

    // The failure of the record being read, named by its list and place in it.
    bool failed_in_record(std::string text)
    {
        // The record being read is not in its list yet, so the list's size is its index: with two
        // notes stored, a failure in the third is reported as "notes[2]: ".
        const bool notes = *m_pending_list == List::notes;
        const auto index = notes ? m_file.notes.size() : m_file.tombstones.size();
        return failed((notes ? "notes[" : "tombstones[") + std::to_string(index) + "]: " + text);
    }

    bool failed(std::string text)
    {
        m_error = std::move(text);
        return false;
    }

    Place m_place = Place::before_document;
    // How many containers are open within the value being skipped; 0 while events count.
    int m_skip_depth = 0;
    SeenMembers m_document_members;
    // Set from a known name until its array closes. The list and record steps dereference it
    // without a test, so it must not be cleared earlier.
    std::optional<List> m_pending_list;
    RecordReader<Note> m_note{record_members::note_members};
    const Member<Note>* m_pending_member = nullptr;
    RecordReader<Tombstone> m_tombstone{record_members::tombstone_members};
    const Member<Tombstone>* m_pending_tombstone_member = nullptr;
    StoreFile m_file;
    std::string m_error;
};

}

// Takes a pointer range, so the text needs no terminating null. Empty text is a failure too, which
// the parser reports through parse_error.
Result<StoreFile> decode_store_file(std::string_view text)
{
    StoreFileReader reader;
    // The reader records its own failure; the parser's answer adds nothing to it.
    static_cast<void>(nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader));
    return reader.result();
}

Result<NoteUpdate> decode_note_update(const nlohmann::json& value)
{
    return decode_record<NoteUpdate>(value, record_members::note_update_members);
}

Result<WindowMetrics> decode_window_metrics(const nlohmann::json& value)
{
    return decode_record<WindowMetrics>(value, record_members::window_metrics_members);
}

}
