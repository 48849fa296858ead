#include "history/version_store.h"

#include "core/file_io.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pellora::history {

namespace {

// The schema's version, kept in the file's user_version. A file from a newer build is refused
// rather than written with rules it does not know.
constexpr int schema_version = 1;

// How long a call waits for another program holding the file before it fails as busy: the main
// loop may be the caller.
constexpr int busy_timeout_ms = 50;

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

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string column_text(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// Makes the file private and new if missing, without following a link or blocking on a FIFO, so
// that SQLite (which gives its log files the database's mode) never creates it with the umask's.
Status prepare_file(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular)
        return fail("not a regular file");
    return {};
}

}

bool is_busy(std::string_view failure)
{
    return failure.starts_with(errors::history_busy);
}

std::string_view reason_name(Reason reason)
{
    for (const auto& [known, text] : reason_names)
        if (known == reason)
            return text;
    return "editing";
}

struct VersionStore::Connection {
    std::filesystem::path path;
    sqlite3* db = nullptr;
    Statement insert;
    Statement list;
    Statement one;
    Statement at;

    // SQLite closes a connection only once its statements are finalized.
    ~Connection()
    {
        insert.reset();
        list.reset();
        one.reset();
        at.reset();
        sqlite3_close(db);
    }

    std::string failure(std::string_view what) const
    {
        if (!db)
            return std::string(what) + " " + path.string() + ": out of memory";
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return std::string(errors::history_busy) + ": " + path.string();
        return std::string(what) + " " + path.string() + ": " + sqlite3_errmsg(db);
    }
    std::unexpected<std::string> read_failure() const { return fail(failure("Cannot read the history")); }
    std::unexpected<std::string> write_failure() const { return fail(failure("Cannot write the history")); }

    Result<Statement> prepare(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            return fail(failure("Cannot read the history"));
        return Statement(statement);
    }

    // Runs a statement that gives at most one row of one integer.
    Result<std::int64_t> single_integer(const char* sql) const
    {
        auto statement = prepare(sql);
        if (!statement)
            return fail(statement.error());
        if (sqlite3_step(statement->get()) != SQLITE_ROW)
            return read_failure();
        return sqlite3_column_int64(statement->get(), 0);
    }

