// SPDX-License-Identifier: GPL-3.0-or-later
// Files named together are read in runs of one kind and one folder; the kind
// comes from the one ".txt" rule.
#include <gtest/gtest.h>

#include "FileSelection.h"

namespace orvex::test {
namespace {

TEST(FileKindTest, TxtInAnyCaseIsATextDump)
{
    EXPECT_TRUE(IsTextDumpName("/logs/pass.txt"));
    EXPECT_TRUE(IsTextDumpName("PASS.TXT"));
    EXPECT_FALSE(IsTextDumpName("/logs/pass.kss"));
    EXPECT_FALSE(IsTextDumpName("/logs/txt"));
    EXPECT_FALSE(IsTextDumpName("/logs/pass.txt.kss"));
}

TEST(GroupFilesByKindTest, ConsecutiveFilesOfOneKindAndFolderMakeARun)
{
    const std::vector<FileRun> runs = GroupFilesByKind(
        {"/a/1.kss", "/a/2.KSS", "/a/3.txt", "/a/4.TXT", "/b/5.txt", "/a/6.kss", "/a/7.kss"});
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_FALSE(runs[0].textDumps);
    EXPECT_EQ(runs[0].paths, (std::vector<std::string>{"/a/1.kss", "/a/2.KSS"}));
    EXPECT_TRUE(runs[1].textDumps);
    EXPECT_EQ(runs[1].paths, (std::vector<std::string>{"/a/3.txt", "/a/4.TXT"}));
    EXPECT_EQ(runs[2].paths, (std::vector<std::string>{"/b/5.txt"}));
    EXPECT_EQ(runs[3].paths, (std::vector<std::string>{"/a/6.kss", "/a/7.kss"}));
    EXPECT_TRUE(GroupFilesByKind({}).empty());
}

} // namespace
} // namespace orvex::test
