// conf.ini: the line rules, the three keys and the loader's fallbacks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ConfigFile.h"

namespace orvex {
namespace {

struct ParseCase {
    const char* name;
    PathStyle style;
    const char* text;
    const char* imageDirectory;  // expected
    bool visible;                // expected
    const char* tncPort;         // expected
};

constexpr const char* kWinDefault = "C:\\ORVEX\\";
constexpr const char* kPosixDefault = "/opt/orvex/";

class ParseConfiguration : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseConfiguration, GivesExpectedSettings)
{
    const ParseCase& c = GetParam();
    const bool windows = c.style.separator == '\\';
    Configuration config = DefaultConfiguration(windows ? "C:\\ORVEX" : "/opt/orvex", c.style);
    ApplyConfigurationText(config, c.text, c.style);
    EXPECT_EQ(config.imageDirectory, c.imageDirectory);
    EXPECT_EQ(config.screenshotButtonVisible, c.visible);
    EXPECT_EQ(config.tncPort, c.tncPort);
}


INSTANTIATE_TEST_SUITE_P(
    Lines, ParseConfiguration,
    ::testing::Values(
        ParseCase{"EmptyFile", kWindowsPathStyle, "", kWinDefault, true, kDefaultTncPort},
        ParseCase{"PathUpperCasedAndTrimmedOnWindows", kWindowsPathStyle, "image_path = d:\\shots\\\n",
                  "D:\\SHOTS\\", true, kDefaultTncPort},
        ParseCase{"PathKeepsCaseWhereNamesAreCaseSensitive", kPosixPathStyle, "image_path = /home/Ann/Shots/ \n",
                  "/home/Ann/Shots/", true, kDefaultTncPort},
        ParseCase{"ScreenshotYesLowerCase", kWindowsPathStyle, "SCREENSHOT=yes", kWinDefault, true, kDefaultTncPort},
        ParseCase{"ScreenshotYesSpaced", kWindowsPathStyle, "SCREENSHOT=NO\nSCREENSHOT = YES\n", kWinDefault, true,
                  kDefaultTncPort},
        ParseCase{"ScreenshotNoHides", kWindowsPathStyle, "SCREENSHOT=NO\n", kWinDefault, false, kDefaultTncPort},
        ParseCase{"ScreenshotEmptyHides", kWindowsPathStyle, "SCREENSHOT=\n", kWinDefault, false, kDefaultTncPort},
        ParseCase{"ScreenshotOtherWordHides", kPosixPathStyle, "screenshot = yes please\n", kPosixDefault, false,
                  kDefaultTncPort},
        ParseCase{"LineWithoutEqualsChangesNothing", kWindowsPathStyle, "SCREENSHOT=NO\nSCREENSHOT\n", kWinDefault,
                  false, kDefaultTncPort},
        ParseCase{"LineWithoutEqualsLeavesDefault", kWindowsPathStyle, "SCREENSHOT\nIMAGE_PATH\n", kWinDefault, true,
                  kDefaultTncPort},
        ParseCase{"HashInFirstColumnIsComment", kWindowsPathStyle, "#SCREENSHOT=NO\n#IMAGE_PATH=X:\\\n", kWinDefault,
                  true, kDefaultTncPort},
        ParseCase{"SpaceThenHashIsReadAndIgnored", kWindowsPathStyle, " #SCREENSHOT=NO\n", kWinDefault, true,
                  kDefaultTncPort},
        ParseCase{"FirstEqualsSplits", kWindowsPathStyle, "IMAGE_PATH=C:\\A=B\\\n", "C:\\A=B\\", true, kDefaultTncPort},
        ParseCase{"LastOccurrenceWins", kWindowsPathStyle, "IMAGE_PATH=C:\\FIRST\\\nIMAGE_PATH=C:\\SECOND\\\n",
                  "C:\\SECOND\\", true, kDefaultTncPort},
        ParseCase{"UnknownKeysIgnored", kPosixPathStyle, "COLOUR=red\nIMAGE_PATHS=/x/\n=/y/\n", kPosixDefault, true,
                  kDefaultTncPort},
        ParseCase{"EmptyAndBlankLinesSkipped", kPosixPathStyle, "\n\n   \nSCREENSHOT=no\n\n", kPosixDefault, false,
                  kDefaultTncPort},
        ParseCase{"WithoutFinalSeparatorKept", kWindowsPathStyle, "IMAGE_PATH=D:\\SHOTS", "D:\\SHOTS", true,
                  kDefaultTncPort},
        ParseCase{"CrLfAndCrLineEnds", kPosixPathStyle, "IMAGE_PATH=/a/\r\nSCREENSHOT=NO\rTNC_PORT=/dev/ttyUSB0\r\n",
                  "/a/", false, "/dev/ttyUSB0"},
        ParseCase{"ByteOrderMarkIgnored", kPosixPathStyle, "\xEF\xBB\xBFSCREENSHOT=NO\n", kPosixDefault, false,
                  kDefaultTncPort},
        ParseCase{"TabsAroundKeyAndValue", kPosixPathStyle, "\tIMAGE_PATH\t=\t/tabbed/\t\n", "/tabbed/", true,
                  kDefaultTncPort},
        ParseCase{"TncPortKeptAsWritten", kWindowsPathStyle, "tnc_port = com3 \n", kWinDefault, true, "com3"},
        ParseCase{"TncPortLastWins", kPosixPathStyle, "TNC_PORT=/dev/ttyS0\nTNC_PORT=/dev/ttyACM1\n", kPosixDefault,
                  true, "/dev/ttyACM1"},
        ParseCase{"NonAsciiPathBytesKept", kWindowsPathStyle, "IMAGE_PATH=c:\\b\xC3\xA4r\\\n", "C:\\B\xC3\xA4R\\",
                  true, kDefaultTncPort}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(DefaultConfiguration, AppendsTheSeparatorOnce)
{
    EXPECT_EQ(DefaultConfiguration("/opt/orvex", kPosixPathStyle).imageDirectory, "/opt/orvex/");
    EXPECT_EQ(DefaultConfiguration("/", kPosixPathStyle).imageDirectory, "/");
    EXPECT_EQ(DefaultConfiguration("C:\\Program Files\\ORVEX", kWindowsPathStyle).imageDirectory,
              "C:\\Program Files\\ORVEX\\");
    const Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    EXPECT_TRUE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, kDefaultTncPort);
}

class ReadConfiguration : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string defaultDirectory() const { return QDir::toNativeSeparators(dir.path()).toStdString() + kNativePathStyle.separator; }
};

TEST_F(ReadConfiguration, ReadsConfIniFromTheProgramDirectory)
{
    QFile file(dir.filePath("conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# screenshots\nIMAGE_PATH = /srv/Shots/\nSCREENSHOT=no\nTNC_PORT=/dev/ttyUSB1\n");
    file.close();
    const Configuration config = readConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, kNativePathStyle.caseSensitive ? "/srv/Shots/" : "/SRV/SHOTS/");
    EXPECT_FALSE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, "/dev/ttyUSB1");
}

TEST_F(ReadConfiguration, MissingFileLeavesDefaults)
{
    const Configuration config = readConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, kDefaultTncPort);
}

TEST_F(ReadConfiguration, UnreadableFileLeavesDefaults)
{
    // A folder of that name cannot be read as a file, whoever runs the test.
    ASSERT_TRUE(QDir(dir.path()).mkdir("conf.ini"));
    const Configuration config = readConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
}

}  // namespace
}  // namespace orvex
