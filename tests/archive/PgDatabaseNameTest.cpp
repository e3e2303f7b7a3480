// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the databases that cases take on their program's shared
// server: cases running at once never get the same one, and each is a plain
// identifier within the server's 63 bytes (the server cuts longer names, which
// could then meet).
#include <gtest/gtest.h>

#include <set>

#include "ArchiveTestSupport.h"

namespace orvex::archivetest {
namespace {

class PgDatabaseNames : public ::testing::TestWithParam<const char*> {};

TEST_P(PgDatabaseNames, AreUniquePlainAndShortEnough)
{
    const std::string pid = std::to_string(::getpid());
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = UniqueDatabaseName(GetParam());
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 63u);
        EXPECT_TRUE(name[0] >= 'a' && name[0] <= 'z');
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
        EXPECT_NE(name.find("_" + pid + "_"), std::string::npos) << "the process is not in the name";
        EXPECT_NE(name.find("pgdatabasenames"), std::string::npos) << "the case is not in the name";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Archive, PgDatabaseNames,
                         ::testing::Values("", "Older-v2",
                                           "a much longer part than the server takes in one name"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace orvex::archivetest
