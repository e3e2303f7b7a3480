// SPDX-License-Identifier: GPL-3.0-or-later
// Files named together are read in runs of one kind and one folder; the kind
// comes from the one ".txt" rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileSelection.h"
#include "TelemetryFormat.h"

namespace orvex::test {
namespace {

// Only a final ".txt" suffix, in any case, marks a text dump: a bare "txt" name, ".txt" followed
// by another suffix, and ".tnc" are all rejected.
TEST(FileKindTest, TxtInAnyCaseIsATextDump)
{
    EXPECT_TRUE(IsTextDumpName("/logs/pass.txt"));
    EXPECT_TRUE(IsTextDumpName("PASS.TXT"));
    EXPECT_FALSE(IsTextDumpName("/logs/pass.kss"));
    EXPECT_FALSE(IsTextDumpName("/logs/txt"));
    EXPECT_FALSE(IsTextDumpName("/logs/pass.txt.kss"));
    EXPECT_FALSE(IsTextDumpName("/logs/pass.tnc"));
}

// The one place formats are named: by a file's name, and on a command line.
TEST(FileKindTest, FormatsByNameAndByFileName)
{
    // The format comes from the suffix of the file name itself. "/logs.tnc/pass" falls back to
    // Kiss because ".tnc" sits in a folder name, and an unknown suffix such as ".csv" also gives
    // Kiss. ".txt" and ".tnc" match in any case.
    for (const auto& [path, format] :
         std::vector<std::pair<std::string, TelemetryFormat>>{{"/logs/pass.txt", TelemetryFormat::TextDump},
                                                              {"/logs/PASS.Txt", TelemetryFormat::TextDump},
                                                              {"/logs/pass.tnc", TelemetryFormat::Tnc},
                                                              {"/logs/pass.TNC", TelemetryFormat::Tnc},
                                                              {"/logs/pass.kss", TelemetryFormat::Kiss},
                                                              {"/logs.tnc/pass", TelemetryFormat::Kiss},
                                                              {"/logs/pass.csv", TelemetryFormat::Kiss}})
        EXPECT_EQ(FormatOfFileName(path), format) << path;
    // Names given on a command line match exactly, unlike file suffixes. "KISS" in capitals, the
    // suffix "txt" and the empty string all give nullopt, so callers must handle having no format.
    for (const auto& [name, format] : std::vector<std::pair<std::string, std::optional<TelemetryFormat>>>{
             {"kiss", TelemetryFormat::Kiss},
             {"text", TelemetryFormat::TextDump},
             {"tnc", TelemetryFormat::Tnc},
             {"frames", TelemetryFormat::FrameExport},
             {"KISS", std::nullopt},
             {"txt", std::nullopt},
             {"", std::nullopt}})
        EXPECT_EQ(TelemetryFormatOf(name), format) << name;
}

// A run ends on a change of kind or of folder. "/b/5.txt" ends the text run from /a, and
// "/a/6.kss" starts a new run rather than rejoining the first one, so seven paths give four runs.
TEST(GroupFilesByKindTest, ConsecutiveFilesOfOneKindAndFolderMakeARun)
{
    const std::vector<FileRun> runs = GroupFilesByKind(
        {"/a/1.kss", "/a/2.KSS", "/a/3.txt", "/a/4.TXT", "/b/5.txt", "/a/6.kss", "/a/7.kss"});
    // ASSERT rather than EXPECT, because the indexing below would read out of range if there were
    // fewer runs.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_FALSE(runs[0].textDumps);
    EXPECT_EQ(runs[0].paths, (std::vector<std::string>{"/a/1.kss", "/a/2.KSS"}));
    EXPECT_TRUE(runs[1].textDumps);
    EXPECT_EQ(runs[1].paths, (std::vector<std::string>{"/a/3.txt", "/a/4.TXT"}));
    EXPECT_EQ(runs[2].paths, (std::vector<std::string>{"/b/5.txt"}));
    EXPECT_EQ(runs[3].paths, (std::vector<std::string>{"/a/6.kss", "/a/7.kss"}));
    // An empty list of paths gives no runs at all, not one empty run.
    EXPECT_TRUE(GroupFilesByKind({}).empty());
}

// Named paths as selections: each reads back, through ListSelectedFiles, to
// the paths it holds, byte for byte, and all of them in order.
TEST(SelectionsOfPathsTest, ReadBackToEveryPathInOrder)
{
    // Each path here is over 200 bytes, so 400 of them far exceed kSelectionCapacity and
    // SelectionsOfPaths must split them; the case below expects three selections.
    const std::string longName(200, 'n');
    std::vector<std::string> many;
    for (int k = 0; k < 400; ++k) // twice what one selection holds
        many.push_back("/data/" + longName + std::to_string(k));
    // Each case gives its paths and the number of selections they must split into: paths in one
    // folder share a selection, and a second folder starts another one.
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::size_t selections;
    } cases[] = {
        {"OnePath", {"/a/pass 1.kss"}, 1},
        {"OneFolder", {"/a/1.kss", "/a/2.kss"}, 1},
        {"TwoFolders", {"/a/1.kss", "/b/2.kss", "/b/3.kss"}, 2},
        {"RootFolder", {"/1.kss", "/2.kss"}, 1},
        {"BytesThatAreNoUtf8", {"/a/\xff.kss", "/a/\n\x1b.kss"}, 1},
        {"MoreThanOneSelectionHolds", many, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> selections = SelectionsOfPaths(c.paths);
        EXPECT_EQ(selections.size(), c.selections);
        std::vector<std::string> read;
        for (const std::string& selection : selections) {
            // Each selection must fit the capacity on its own, the last partial one included.
            EXPECT_LE(selection.size(), kSelectionCapacity);
            const auto paths = ListSelectedFiles(selection);
            read.insert(read.end(), paths.begin(), paths.end());
        }
        // Joining what each selection lists must rebuild the input exactly: no path lost,
        // repeated, reordered or altered, not even the raw 0xFF, newline and escape bytes.
        EXPECT_EQ(read, c.paths);
    }
}

} // namespace
} // namespace orvex::test

// This test sits outside both namespaces, so it names AbsolutePath with its full namespace.
TEST(AbsolutePathTest, ResolvesAgainstTheWorkingFolderAndKeepsTheBytes)
{
    // Relative cases are expected against the process's working folder at run time, so the
    // expectations hold wherever the test binary is started.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string named;
        std::string expected;
    };
    // Paths are normalised by their text alone: "." parts and doubled slashes vanish, and ".."
    // removes the part before it, so "/data/x/../pass\xff.kss" becomes "/data/pass\xff.kss". Bytes
    // that are not UTF-8, and control characters, pass through unchanged.
    const Case cases[] = {
        {"pass.kss", here + "/pass.kss"},
        {"logs/../pass.kss", here + "/pass.kss"},
        {"./a/./b.txt", here + "/a/b.txt"},
        {"/data//pass.kss", "/data/pass.kss"},
        {"/data/x/../pass\xff.kss", "/data/pass\xff.kss"},
        {"name\nwith\x1b bytes", here + "/name\nwith\x1b bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvex::AbsolutePath(c.named), c.expected) << c.named;
}
