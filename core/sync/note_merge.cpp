#include "core/sync/note_merge.h"

#include "core/sync/text_merge.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace pellora {
namespace {

struct Reminder {
    std::optional<std::int64_t> at;
    std::optional<std::int64_t> fired_at;

    auto operator<=>(const Reminder&) const = default;
};

// What the person decided about a note, each member merged on its own. A deleted note is always
// hidden; whether it shows once restored is its choice to show, so that deleting it on one side does
// not count as hiding it.
struct Decisions {
    std::string_view content;
    std::string_view color;
    bool pinned = false;
    bool hidden = false;
    bool completed = false;
    Reminder reminder;
    std::optional<std::int64_t> deleted_at;

    bool operator==(const Decisions&) const = default;
};

Decisions decisions_of(const Note& note)
{
    return {
        .content = note.content,
        .color = note.color,
        .pinned = note.pinned,
        .hidden = note.deleted_at ? note.hidden_before_delete.value_or(false) : note.hidden,
        .completed = note.completed,
        .reminder = {note.reminder_at, note.reminder_fired_at},
        .deleted_at = note.deleted_at,
    };
}

// A reminder firing is the program's doing, not a change the person made.
bool changed_by_person(Decisions now, const Decisions& before)
{
    now.reminder.fired_at = before.reminder.fired_at;
    return now != before;
}

// The texts a text holds: itself, or those a conflict parted, without empty ones.
std::vector<std::string_view> parts_of(std::string_view text)
{
    static const std::string parting = "\n" + std::string(merge_conflict_separator) + "\n";
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(parting);
        if (!text.substr(0, at).empty())
            parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + parting.size());
    }
}

bool holds_all(std::string_view outer, std::string_view inner)
{
    const auto outer_parts = parts_of(outer);
    return std::ranges::all_of(parts_of(inner), [&](std::string_view part) {
        return std::ranges::find(outer_parts, part) != outer_parts.end();
    });
}

}

std::string merge_note_text(std::optional<std::string_view> base, std::string_view newer, std::string_view older,
                            bool* conflict)
{
    if (newer == older || (base && *base == older))
        return std::string(newer);
    if (base && *base == newer)
        return std::string(older);
    const bool newer_holds = holds_all(newer, older);
    const bool older_holds = holds_all(older, newer);
    if (newer_holds || older_holds)
        return std::string(newer_holds && older_holds ? std::max(newer, older) : newer_holds ? newer : older);
    if (base) {
        if (auto merged = merge_lines(*base, newer, older))
            return std::move(*merged);
    }
    if (conflict)
        *conflict = true;
    return std::string(newer) + "\n" + std::string(merge_conflict_separator) + "\n" + std::string(older);
}

namespace {

class NoteMerger {
public:
    NoteMerger(const Note& ours, const Note& theirs, const std::optional<Note>& base)
        : m_ours(decisions_of(ours))
        , m_theirs(decisions_of(theirs))
        , m_ours_time(ours.updated_at)
        , m_theirs_time(theirs.updated_at)
    {
        if (base)
            m_base = decisions_of(*base);
    }

