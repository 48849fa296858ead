/*
 * Turns successive writes of the notes into a history of versions. It holds the notes as last
 * written, compares each new write with them, and offers the state from before a change to the
 * policy, which decides whether the version store gets it. start() must come first: until then
 * writes are ignored and the history refuses to open. Calls that touch the remembered notes or the
 * history take m_mutex, and helpers such as keep() and history() rely on it being held. A failure
 * other than a busy file turns the history off, while daily backups go on.
 */
#include "history/note_journal.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

namespace pellora::history {

// Only these three fields make a version. A change to anything else, deleted_at included, leaves
// the state equal.
NoteState state_of(const Note& note)
{
    return {note.content, note.color, note.completed};
}

NoteJournal::NoteJournal(const Clock& clock, std::chrono::milliseconds editing_interval)
    : m_clock(clock)
    , m_policy(editing_interval)
{
}

void NoteJournal::start(const std::filesystem::path& data_dir, const StickyStore& store)
{
    std::lock_guard lock(m_mutex);
    m_data_dir = data_dir;
    m_backups = DailyBackups(data_dir);
    // The loaded notes are what the first store_written compares with; without them its changes
    // would have no earlier state to keep.
    m_written = {store.notes, store.tombstones};
}

void NoteJournal::store_written(const StickyStore& store)
{
    std::lock_guard lock(m_mutex);
    if (m_data_dir.empty())
        return;
    const auto now = m_clock.now_ms();
    // Must run before m_written is updated below, because the backup is made from m_written, the
    // notes as they were before the day's first write.
    back_up_the_day(now);

    auto& before = m_written.notes;
    const auto& after = store.notes;
    // Most writes change one note in place: walk both lists side by side, copying only what changed.
    const bool same_order = before.size() == after.size() &&
                            std::ranges::equal(before, after, {}, &Note::id, &Note::id);
    if (same_order) {
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i] == after[i])
                continue;
            // Deletion is looked for separately because it need not change the state: a note that
            // only gains deleted_at would otherwise leave no version.
            const bool deleted = !before[i].deleted_at && after[i].deleted_at;
            if (deleted || state_of(before[i]) != state_of(after[i]))
                consider(before[i], deleted ? Reason::before_delete : Reason::editing, now);
            // Comes after consider(), which reads the old note through a reference. It also runs
            // for changes that make no version, so the next comparison starts from what was really
            // written.
            before[i] = after[i];
        }
    } else {
        // The keys are views of the ids inside store, which stays unchanged while the map is in
        // use.
        std::unordered_map<std::string_view, const Note*> now_there;
        for (const Note& note : after)
            now_there.emplace(note.id, &note);
        for (const Note& was : before) {
            const auto found = now_there.find(was.id);
            // A note gone from the list without passing through the recently deleted.
            if (found == now_there.end()) {
                // A note that was already marked deleted had its version considered when it was
                // marked, so its final removal adds none. Notes found only in the new list have no
                // earlier state and are not visited.
                if (!was.deleted_at)
                    consider(was, Reason::before_delete, now);
                continue;
            }
            const Note& is = *found->second;
            const bool deleted = !was.deleted_at && is.deleted_at;
            if (deleted || state_of(was) != state_of(is))
                consider(was, deleted ? Reason::before_delete : Reason::editing, now);
        }
        before = after;
    }
    m_written.tombstones = store.tombstones;
}

void NoteJournal::note_rested(std::string_view note_id)
{
    std::lock_guard lock(m_mutex);
    // Uses the note as last written; an id that is not among the written notes is ignored.
    const auto note = std::ranges::find(m_written.notes, note_id, &Note::id);
    if (note != m_written.notes.end())
        consider(*note, Reason::rest, m_clock.now_ms());
}

// Goes straight to keep(), so unlike consider() it tells the caller when the history is off or
// busy. Success does not mean a version was made: the note may be blank or the policy may decline.
Status NoteJournal::keep_before(const Note& note, Reason reason)
{
    std::lock_guard lock(m_mutex);
    return keep(note, reason, m_clock.now_ms());
}

void NoteJournal::consider(const Note& before, Reason reason, std::int64_t now_ms)
{
    if (m_off)
        return;
    // A note with no entry here goes on to keep(), which looks up its newest version. The result
    // of keep() is dropped because writing notes must not depend on the history.
    const auto last = m_last.find(before.id);
    // Within the editing interval of a version made this run, the history need not be asked.
    if (last != m_last.end() && !m_policy.makes_version(last->second, reason, state_of(before), now_ms))
        return;
    (void)keep(before, reason, now_ms);
}

