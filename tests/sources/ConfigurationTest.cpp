// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini: the line rules, the keys, the files in their order and the
// reader's fallbacks, and the --config option every program takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "AppFolders.h"
#include "ArgumentError.h"
#include "Configuration.h"
#include "ScopedEnvironment.h"
#include "ScratchFiles.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using scratch::ScratchDir;

struct ParseCase {
    const char* name;
    PathStyle style;
    const char* text;
    const char* imageDirectory; // expected
    bool visible;               // expected
    const char* tncPort;        // expected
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
        ParseCase{"EmptyFile", kWindowsPathStyle, "", kWinDefault, true, kDefaultTncPort.c_str()},
        ParseCase{"PathUpperCasedAndTrimmedOnWindows", kWindowsPathStyle, "image_path = d:\\shots\\\n",
                  "D:\\SHOTS\\", true, kDefaultTncPort.c_str()},
        ParseCase{"PathKeepsCaseWhereNamesAreCaseSensitive", kPosixPathStyle,
                  "image_path = /home/Ann/Shots/ \n", "/home/Ann/Shots/", true, kDefaultTncPort.c_str()},
        ParseCase{"ScreenshotYesLowerCase", kWindowsPathStyle, "SCREENSHOT=yes", kWinDefault, true,
                  kDefaultTncPort.c_str()},
        ParseCase{"ScreenshotYesSpaced", kWindowsPathStyle, "SCREENSHOT=NO\nSCREENSHOT = YES\n", kWinDefault,
                  true, kDefaultTncPort.c_str()},
        ParseCase{"ScreenshotNoHides", kWindowsPathStyle, "SCREENSHOT=NO\n", kWinDefault, false,
                  kDefaultTncPort.c_str()},
        ParseCase{"ScreenshotEmptyHides", kWindowsPathStyle, "SCREENSHOT=\n", kWinDefault, false,
                  kDefaultTncPort.c_str()},
        ParseCase{"ScreenshotOtherWordHides", kPosixPathStyle, "screenshot = yes please\n", kPosixDefault,
                  false, kDefaultTncPort.c_str()},
        ParseCase{"LineWithoutEqualsChangesNothing", kWindowsPathStyle, "SCREENSHOT=NO\nSCREENSHOT\n",
                  kWinDefault, false, kDefaultTncPort.c_str()},
        ParseCase{"LineWithoutEqualsLeavesDefault", kWindowsPathStyle, "SCREENSHOT\nIMAGE_PATH\n",
                  kWinDefault, true, kDefaultTncPort.c_str()},
        ParseCase{"HashInFirstColumnIsComment", kWindowsPathStyle, "#SCREENSHOT=NO\n#IMAGE_PATH=X:\\\n",
                  kWinDefault, true, kDefaultTncPort.c_str()},
        ParseCase{"SpaceThenHashIsReadAndIgnored", kWindowsPathStyle, " #SCREENSHOT=NO\n", kWinDefault, true,
                  kDefaultTncPort.c_str()},
        ParseCase{"FirstEqualsSplits", kWindowsPathStyle, "IMAGE_PATH=C:\\A=B\\\n", "C:\\A=B\\", true,
                  kDefaultTncPort.c_str()},
        ParseCase{"LastOccurrenceWins", kWindowsPathStyle,
                  "IMAGE_PATH=C:\\FIRST\\\nIMAGE_PATH=C:\\SECOND\\\n", "C:\\SECOND\\", true,
                  kDefaultTncPort.c_str()},
        ParseCase{"UnknownKeysIgnored", kPosixPathStyle, "COLOUR=red\nIMAGE_PATHS=/x/\n=/y/\n", kPosixDefault,
                  true, kDefaultTncPort.c_str()},
        ParseCase{"EmptyAndBlankLinesSkipped", kPosixPathStyle, "\n\n   \nSCREENSHOT=no\n\n", kPosixDefault,
                  false, kDefaultTncPort.c_str()},
        ParseCase{"WithoutFinalSeparatorKept", kWindowsPathStyle, "IMAGE_PATH=D:\\SHOTS", "D:\\SHOTS", true,
                  kDefaultTncPort.c_str()},
        ParseCase{"CrLfAndCrLineEnds", kPosixPathStyle,
                  "IMAGE_PATH=/a/\r\nSCREENSHOT=NO\rTNC_PORT=/dev/ttyUSB0\r\n", "/a/", false, "/dev/ttyUSB0"},
        ParseCase{"ByteOrderMarkIgnored", kPosixPathStyle, "\xEF\xBB\xBFSCREENSHOT=NO\n", kPosixDefault,
                  false, kDefaultTncPort.c_str()},
        ParseCase{"TabsAroundKeyAndValue", kPosixPathStyle, "\tIMAGE_PATH\t=\t/tabbed/\t\n", "/tabbed/", true,
                  kDefaultTncPort.c_str()},
        ParseCase{"TncPortKeptAsWritten", kWindowsPathStyle, "tnc_port = com3 \n", kWinDefault, true, "com3"},
        ParseCase{"TncPortLastWins", kPosixPathStyle, "TNC_PORT=/dev/ttyS0\nTNC_PORT=/dev/ttyACM1\n",
                  kPosixDefault, true, "/dev/ttyACM1"},
        ParseCase{"NonAsciiPathBytesKept", kWindowsPathStyle, "IMAGE_PATH=c:\\b\xC3\xA4r\\\n",
                  "C:\\B\xC3\xA4R\\", true, kDefaultTncPort.c_str()}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(DefaultConfiguration, AppendsTheSeparatorOnce)
{
    EXPECT_EQ(DefaultConfiguration("/opt/orvex", kPosixPathStyle).imageDirectory, "/opt/orvex/");
    EXPECT_EQ(DefaultConfiguration("/", kPosixPathStyle).imageDirectory, "/");
    EXPECT_EQ(DefaultConfiguration("C:\\Program Files\\ORVEX", kWindowsPathStyle).imageDirectory,
              "C:\\Program Files\\ORVEX\\");
    const Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    EXPECT_TRUE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, kDefaultTncPort.c_str());
}

