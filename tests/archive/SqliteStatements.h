// SPDX-License-Identifier: GPL-3.0-or-later
// Statements run on an SQLite archive behind the archive's back, to make the
// files the tests need (an older version, another program's database).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace orvex::archivetest {

inline void Sql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace orvex::archivetest
