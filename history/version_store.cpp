/*
 * Keeps and reads note versions through one SQLite connection, whose four statements are prepared
 * once at opening and used again by the methods. Opening reads the file's schema number before it
 * changes anything, then sets the journal mode and creates the table in a new file. Reading and
 * appending bind values to a prepared statement, step it and turn columns into the structs, while
 * pruning and the integrity check are handed on. Failures travel as text in a Result, so their
 * wording matters to callers that tell a busy file from the rest.
 */
#include "history/version_store.h"

#include "core/file_io.h"
#include "history/history_file.h"
#include "history/version_pruning.h"

#include <array>
#include <utility>

namespace pellora::history {

namespace {

// The schema's version, kept in the file's user_version. A file from a newer build is refused
// rather than written with rules it does not know.
constexpr int schema_version = 1;

// How long a call waits for another program holding the file before it fails as busy: the main
// loop may be the caller.
constexpr int busy_timeout_ms = 50;

// The user_version line comes last, so a file whose setup stopped early still reads 0 and the next
// opening runs the script again, IF NOT EXISTS passing over what is there. Its number must match
// schema_version: with the constant at 2 and the script writing 1, every opening would take the
// file for a new one.
constexpr const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS versions (
  id INTEGER PRIMARY KEY,
  note_id TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  content TEXT NOT NULL,
  color TEXT NOT NULL,
  completed INTEGER NOT NULL CHECK (completed IN (0, 1)),
  reason TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS versions_by_note_time ON versions (note_id, time_ms);
-- schema_version
PRAGMA user_version = 1;
)sql";

// These names are what the reason column stores. Changing one makes the rows already written with
// it unreadable, since reason_in fails on a name it does not find here.
constexpr std::array reason_names{std::pair{Reason::editing, "editing"},
                                  std::pair{Reason::rest, "rest"},
                                  std::pair{Reason::before_restore, "before_restore"},
                                  std::pair{Reason::before_delete, "before_delete"},
                                  std::pair{Reason::before_backup_restore, "before_backup_restore"}};

std::optional<Reason> reason_named(std::string_view name)
{
    for (const auto& [reason, text] : reason_names)
        if (name == text)
            return reason;
    return std::nullopt;
}

}

// Matches the start only, because the file's name follows the fixed words. A busy failure must
// therefore reach the caller with nothing put in front of it.
bool is_busy(std::string_view failure)
{
    return failure.starts_with(errors::history_busy);
}

std::string_view reason_name(Reason reason)
{
    for (const auto& [known, text] : reason_names)
        if (known == reason)
            return text;
    // Reached only by a value without a row in reason_names, so a new enumerator needs its row
    // there or it is stored as editing.
    return "editing";
}

struct VersionStore::Connection {
    std::unique_ptr<HistoryFile> file;
    // After the file, so that they are finalized before it closes.
    Statement insert;
    Statement list;
    Statement one;
    Statement at;

    // An unknown name is a failure rather than a default, so a single such row makes the whole
    // listing of its note fail.
    Result<Reason> reason_in(sqlite3_stmt* statement, int column) const
    {
        const auto name = column_text(statement, column);
        if (auto reason = reason_named(name))
            return *reason;
        return fail("Cannot read the history " + file->path().string() + ": unknown reason \"" + name + "\"");
    }