    Result<Reason> reason_in(sqlite3_stmt* statement, int column) const
    {
        const auto name = column_text(statement, column);
        if (auto reason = reason_named(name))
            return *reason;
        return fail("Cannot read the history " + path.string() + ": unknown reason \"" + name + "\"");
    }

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
    auto connection = std::make_unique<Connection>();
    connection->path = data_dir / history_file_name;
    const auto open_failure = [&](std::string reason) {
        return fail("Cannot open the history " + connection->path.string() + ": " + reason);
    };
    const auto sqlite_failure = [&] { return fail(connection->failure("Cannot open the history")); };
    if (auto made = create_private_directories(data_dir); !made)
        return open_failure(made.error());
    if (auto prepared = prepare_file(connection->path); !prepared)
        return open_failure(prepared.error());
    if (sqlite3_open_v2(connection->path.c_str(), &connection->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return sqlite_failure();
    sqlite3_extended_result_codes(connection->db, 1);
    sqlite3_busy_timeout(connection->db, busy_timeout_ms);

    auto version = connection->single_integer("PRAGMA user_version");
    if (!version)
        return sqlite_failure();
    if (*version > schema_version)
        return open_failure("made by a newer version of Pellora");
    const auto run = [&](const char* sql) {
        return sqlite3_exec(connection->db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // A new file; one made before is only read here, so that another program writing it does not
    // keep it shut.
    const bool made_here = *version < schema_version;
    // Before anything writes the file's first page (turning WAL on does): it lets pruning give pages back.
    if (made_here && !run("PRAGMA auto_vacuum = INCREMENTAL"))
        return sqlite_failure();
    auto mode = connection->prepare("PRAGMA journal_mode = WAL");
    if (!mode || sqlite3_step(mode->get()) != SQLITE_ROW || column_text(mode->get(), 0) != "wal")
        return sqlite_failure();
    mode->reset();
    if (!run("PRAGMA synchronous = NORMAL") || (made_here && !run(schema_sql)))
        return sqlite_failure();

    struct Wanted {
        Statement& statement;
        const char* sql;
    };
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
        auto prepared = connection->prepare(sql);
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
VersionStore::VersionStore(VersionStore&&) noexcept = default;
VersionStore& VersionStore::operator=(VersionStore&&) noexcept = default;
VersionStore::~VersionStore() = default;

const std::filesystem::path& VersionStore::path() const
{
    return m_connection->path;
}

namespace {

// Resets a cached statement when a call ends, however it ends, so that it holds no read lock.
class Use {
public:
    explicit Use(const Statement& statement)
        : m_statement(statement.get())
    {
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    sqlite3_stmt* operator*() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
};

void bind_text(sqlite3_stmt* statement, int index, std::string_view text)
{
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

}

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
        return m_connection->write_failure();
    return sqlite3_last_insert_rowid(m_connection->db);
}

Result<std::vector<VersionSummary>> VersionStore::versions_of(std::string_view note_id)
{
    Use list(m_connection->list);
    bind_text(*list, 1, note_id);
    sqlite3_bind_int(*list, 2, preview_characters);
    std::vector<VersionSummary> summaries;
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
        return m_connection->read_failure();
    return summaries;
}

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
        return m_connection->read_failure();
    }
}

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
        return m_connection->read_failure();
    }
}

Result<std::int64_t> VersionStore::used_bytes()
{
    auto pages = m_connection->single_integer("PRAGMA page_count");
    auto free_pages = m_connection->single_integer("PRAGMA freelist_count");
    auto page_size = m_connection->single_integer("PRAGMA page_size");
    if (!pages || !free_pages || !page_size)
        return m_connection->read_failure();
    return (*pages - *free_pages) * *page_size;
}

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

Result<std::int64_t> VersionStore::prune(std::int64_t now_ms, const PruneLimits& limits)
{
    Connection& connection = *m_connection;
    auto by_age = connection.prepare(prune_by_age_sql);
    auto by_size = connection.prepare(prune_by_size_sql);
    if (!by_age || !by_size)
        return fail(by_age ? by_size.error() : by_age.error());
    if (sqlite3_exec(connection.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return connection.write_failure();
    const auto roll_back = [&] {
        auto failure = connection.write_failure();
        sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    };

    sqlite3_bind_int64(by_age->get(), 1, now_ms - limits.max_age_ms);
    sqlite3_bind_int64(by_age->get(), 2, limits.keep_per_note);
    if (sqlite3_step(by_age->get()) != SQLITE_DONE)
        return roll_back();
    std::int64_t removed = sqlite3_changes64(connection.db);

    // Pages free only once emptied, so what a removal gives back shows after it: remove about the
    // excess, measure again.
    for (;;) {
        auto used = used_bytes();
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
        const auto changes = sqlite3_changes64(connection.db);
        if (changes == 0)
            break;
        removed += changes;
    }
    by_age->reset();
    by_size->reset();
    if (sqlite3_exec(connection.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return roll_back();
    if (sqlite3_exec(connection.db, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr) != SQLITE_OK)
        return connection.write_failure();
    // The file shrinks when the log is copied back into it. Best effort: a reader elsewhere may hold
    // the log, and the next automatic checkpoint does the same.
    sqlite3_wal_checkpoint_v2(connection.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return removed;
}

Result<std::string> VersionStore::integrity_check()
{
    auto check = m_connection->prepare("PRAGMA integrity_check");
    if (!check)
        return fail(check.error());
    std::string found;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(check->get())) == SQLITE_ROW)
        found += (found.empty() ? "" : "\n") + column_text(check->get(), 0);
    if (step != SQLITE_DONE)
        return m_connection->read_failure();
    return found;
}

}