// The reader over files of a folder of the test's own, with the user's
// configuration folder in it too.
class ReadConfiguration : public ::testing::Test {
protected:
    ScratchDir dir;
    scratch::ScopedEnvironment configHome{"XDG_CONFIG_HOME", dir.path("config")};
    std::string program = dir.dir();
    std::string programFile = JoinPath(program, kConfigFileName);

    Configuration read() const { return ReadConfigurationFiles(program, {programFile}); }
    std::string defaultDirectory() const { return program + kNativePathStyle.separator; }
};

TEST_F(ReadConfiguration, ReadsConfIniFromTheProgramDirectory)
{
    dir.file(kConfigFileName,
             std::string("# screenshots\nIMAGE_PATH = /srv/Shots/\nSCREENSHOT=no\nTNC_PORT=/dev/ttyUSB1\n"));
    const Configuration config = read();
    EXPECT_EQ(config.imageDirectory, kNativePathStyle.caseSensitive ? "/srv/Shots/" : "/SRV/SHOTS/");
    EXPECT_FALSE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, "/dev/ttyUSB1");
}

TEST_F(ReadConfiguration, MissingFileLeavesDefaults)
{
    const Configuration config = read();
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, kDefaultTncPort);
}

TEST_F(ReadConfiguration, UnreadableFileLeavesDefaults)
{
    // A folder of that name cannot be read as a file, whoever runs the test.
    fs::create_directory(programFile);
    const Configuration config = read();
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
}

// A conf.ini that is no settings file at all: the defaults stand, at once.
struct HostileConfCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

class HostileConfIni : public ReadConfiguration, public ::testing::WithParamInterface<HostileConfCase> {};