    // Expects the columns in the order that `one` and `at` select them, id first and reason
    // seventh (index 6). The rows of `list` are laid out differently and are read in versions_of.
    Result<Version> read_version(sqlite3_stmt* statement) const
    {
        auto reason = reason_in(statement, 6);
        if (!reason)
            return fail(reason.error());
        return Version{.id = sqlite3_column_int64(statement, 0),
                       .note_id = column_text(statement, 1),
                       .time_ms = sqlite3_column_int64(statement, 2),
                       .state = {.content = column_text(statement, 3),
                                 .color = column_text(statement, 4),
                                 .completed = sqlite3_column_int(statement, 5) != 0},
                       .reason = *reason};
    }
};

Result<VersionStore> VersionStore::open(const std::filesystem::path& data_dir)
{
    const auto path = data_dir / history_file_name;
    // SQLite creates a missing file but not a missing directory, so the directory has to come
    // first.
    if (auto made = create_private_directories(data_dir); !made)
        return fail("Cannot open the history " + path.string() + ": " + made.error());
    auto opened = HistoryFile::open(path, busy_timeout_ms);
    if (!opened)
        return fail(opened.error());
    auto connection = std::make_unique<Connection>();
    connection->file = std::move(*opened);
    const HistoryFile& file = *connection->file;
    const auto sqlite_failure = [&] { return fail(file.failure("Cannot open the history")); };

    auto version = file.single_integer("PRAGMA user_version");
    if (!version)
        return sqlite_failure();
    if (*version > schema_version)
        return fail("Cannot open the history " + path.string() + ": made by a newer version of Pellora");
    // A new file; one made before is only read here, so that another program writing it does not
    // keep it shut.
    const bool made_here = *version < schema_version;
    // Before anything writes the file's first page (turning WAL on does): it lets pruning give pages back.
    if (made_here && !file.run("PRAGMA auto_vacuum = INCREMENTAL"))
        return sqlite_failure();
    auto mode = file.prepare("PRAGMA journal_mode = WAL");
    if (!mode || sqlite3_step(mode->get()) != SQLITE_ROW || column_text(mode->get(), 0) != "wal")
        return sqlite_failure();
    mode->reset();
    // The synchronous setting belongs to the connection, not the file, so each opening sets it
    // again; the schema is run for a new file only.
    if (!file.run("PRAGMA synchronous = NORMAL") || (made_here && !file.run(schema_sql)))
        return sqlite_failure();

    // Holds a reference, so that assigning to `statement` in the loop fills the connection's own
    // member although the pair itself is copied.
    struct Wanted {
        Statement& statement;
        const char* sql;
    };
    // Versions of the same millisecond are ordered by id: of ids 7 and 8 made at one time, 8
    // counts as the newer. In `list` the preview limit serves twice, so with 80 a text of 80
    // characters is marked whole and one of 81 is not.
    for (auto [statement, sql] : {
             Wanted{connection->insert, "INSERT INTO versions (note_id, time_ms, content, color, completed, reason) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
             Wanted{connection->list,
                    "SELECT id, time_ms, substr(content, 1, ?2), length(content) <= ?2, color, completed, reason "
                    "FROM versions WHERE note_id = ?1 ORDER BY time_ms DESC, id DESC"},
             Wanted{connection->one, "SELECT id, note_id, time_ms, content, color, completed, reason "
                                     "FROM versions WHERE id = ?1"},
             Wanted{connection->at, "SELECT id, note_id, time_ms, content, color, completed, reason "
                                    "FROM versions WHERE note_id = ?1 AND time_ms <= ?2 "
                                    "ORDER BY time_ms DESC, id DESC LIMIT 1"},
         }) {
        // Preparing checks the SQL against the table, so a missing table or column shows at
        // opening and not at the first append.
        auto prepared = file.prepare(sql);
        if (!prepared)
            return sqlite_failure();
        statement = std::move(*prepared);
    }
    return VersionStore(std::move(connection));
}

VersionStore::VersionStore(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}
// Defaulted here because Connection is complete only in this file, and unique_ptr needs the
// complete type to delete it. A store that was moved from has no connection left: it may be
// assigned to or destroyed, but not asked anything.
VersionStore::VersionStore(VersionStore&&) noexcept = default;
VersionStore& VersionStore::operator=(VersionStore&&) noexcept = default;
VersionStore::~VersionStore() = default;

const std::filesystem::path& VersionStore::path() const
{
    return m_connection->file->path();
}

// No transaction is opened here, so the insert commits by itself when the step ends.
Result<std::int64_t> VersionStore::append(std::string_view note_id, std::int64_t time_ms, const NoteState& state,
                                          Reason reason)
{
    Use insert(m_connection->insert);
    bind_text(*insert, 1, note_id);
    sqlite3_bind_int64(*insert, 2, time_ms);
    bind_text(*insert, 3, state.content);
    bind_text(*insert, 4, state.color);
    sqlite3_bind_int(*insert, 5, state.completed ? 1 : 0);
    bind_text(*insert, 6, reason_name(reason));
    if (sqlite3_step(*insert) != SQLITE_DONE)
        return m_connection->file->write_failure();
    // The id column is the table's rowid. This value belongs to the connection, so it must be read
    // before another insert runs on it.
    return sqlite3_last_insert_rowid(m_connection->file->db());
}

// A note without versions gives an empty list, not a failure.
Result<std::vector<VersionSummary>> VersionStore::versions_of(std::string_view note_id)
{
    Use list(m_connection->list);
    bind_text(*list, 1, note_id);
    sqlite3_bind_int(*list, 2, preview_characters);
    std::vector<VersionSummary> summaries;
    // Declared outside the loop because the code that ended it decides the outcome: only
    // SQLITE_DONE means all rows were read, and after anything else the partial list is dropped.
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(*list)) == SQLITE_ROW) {
        auto reason = m_connection->reason_in(*list, 6);
        if (!reason)
            return fail(reason.error());
        summaries.push_back({.id = sqlite3_column_int64(*list, 0),
                             .time_ms = sqlite3_column_int64(*list, 1),
                             .preview = column_text(*list, 2),
                             .preview_is_whole = sqlite3_column_int(*list, 3) != 0,
                             .color = column_text(*list, 4),
                             .completed = sqlite3_column_int(*list, 5) != 0,
                             .reason = *reason});
    }
    if (step != SQLITE_DONE)
        return m_connection->file->read_failure();
    return summaries;
}

// An id without a row is a failure here, whereas a time without a version is an ordinary empty
// answer in `at`.
Result<Version> VersionStore::version(std::int64_t id)
{
    Use one(m_connection->one);
    sqlite3_bind_int64(*one, 1, id);
    switch (sqlite3_step(*one)) {
    case SQLITE_ROW:
        return m_connection->read_version(*one);
    case SQLITE_DONE:
        return fail(errors::version_not_found);
    default:
        return m_connection->file->read_failure();
    }
}

// The time itself is included. With versions at 1000, 2000 and 3000, asking for 2500 or 2000 gives
// the one of 2000, and asking for 500 gives none.
Result<std::optional<Version>> VersionStore::at(std::string_view note_id, std::int64_t time_ms)
{
    Use at(m_connection->at);
    bind_text(*at, 1, note_id);
    sqlite3_bind_int64(*at, 2, time_ms);
    switch (sqlite3_step(*at)) {
    case SQLITE_ROW:
        return m_connection->read_version(*at);
    case SQLITE_DONE:
        return std::nullopt;
    default:
        return m_connection->file->read_failure();
    }
}

Result<std::int64_t> VersionStore::used_bytes()
{
    return m_connection->file->used_bytes();
}

// An id handed out earlier may be gone afterwards, so a caller that still holds one must expect
// `version` to fail.
Result<std::int64_t> VersionStore::prune(std::int64_t now_ms, const PruneLimits& limits)
{
    return prune_versions(*m_connection->file, now_ms, limits);
}

Result<std::string> VersionStore::integrity_check()
{
    return m_connection->file->integrity_check();
}

}
