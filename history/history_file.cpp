/*
 * Opens the history's SQLite file and wraps the few calls made on it. open() first has
 * prepare_file create or check the file, then lets SQLite open it without leave to create one, and
 * sets the error detail and the waiting time before handing the connection out. Failures are
 * worded from the connection's latest error, so failure() must be called before anything else runs
 * on that connection.
 */
#include "history/history_file.h"

#include "history/version_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pellora::history {

namespace {

// Makes the file private and new if missing, without following a link or blocking on a FIFO, so
// that SQLite (which gives its log files the database's mode) never creates it with the umask's.
Status prepare_file(const std::filesystem::path& path)
{
    // The mode 0600 applies only when this call creates the file; an existing one keeps its own.
    // O_NONBLOCK lets a FIFO open at once, to be refused by the check below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info {};
    // Asks the open descriptor, not the path again, so the answer is about the file that was
    // opened.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular)
        return fail("not a regular file");
    return {};
}

}

std::string column_text(sqlite3_stmt* statement, int column)
{
    // The text must be fetched before its length, because fetching may convert the value and the
    // length is that of the converted text. SQL NULL comes back as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

void bind_text(sqlite3_stmt* statement, int index, std::string_view text)
{
    // SQLITE_STATIC makes no copy: the bytes behind the view must stay alive and unchanged until
    // the binding is cleared or replaced, which Use does at its end.
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

HistoryFile::HistoryFile(std::filesystem::path path)
    : m_path(std::move(path))
{
}

HistoryFile::~HistoryFile()
{
    // Closing a null connection does nothing, which covers an open() that stopped at prepare_file.
    sqlite3_close(m_db);
}

Result<std::unique_ptr<HistoryFile>> HistoryFile::open(std::filesystem::path path, int busy_timeout_ms)
{
    std::unique_ptr<HistoryFile> file(new HistoryFile(std::move(path)));
    if (auto prepared = prepare_file(file->m_path); !prepared)
        return fail("Cannot open the history " + file->m_path.string() + ": " + prepared.error());
    // SQLite usually hands back a connection even when opening fails; failure() reads the reason
    // from it and the destructor closes it. NOMUTEX leaves out SQLite's own locking, so callers
    // must not use the connection from two threads at once.
    if (sqlite3_open_v2(file->m_path.c_str(), &file->m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return fail(file->failure("Cannot open the history"));
    sqlite3_extended_result_codes(file->m_db, 1);
    sqlite3_busy_timeout(file->m_db, busy_timeout_ms);
    return file;
}

std::string HistoryFile::failure(std::string_view what) const
{
    if (!m_db)
        return std::string(what) + " " + m_path.string() + ": out of memory";
    // The low byte is the primary code, so every variety of busy is recognised:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    const int code = sqlite3_extended_errcode(m_db) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return std::string(errors::history_busy) + ": " + m_path.string();
    return std::string(what) + " " + m_path.string() + ": " + sqlite3_errmsg(m_db);
}

std::unexpected<std::string> HistoryFile::read_failure() const
{
    return fail(failure("Cannot read the history"));
}

std::unexpected<std::string> HistoryFile::write_failure() const
{
    return fail(failure("Cannot write the history"));
}

Result<Statement> HistoryFile::prepare(const char* sql) const
{
    sqlite3_stmt* statement = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement is likely to be kept and used many
    // times.
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return read_failure();
    return Statement(statement);
}

bool HistoryFile::run(const char* sql) const
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Result<std::int64_t> HistoryFile::single_integer(const char* sql) const
{
    auto statement = prepare(sql);
    if (!statement)
        return fail(statement.error());
    if (sqlite3_step(statement->get()) != SQLITE_ROW)
        return read_failure();
    return sqlite3_column_int64(statement->get(), 0);
}

Result<std::int64_t> HistoryFile::used_bytes() const
{
    auto pages = single_integer("PRAGMA page_count");
    auto free_pages = single_integer("PRAGMA freelist_count");
    auto page_size = single_integer("PRAGMA page_size");
    if (!pages || !free_pages || !page_size)
        return read_failure();
    // With 100 pages, 20 of them free, and 4096 bytes a page, this gives 327680.
    return (*pages - *free_pages) * *page_size;
}

Result<std::string> HistoryFile::integrity_check() const
{
    auto check = prepare("PRAGMA integrity_check");
    if (!check)
        return fail(check.error());
    std::string found;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(check->get())) == SQLITE_ROW)
        found += (found.empty() ? "" : "\n") + column_text(check->get(), 0);
    // The loop also stops on an error, so only SQLITE_DONE shows that the check ran to its end;
    // otherwise the lines gathered so far are dropped.
    if (step != SQLITE_DONE)
        return read_failure();
    return found;
}

}
