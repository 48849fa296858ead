#pragma once

// Another program holding the history: its own connection in a transaction, until dropped.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace pellora::testing {

class HeldHistory {
public:
    // `hold` is the SQL that takes the lock, run on a connection of its own.
    HeldHistory(const std::filesystem::path& file, const char* hold)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, hold, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    }
    HeldHistory(const HeldHistory&) = delete;
    HeldHistory& operator=(const HeldHistory&) = delete;
    ~HeldHistory()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// A write transaction: writers wait, readers of the log go on.
inline constexpr const char* write_lock = "BEGIN IMMEDIATE; DELETE FROM versions WHERE id < 0";
// The file to itself: readers wait too.
inline constexpr const char* exclusive_lock =
    "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM versions WHERE id < 0";

}