Status NoteJournal::keep(const Note& note, Reason reason, std::int64_t now_ms)
{
    // A note without text has nothing worth bringing back: a new note's blank start makes none.
    if (note.content.empty())
        return {};
    auto history = this->history();
    if (!history)
        return fail(history.error());
    auto last = m_last.find(note.id);
    if (last == m_last.end()) {
        // The largest possible time asks for the newest version of all. The answer is remembered
        // even when there is none, so each note is looked up successfully only once.
        auto newest = (*history)->at(note.id, std::numeric_limits<std::int64_t>::max());
        if (!newest)
            return failed(newest.error());
        std::optional<LastVersion> known;
        if (*newest)
            known = LastVersion{(*newest)->time_ms, (*newest)->state};
        last = m_last.emplace(note.id, std::move(known)).first;
    }
    const auto state = state_of(note);
    if (!m_policy.makes_version(last->second, reason, state, now_ms))
        return {};
    // failed() may destroy the store that history points to, so nothing may use the pointer after
    // it.
    if (auto appended = (*history)->append(note.id, now_ms, state, reason); !appended)
        return failed(appended.error());
    // Updated only once the append has succeeded, so a version missed while the file was busy can
    // still be made at the next chance.
    last->second = LastVersion{now_ms, state};
    return {};
}

Result<VersionStore*> NoteJournal::history()
{
    if (m_off)
        return fail(*m_off);
    if (m_data_dir.empty())
        return fail("the notes are not loaded yet");
    // Opened at first use. If the file is busy, m_history stays empty and the next call tries
    // again.
    if (!m_history) {
        auto opened = VersionStore::open(m_data_dir);
        if (!opened)
            return failed(opened.error());
        m_history = std::move(*opened);
    }
    if (m_prune_due) {
        // Another program holding the history leaves the pruning for its next use.
        if (auto pruned = m_history->prune(m_clock.now_ms()); pruned)
            m_prune_due = false;
        else if (!is_busy(pruned.error()))
            return failed(pruned.error());
    }
    return &*m_history;
}

void NoteJournal::back_up_the_day(std::int64_t now_ms)
{
    const auto today = local_date(now_ms);
    // m_day lives only in memory. After a restart the backup is tried again, and back_up answers
    // false, without a message, when the day's file is there.
    if (m_day == today)
        return;
    // Tried once a day: a backup that cannot be made is said once, not at every keystroke.
    m_day = today;
    if (!m_written.notes.empty() || !m_written.tombstones.empty()) {
        if (auto made = m_backups.back_up(today, encode_store_file(m_written)); !made)
            std::cerr << "pellora: " << made.error() << '\n';
    }
    m_prune_due = true;
}

std::unexpected<std::string> NoteJournal::failed(const std::string& reason)
{
    // A busy file is passing, so it is reported to the caller but leaves the history on. Any other
    // reason is stored and printed once, and later calls to history() return it.
    if (!m_off && !is_busy(reason)) {
        m_off = reason;
        m_history.reset();
        std::cerr << "pellora: the history of notes is off: " << reason << '\n';
    }
    return fail(reason);
}

Result<std::vector<VersionSummary>> NoteJournal::versions_of(std::string_view note_id)
{
    std::lock_guard lock(m_mutex);
    auto history = this->history();
    if (!history)
        return fail(history.error());
    return (*history)->versions_of(note_id);
}

std::optional<Note> NoteJournal::version_at(std::string_view note_id, std::int64_t at_or_before_ms)
{
    std::lock_guard lock(m_mutex);
    auto history = this->history();
    if (!history)
        return std::nullopt;
    // A failed lookup and a note with no version that old both give nothing, so the caller cannot
    // tell them apart.
    auto found = (*history)->at(note_id, at_or_before_ms);
    if (!found || !*found)
        return std::nullopt;
    // Only the id and the three versioned fields are filled in; the rest keep the values of a new
    // Note.
    Note note;
    note.id = std::string(note_id);
    note.content = std::move((*found)->state.content);
    note.color = std::move((*found)->state.color);
    note.completed = (*found)->state.completed;
    return note;
}

Result<Version> NoteJournal::version(std::int64_t version_id)
{
    std::lock_guard lock(m_mutex);
    auto history = this->history();
    if (!history)
        return fail(history.error());
    return (*history)->version(version_id);
}

Result<std::filesystem::path> NoteJournal::back_up_before(CopyReason why, const StoreFile& notes)
{
    // Encodes the notes the caller passes, not m_written, and does not go through the history, so
    // it works even when that is off.
    return m_backups.back_up_before(why, m_clock.now_ms(), encode_store_file(notes.notes, notes.tombstones));
}

}
