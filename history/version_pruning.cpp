#include "history/version_pruning.h"

namespace pellora::history {

namespace {

// Versions older than the cut-off beyond each note's newest `keep` (?2), in the order they were kept.
// A version is no older than those of its note kept before it, whatever the clock said then.
constexpr const char* prune_by_age_sql = R"sql(
DELETE FROM versions WHERE id IN (
  SELECT id FROM (
    SELECT id, max(time_ms) OVER (PARTITION BY note_id ORDER BY id ROWS UNBOUNDED PRECEDING) AS kept_by,
           row_number() OVER (PARTITION BY note_id ORDER BY id DESC) AS newer
    FROM versions)
  WHERE kept_by < ?1 AND newer > ?2)
)sql";

// About ?1 bytes of text and rows (?2 bytes a row besides its text), taken from the notes whose
// versions take the most, each giving up its oldest first: a version goes before any whose note
// takes less up to and including it. Each note's newest is spared up to ?3 bytes of text. Each text
// is read once (a large one spans many pages).
constexpr const char* prune_by_size_sql = R"sql(
DELETE FROM versions WHERE id IN (
  WITH sized AS MATERIALIZED (
    SELECT id, note_id, length(CAST(content AS BLOB)) AS text_size FROM versions),
  ranked AS (
    SELECT id, text_size, text_size + ?2 AS size, row_number() OVER newest_first AS newer,
           sum(text_size + ?2) OVER newest_first AS note_takes
    FROM sized
    WINDOW newest_first AS (PARTITION BY note_id ORDER BY id DESC ROWS UNBOUNDED PRECEDING))
  SELECT id FROM (
    SELECT id, size, sum(size) OVER (ORDER BY note_takes DESC, id ROWS UNBOUNDED PRECEDING) AS freed
    FROM ranked WHERE newer > 1 OR text_size > ?3)
  WHERE freed - size < ?1)
)sql";

// What a row costs besides its text: the note's id, colour, reason, the record and its index entry.
constexpr std::int64_t row_overhead_bytes = 100;

}

Result<std::int64_t> prune_versions(const HistoryFile& file, std::int64_t now_ms, const PruneLimits& limits)
{
    auto by_age = file.prepare(prune_by_age_sql);
    auto by_size = file.prepare(prune_by_size_sql);
    if (!by_age || !by_size)
        return fail(by_age ? by_size.error() : by_age.error());
    if (!file.run("BEGIN IMMEDIATE"))
        return file.write_failure();
    const auto roll_back = [&] {
        auto failure = file.write_failure();
        // The failure that led here is the one to tell.
        (void)file.run("ROLLBACK");
        return failure;
    };

    sqlite3_bind_int64(by_age->get(), 1, now_ms - limits.max_age_ms);
    sqlite3_bind_int64(by_age->get(), 2, limits.keep_per_note);
    if (sqlite3_step(by_age->get()) != SQLITE_DONE)
        return roll_back();
    std::int64_t removed = sqlite3_changes64(file.db());

    // Pages free only once emptied, so what a removal gives back shows after it: remove about the
    // excess, measure again.
    for (;;) {
        auto used = file.used_bytes();
        if (!used)
            return roll_back();
        if (*used <= limits.byte_budget)
            break;
        sqlite3_reset(by_size->get());
        sqlite3_bind_int64(by_size->get(), 1, *used - limits.byte_budget);
        sqlite3_bind_int64(by_size->get(), 2, row_overhead_bytes);
        sqlite3_bind_int64(by_size->get(), 3, limits.spared_version_bytes);
        if (sqlite3_step(by_size->get()) != SQLITE_DONE)
            return roll_back();
        const auto changes = sqlite3_changes64(file.db());
        if (changes == 0)
            break;
        removed += changes;
    }
    by_age->reset();
    by_size->reset();
    if (!file.run("COMMIT"))
        return roll_back();
    if (!file.run("PRAGMA incremental_vacuum"))
        return file.write_failure();
    // The file shrinks when the log is copied back into it. Best effort: a reader elsewhere may hold
    // the log, and the next automatic checkpoint does the same.
    sqlite3_wal_checkpoint_v2(file.db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return removed;
}

}