    // The merged note on our note: its id and placement stay.
    Note merge(Note merged, NoteMergeEvent& event)
    {
        merged.content = content(event.text_conflict);
        merged.color = pick(&Decisions::color, "color");
        merged.pinned = pick(&Decisions::pinned, "pinned");
        merged.completed = pick(&Decisions::completed, "completed");
        const Reminder reminder = pick(&Decisions::reminder, "reminderAt");
        merged.reminder_at = reminder.at;
        merged.reminder_fired_at = reminder.fired_at;
        const bool hidden = pick(&Decisions::hidden, "hidden");
        // Of two deletions the later, so that neither computer's 30 days end before they began there.
        merged.deleted_at = m_ours.deleted_at && m_theirs.deleted_at
                                ? std::max(m_ours.deleted_at, m_theirs.deleted_at)
                                : pick(&Decisions::deleted_at, "deletedAt");
        if (merged.deleted_at && comes_back()) {
            merged.deleted_at.reset();
            event.kind = MergeKind::came_back;
        }
        merged.hidden = merged.deleted_at || hidden;
        merged.hidden_before_delete = merged.deleted_at ? std::optional(hidden) : std::nullopt;
        event.decided_by_time = std::move(m_decided);
        return merged;
    }

private:
    // One side changed the member, or both alike: that value. Both differently: the newer note's,
    // and on equal times the greater value, so that either computer decides alike.
    template <class T>
    T pick(T Decisions::*member, std::string_view name)
    {
        const T& ours = m_ours.*member;
        const T& theirs = m_theirs.*member;
        if (ours == theirs)
            return ours;
        if (m_base && (*m_base).*member == ours)
            return theirs;
        if (m_base && (*m_base).*member == theirs)
            return ours;
        m_decided.push_back(name);
        if (m_ours_time != m_theirs_time)
            return m_ours_time > m_theirs_time ? ours : theirs;
        return std::max(ours, theirs);
    }

    std::string content(bool& conflict) const
    {
        const std::string_view ours = m_ours.content;
        const std::string_view theirs = m_theirs.content;
        const bool ours_first = m_ours_time != m_theirs_time ? m_ours_time > m_theirs_time : ours > theirs;
        std::optional<std::string_view> base;
        if (m_base)
            base = m_base->content;
        return merge_note_text(base, ours_first ? ours : theirs, ours_first ? theirs : ours, &conflict);
    }

    // Deleted on one side only, and changed since the base on the other.
    bool comes_back() const
    {
        if (!m_base || m_base->deleted_at || (m_ours.deleted_at && m_theirs.deleted_at))
            return false;
        const Decisions& kept = m_ours.deleted_at ? m_theirs : m_ours;
        return changed_by_person(kept, *m_base);
    }

    Decisions m_ours;
    Decisions m_theirs;
    std::optional<Decisions> m_base;
    std::int64_t m_ours_time;
    std::int64_t m_theirs_time;
    std::vector<std::string_view> m_decided;
};

// A note on one side only, whose tombstone the other holds: gone unless it changed since the base,
// or, with none, since the deletion.
bool outlives(const Note& note, std::int64_t deleted_at, const BaseLookup& base)
{
    if (const auto before = base(note.id))
        return changed_by_person(decisions_of(note), decisions_of(*before));
    return note.updated_at > deleted_at;
}

using TombstoneTimes = std::unordered_map<std::string_view, std::int64_t>;

TombstoneTimes times_of(const std::vector<Tombstone>& tombstones)
{
    TombstoneTimes times;
    for (const Tombstone& tombstone : tombstones) {
        const auto [at, added] = times.try_emplace(tombstone.id, tombstone.deleted_at);
        if (!added)
            at->second = std::min(at->second, tombstone.deleted_at);
    }
    return times;
}

class StoreMerger {
public:
    StoreMerger(const StoreFile& ours, const StoreFile& theirs, const BaseLookup& base)
        : m_ours(ours)
        , m_theirs(theirs)
        , m_base(base)
        , m_ours_deleted(times_of(ours.tombstones))
        , m_theirs_deleted(times_of(theirs.tombstones))
    {
        for (const Note& note : theirs.notes)
            m_theirs_notes.try_emplace(note.id, &note);
    }

