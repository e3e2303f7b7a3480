// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshot file names: the name of the input with "kss" turned into "bmp",
// a ".bmp" extension always, and never the name of an input file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Screenshot.h"

namespace orvex {
namespace {

// One table row: the test's name, the path style, the image directory, the current input, further
// input paths that must not be overwritten, and the expected bitmap path.
struct PathCase {
    const char* name;
    PathStyle style;
    const char* imageDirectory;
    const char* currentInputPath;
    std::vector<std::string> otherInputs;
    const char* expected;
};

class BitmapPathTable : public ::testing::TestWithParam<PathCase> {};

// The directory is used as a plain prefix. DirectoryIsPlainPrefix gives "D:\SHOTS" with no
// trailing separator, which yields "D:\SHOTSpass1.bmp".
TEST_P(BitmapPathTable, NamesTheBitmap)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(BitmapPath(c.imageDirectory, c.currentInputPath, c.otherInputs, c.style), c.expected);
}

// Short aliases that keep the table rows within one line.
const PathStyle kWin = kWindowsPathStyle;
const PathStyle kPosix = kPosixPathStyle;

// The name lambda turns each row's name into its test name, so each name must be unique and a
// valid identifier. In SuffixRepeatsUntilFree, pass1.bmp is the input and pass1-screenshot.bmp is
// listed, so a second suffix is added. In OtherSpellingOfTheSameFolder, "/logs/./" and
// "/logs//old/../" count as one folder, but the result keeps the directory as given.
INSTANTIATE_TEST_SUITE_P(
    Names, BitmapPathTable,
    ::testing::Values(
        // The described cases.
        PathCase{"KssInput", kWin, "D:\\SHOTS\\", "C:\\logs\\pass1.kss", {}, "D:\\SHOTS\\pass1.bmp"},
        PathCase{
            "DirectoryIsPlainPrefix", kWin, "D:\\SHOTS", "C:\\logs\\pass1.kss", {}, "D:\\SHOTSpass1.bmp"},
        PathCase{"EveryKssReplaced",
                 kWin,
                 "D:\\SHOTS\\",
                 "C:\\logs\\kss_pass1.kss",
                 {},
                 "D:\\SHOTS\\bmp_pass1.bmp"},
        PathCase{
            "PosixKssInput", kPosix, "/srv/shots/", "/home/ann/logs/pass1.kss", {}, "/srv/shots/pass1.bmp"},
        // Names without a lower-case "kss".
        PathCase{"TextDumpExtensionReplaced",
                 kPosix,
                 "/srv/shots/",
                 "/logs/pass1.txt",
                 {},
                 "/srv/shots/pass1.bmp"},
        PathCase{"UpperCaseKssExtensionReplaced",
                 kPosix,
                 "/srv/shots/",
                 "/logs/PASS1.KSS",
                 {},
                 "/srv/shots/PASS1.bmp"},
        PathCase{"NoExtensionGetsOne", kPosix, "/srv/shots/", "/logs/dump", {}, "/srv/shots/dump.bmp"},
        PathCase{"OnlyLastExtensionReplaced",
                 kPosix,
                 "/srv/shots/",
                 "/logs/pass.1.txt",
                 {},
                 "/srv/shots/pass.1.bmp"},
        PathCase{"LeadingDotIsNoExtension", kPosix, "/srv/shots/", "/logs/.dump", {}, "/srv/shots/.dump.bmp"},
        PathCase{"NoInputYet", kPosix, "/srv/shots/", "", {}, "/srv/shots/orvex.bmp"},
        PathCase{"NoInputYetWindows", kWin, "D:\\SHOTS\\", "", {}, "D:\\SHOTS\\orvex.bmp"},
        PathCase{"KssOnlyReplacedInTheName", kPosix, "/data/kss/", "/logs/p.kss", {}, "/data/kss/p.bmp"},
        PathCase{"WindowsTakesForwardSlashes",
                 kWin,
                 "D:\\SHOTS\\",
                 "C:/logs/pass1.kss",
                 {},
                 "D:\\SHOTS\\pass1.bmp"},
        PathCase{"BackslashIsPartOfPosixName", kPosix, "/s/", "/logs/a\\b.kss", {}, "/s/a\\b.bmp"},
        // The image directory is the input's folder.
        PathCase{"SameFolderKss", kPosix, "/logs/", "/logs/pass1.kss", {}, "/logs/pass1.bmp"},
        PathCase{"SameFolderTextDump", kPosix, "/logs/", "/logs/pass1.txt", {}, "/logs/pass1.bmp"},
        PathCase{
            "InputIsTheBitmapName", kPosix, "/logs/", "/logs/pass1.bmp", {}, "/logs/pass1-screenshot.bmp"},
        PathCase{"InputIsThePngName", kPosix, "/logs/", "/logs/pass1.png", {}, "/logs/pass1-screenshot.bmp"},
        PathCase{"OtherListedInputIsTheBitmapName",
                 kPosix,
                 "/logs/",
                 "/logs/pass1.txt",
                 {"/logs/pass1.bmp"},
                 "/logs/pass1-screenshot.bmp"},
        PathCase{"SuffixRepeatsUntilFree",
                 kPosix,
                 "/logs/",
                 "/logs/pass1.bmp",
                 {"/logs/pass1-screenshot.bmp"},
                 "/logs/pass1-screenshot-screenshot.bmp"},
        PathCase{"OtherSpellingOfTheSameFolder",
                 kPosix,
                 "/logs/./",
                 "/logs//old/../pass1.bmp",
                 {},
                 "/logs/./pass1-screenshot.bmp"},
        PathCase{"WindowsIgnoresLetterCase",
                 kWin,
                 "C:\\LOGS\\",
                 "c:\\logs\\pass1.BMP",
                 {},
                 "C:\\LOGS\\pass1-screenshot.bmp"},
        PathCase{
            "PosixLetterCaseMakesAnotherFile", kPosix, "/logs/", "/logs/pass1.BMP", {}, "/logs/pass1.bmp"},
        PathCase{"NoInputAndOrvexBmpListed",
                 kPosix,
                 "/logs/",
                 "",
                 {"/logs/orvex.bmp"},
                 "/logs/orvex-screenshot.bmp"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The extension is taken only from the last path component. The dot in the directory "a.b" is left
// alone, and "shot", which has no extension, gets ".png" appended.
TEST(ConverterOutputPath, ReplacesTheBitmapExtension)
{
    EXPECT_EQ(ConverterOutputPath("/srv/shots/pass1.bmp", kPosixPathStyle), "/srv/shots/pass1.png");
    EXPECT_EQ(ConverterOutputPath("/srv/a.b/shot", kPosixPathStyle), "/srv/a.b/shot.png");
    EXPECT_EQ(ConverterOutputPath("D:\\a.b\\pass1.bmp", kWindowsPathStyle), "D:\\a.b\\pass1.png");
}

} // namespace
} // namespace orvex
