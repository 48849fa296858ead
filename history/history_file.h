#pragma once

// The history's SQLite file as one connection: opened private and never through a link, every
// failure worded with the file's name and another program's hold told apart as busy, and statements
// that reset themselves after each use. Only history/ includes it.

#include "core/result.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pellora::history {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[nodiscard]] std::string column_text(sqlite3_stmt* statement, int column);
void bind_text(sqlite3_stmt* statement, int index, std::string_view text);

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

class HistoryFile {
public:
    // Opens `path` to read and write, made private (0600) when missing; fails on a link, a FIFO or
    // anything else that is not a regular file. A call waits `busy_timeout_ms` at most for another
    // program holding the file.
    [[nodiscard]] static Result<std::unique_ptr<HistoryFile>> open(std::filesystem::path path, int busy_timeout_ms);

    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;
    // SQLite closes a connection only once its statements are finalized: end them first.
    ~HistoryFile();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] sqlite3* db() const { return m_db; }

    // `what`, the file and SQLite's reason; another program's hold is errors::history_busy.
    [[nodiscard]] std::string failure(std::string_view what) const;
    [[nodiscard]] std::unexpected<std::string> read_failure() const;
    [[nodiscard]] std::unexpected<std::string> write_failure() const;

    [[nodiscard]] Result<Statement> prepare(const char* sql) const;
    // Runs statements that give no rows; false on a failure, which failure() words.
    [[nodiscard]] bool run(const char* sql) const;
    // Runs a statement that gives at most one row of one integer.
    [[nodiscard]] Result<std::int64_t> single_integer(const char* sql) const;

    // The space the file's pages take (the database and its write-ahead log are measured apart from
    // pages that are free for reuse).
    [[nodiscard]] Result<std::int64_t> used_bytes() const;
    // SQLite's integrity check: "ok", or what it found.
    [[nodiscard]] Result<std::string> integrity_check() const;

private:
    explicit HistoryFile(std::filesystem::path path);

    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;
};

}