    StoreMerge merge()
    {
        std::unordered_set<std::string_view> ours_ids;
        for (const Note& note : m_ours.notes) {
            ours_ids.insert(note.id);
            const auto theirs = m_theirs_notes.find(note.id);
            if (theirs != m_theirs_notes.end())
                both(note, *theirs->second);
            else
                one_side(note, m_theirs_deleted, MergeKind::removed);
        }
        for (const Note& note : m_theirs.notes) {
            if (!ours_ids.contains(note.id))
                one_side(note, m_ours_deleted, MergeKind::added);
        }
        merge_tombstones();
        return std::move(m_result);
    }

private:
    void both(const Note& ours, const Note& theirs)
    {
        if (same_apart_from_placement(ours, theirs)) {
            m_result.file.notes.push_back(ours);
            return;
        }
        NoteMergeEvent event{.note_id = ours.id};
        Note merged = NoteMerger(ours, theirs, m_base(ours.id)).merge(ours, event);
        merged.created_at = std::min(ours.created_at, theirs.created_at);
        merged.updated_at = std::max(ours.updated_at, theirs.updated_at);
        if (event.kind != MergeKind::came_back && decisions_of(merged) == decisions_of(ours))
            event.kind = MergeKind::kept;
        if (event.kind != MergeKind::kept || !event.decided_by_time.empty())
            m_result.events.push_back(std::move(event));
        m_result.file.notes.push_back(std::move(merged));
    }

    // `gone` is what the note's own side is missing it as: removed from ours, or added to ours.
    void one_side(const Note& note, const TombstoneTimes& other_deleted, MergeKind gone)
    {
        const auto tombstone = other_deleted.find(note.id);
        if (tombstone == other_deleted.end()) {
            if (gone == MergeKind::added)
                m_result.events.push_back({.note_id = note.id, .kind = MergeKind::added});
            m_result.file.notes.push_back(note);
            return;
        }
        if (!outlives(note, tombstone->second, m_base)) {
            if (note.deleted_at) {
                // Among the recently deleted already: deleting it for good elsewhere stands.
                if (gone == MergeKind::removed)
                    m_result.events.push_back({.note_id = note.id, .kind = MergeKind::removed});
                return;
            }
            // Deleted for good elsewhere, and among the recently deleted here, to be taken back. Newer
            // than the deletion, as a note that outlives it, so that the next merge keeps it as it is.
            Note deleted = note;
            deleted.hidden_before_delete = note.hidden;
            deleted.hidden = true;
            deleted.deleted_at = tombstone->second;
            deleted.updated_at = std::max(note.updated_at, tombstone->second + 1);
            m_result.events.push_back({.note_id = note.id, .kind = gone});
            m_result.file.notes.push_back(std::move(deleted));
            return;
        }
        Note kept = note;
        kept.updated_at = std::max(kept.updated_at, tombstone->second + 1);
        // A deleted note stays among the recently deleted: nothing comes back.
        if (!note.deleted_at)
            m_result.events.push_back({.note_id = note.id, .kind = MergeKind::came_back});
        else if (gone == MergeKind::added)
            m_result.events.push_back({.note_id = note.id, .kind = MergeKind::added});
        m_result.file.notes.push_back(std::move(kept));
    }

    void merge_tombstones()
    {
        std::unordered_set<std::string_view> kept;
        for (const Note& note : m_result.file.notes)
            kept.insert(note.id);
        for (const auto* tombstones : {&m_ours.tombstones, &m_theirs.tombstones}) {
            for (const Tombstone& tombstone : *tombstones) {
                if (!kept.insert(tombstone.id).second)
                    continue;
                const auto ours = m_ours_deleted.find(tombstone.id);
                const auto theirs = m_theirs_deleted.find(tombstone.id);
                const std::int64_t at = ours == m_ours_deleted.end()       ? theirs->second
                                        : theirs == m_theirs_deleted.end() ? ours->second
                                                                           : std::min(ours->second, theirs->second);
                m_result.file.tombstones.push_back({tombstone.id, at});
            }
        }
    }

    const StoreFile& m_ours;
    const StoreFile& m_theirs;
    const BaseLookup& m_base;
    TombstoneTimes m_ours_deleted;
    TombstoneTimes m_theirs_deleted;
    std::unordered_map<std::string_view, const Note*> m_theirs_notes;
    StoreMerge m_result;
};

}

StoreMerge merge_stores(const StoreFile& ours, const StoreFile& theirs, const BaseLookup& base)
{
    return StoreMerger(ours, theirs, base).merge();
}

}