TEST_P(HostileConfIni, LeavesTheDefaultsWithoutHangingOrFillingMemory)
{
    GetParam().make(programFile);
    const Configuration config = read();
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_EQ(config.tncPort, kDefaultTncPort);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileConfIni,
                         ::testing::Values(HostileConfCase{"FifoWithoutWriter",
                                                           [](const std::string& path) {
                                                               ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                                           }},
                                           HostileConfCase{"LinkToDevZero",
                                                           [](const std::string& path) {
                                                               fs::create_symlink("/dev/zero", path);
                                                           }},
                                           HostileConfCase{"LargerThanTheBound",
                                                           [](const std::string& path) {
                                                               std::ofstream file(path, std::ios::binary);
                                                               file << "TNC_PORT=/dev/ttyUSB9\n"
                                                                    << std::string(kConfigFileMaxBytes, '#');
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

// --config, then the user's configuration folder, then the program's
// folder: each key from the first file that sets it.
TEST_F(ReadConfiguration, FirstFileThatSetsAKeyDecidesIt)
{
    const std::string user = dir.path("config/ORVEX Telemetry Decoder");
    const std::string bin = dir.path("bin");
    const std::string given = dir.path("given.ini");
    const std::vector<std::string> files = ConfigurationFiles(bin, given);
    ASSERT_EQ(files, (std::vector<std::string>{given, user + "/conf.ini", bin + "/conf.ini"}));
    EXPECT_EQ(ConfigurationFiles(bin).size(), 2u);

    const auto write = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(files[2], "IMAGE_PATH=/program/\nSCREENSHOT=no\nTNC_PORT=/dev/program\nTNC_FRAMING=KISS\n");
    write(files[1], "SCREENSHOT=yes\nTNC_PORT=/dev/user\n");
    write(files[0], "TNC_PORT=/dev/given\n");
    Configuration config = ReadConfigurationFiles(bin, files);
    EXPECT_EQ(config.tncPort, "/dev/given");       // --config
    EXPECT_TRUE(config.screenshotButtonVisible);   // the user's folder
    EXPECT_EQ(config.imageDirectory, "/program/"); // the program's folder
    EXPECT_EQ(config.tncFraming, "KISS");

    // A missing file is passed over.
    fs::remove(files[0]);
    config = ReadConfigurationFiles(bin, files);
    EXPECT_EQ(config.tncPort, "/dev/user");
}

struct FallbackCase {
    const char* name;
    const char* text; // conf.ini
    bool programWritable;
    const char* pictures;
    const char* expected; // imageDirectory
};

class PicturesFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PicturesFallback, OnlyWithoutImagePathAndWithoutAWritableProgramFolder)
{
    const FallbackCase& c = GetParam();
    Configuration config = DefaultConfiguration("/usr/bin", kPosixPathStyle);
    ApplyConfigurationText(config, c.text, kPosixPathStyle);
    ApplyPicturesFallback(config, c.programWritable, c.pictures, kPosixPathStyle);
    EXPECT_EQ(config.imageDirectory, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PicturesFallback,
    ::testing::Values(
        FallbackCase{"ReadOnlyProgramFolder", "", false, "/home/ann/Pictures", "/home/ann/Pictures/"},
        FallbackCase{"SeparatorNotDoubled", "SCREENSHOT=YES\n", false, "/home/ann/Pictures/",
                     "/home/ann/Pictures/"},
        FallbackCase{"WritableProgramFolder", "", true, "/home/ann/Pictures", "/usr/bin/"},
        FallbackCase{"ImagePathWins", "IMAGE_PATH=/srv/shots/\n", false, "/home/ann/Pictures", "/srv/shots/"},
        FallbackCase{"EmptyImagePathStillWins", "IMAGE_PATH=\n", false, "/home/ann/Pictures", ""},
        FallbackCase{"NoPicturesFolderKnown", "", false, "", "/usr/bin/"}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(AlarmSettings, LimitsPathNotifyAndStaleSeconds)
{
    struct Case {
        const char* text;
        std::string limitsPath;
        std::string notify;
        int stale;
    };
    for (const Case& c : {Case{"", "", "NONE", 120},
                          Case{"LIMITS_PATH = /srv/My Limits.ini \nalarm_notify=sound\nSTALE_SECONDS=30\n",
                               "/srv/My Limits.ini", "SOUND", 30},
                          Case{"STALE_SECONDS=0\n", "", "NONE", 120},
                          Case{"STALE_SECONDS=ten\nALARM_NOTIFY=Desktop\n", "", "DESKTOP", 120},
                          Case{"STALE_SECONDS=90000\n", "", "NONE", 120}}) {
        SCOPED_TRACE(c.text);
        Configuration config = DefaultConfiguration("/usr/bin", kPosixPathStyle);
        ApplyConfigurationText(config, c.text, kPosixPathStyle);
        EXPECT_EQ(config.limitsPath, c.limitsPath);
        EXPECT_EQ(config.alarmNotify, c.notify);
        EXPECT_EQ(config.staleSeconds, c.stale);
    }
}

TEST(MqttSetting, KeptAsWrittenAndNoneByDefault)
{
    Configuration config = DefaultConfiguration("/usr/bin", kPosixPathStyle);
    EXPECT_EQ(config.mqtt, "");
    ApplyConfigurationText(config, "mqtt = mqtt://ops:p=w@broker:1884/Site \n", kPosixPathStyle);
    EXPECT_EQ(config.mqtt, "mqtt://ops:p=w@broker:1884/Site");
}

// --config FILE is taken the same way by every program that reads conf.ini.
struct ConfigOptionCase {
    const char* name;
    std::vector<std::string> args; // "GIVEN" stands for a readable file
    std::size_t at;
    std::optional<std::string> file; // "GIVEN" again; nothing for no --config
    std::size_t atAfter;
    std::string error; // the ArgumentError's text; empty when none
};

class ConfigOption : public ::testing::TestWithParam<ConfigOptionCase> {};

TEST_P(ConfigOption, IsTakenOrRefusedWithTheReason)
{
    const ConfigOptionCase& c = GetParam();
    ScratchDir dir;
    const std::string given = dir.file("given.ini", std::string("ARCHIVE=x\n"));
    fs::create_directory(dir.path("folder.ini"));
    const auto filled = [&](std::string text) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"GIVEN", given},
                                       std::pair<std::string, std::string>{"DIR", dir.dir()}})
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
                text.replace(at, from.size(), to);
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(filled(arg));
    std::size_t i = c.at;
    try {
        const std::optional<std::string> file = ConfigOptionAt(args, i);
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(file, c.file ? std::optional(filled(*c.file)) : std::nullopt);
        EXPECT_EQ(i, c.atAfter);
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.what(), filled(c.error));
        EXPECT_EQ(e.option(), "--config");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConfigOption,
    ::testing::Values(
        ConfigOptionCase{"Separate", {"--history", "--config", "GIVEN", "x"}, 1, "GIVEN", 2, ""},
        ConfigOptionCase{"WithEquals", {"--config=GIVEN"}, 0, "GIVEN", 0, ""},
        ConfigOptionCase{"AnotherArgument", {"--configure", "GIVEN"}, 0, std::nullopt, 0, ""},
        ConfigOptionCase{"ValueMissing", {"a.kss", "--config"}, 1, std::nullopt, 1, "--config needs a file"},
        ConfigOptionCase{"FileMissing",
                         {"--config", "DIR/no.ini"},
                         0,
                         std::nullopt,
                         0,
                         "--config: DIR/no.ini cannot be read: No such file or directory"},
        ConfigOptionCase{"EmptyName", {"--config", ""}, 0, std::nullopt, 0, "--config needs a file"},
        ConfigOptionCase{"AFolder",
                         {"--config", "DIR/folder.ini"},
                         0,
                         std::nullopt,
                         0,
                         "--config: DIR/folder.ini cannot be read: Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvex
