// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini: the line rules, the three keys and the loader's fallbacks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ConfigFile.h"

namespace orvex {
namespace {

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

class ReadConfiguration : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string defaultDirectory() const
    {
        return QDir::toNativeSeparators(dir.path()).toStdString() + kNativePathStyle.separator;
    }
};

TEST_F(ReadConfiguration, ReadsConfIniFromTheProgramDirectory)
{
    QFile file(dir.filePath("conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# screenshots\nIMAGE_PATH = /srv/Shots/\nSCREENSHOT=no\nTNC_PORT=/dev/ttyUSB1\n");
    file.close();
    const Configuration config = orvex::ReadConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, kNativePathStyle.caseSensitive ? "/srv/Shots/" : "/SRV/SHOTS/");
    EXPECT_FALSE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, "/dev/ttyUSB1");
}

TEST_F(ReadConfiguration, MissingFileLeavesDefaults)
{
    const Configuration config = orvex::ReadConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
    EXPECT_EQ(config.tncPort, kDefaultTncPort.c_str());
}

TEST_F(ReadConfiguration, UnreadableFileLeavesDefaults)
{
    // A folder of that name cannot be read as a file, whoever runs the test.
    ASSERT_TRUE(QDir(dir.path()).mkdir("conf.ini"));
    const Configuration config = orvex::ReadConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_TRUE(config.screenshotButtonVisible);
}

// A conf.ini that is no settings file at all: the defaults stand, at once.
struct HostileConfCase {
    const char* name;
    std::function<void(const QString& path)> make;
};

class HostileConfIni : public ReadConfiguration, public ::testing::WithParamInterface<HostileConfCase> {};

TEST_P(HostileConfIni, LeavesTheDefaultsWithoutHangingOrFillingMemory)
{
    const QString path = dir.filePath("conf.ini");
    GetParam().make(path);
    const Configuration config = orvex::ReadConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_EQ(config.tncPort, kDefaultTncPort.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileConfIni,
    ::testing::Values(HostileConfCase{"FifoWithoutWriter",
                                      [](const QString& path) {
                                          ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0);
                                      }},
                      HostileConfCase{"LinkToDevZero",
                                      [](const QString& path) {
                                          ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
                                      }},
                      HostileConfCase{"LargerThanTheBound",
                                      [](const QString& path) {
                                          QFile file(path);
                                          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                          file.write("TNC_PORT=/dev/ttyUSB9\n");
                                          file.write(QByteArray(qsizetype(kConfigFileMaxBytes), '#'));
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// --config, then the user's configuration folder, then the program's
// folder: each key from the first file that sets it.
TEST_F(ReadConfiguration, FirstFileThatSetsAKeyDecidesIt)
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/ORVEX Telemetry Decoder");
    ASSERT_TRUE(user.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << "tests keep to a scratch home";
    const QString program = dir.filePath("bin");
    const QString given = dir.filePath("given.ini");
    const QStringList files = ConfigurationFiles(program, given);
    ASSERT_EQ(files, (QStringList{given, user + "/conf.ini", program + "/conf.ini"}));
    EXPECT_EQ(ConfigurationFiles(program).size(), 2);

    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(files[2], "IMAGE_PATH=/program/\nSCREENSHOT=no\nTNC_PORT=/dev/program\nTNC_FRAMING=KISS\n");
    write(files[1], "SCREENSHOT=yes\nTNC_PORT=/dev/user\n");
    write(files[0], "TNC_PORT=/dev/given\n");
    Configuration config = ReadConfigurationFiles(program, files);
    EXPECT_EQ(config.tncPort, "/dev/given");       // --config
    EXPECT_TRUE(config.screenshotButtonVisible);   // the user's folder
    EXPECT_EQ(config.imageDirectory, "/program/"); // the program's folder
    EXPECT_EQ(config.tncFraming, "KISS");

    // A missing file is passed over.
    QFile::remove(files[0]);
    config = ReadConfigurationFiles(program, files);
    EXPECT_EQ(config.tncPort, "/dev/user");
    QDir(user).removeRecursively();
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

// A program folder that cannot be written, with a home of the test's own.
class UnwritableProgramFolder : public ReadConfiguration {
protected:
    QString home = dir.filePath("home");
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME"); // no user-dirs.dirs: Pictures under HOME
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        if (!oldConfigHome.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }
    std::string pictures() const
    {
        return QDir::toNativeSeparators(QDir(home).filePath("Pictures")).toStdString() +
               kNativePathStyle.separator;
    }
};

TEST_F(UnwritableProgramFolder, ScreenshotsGoToThePicturesFolderWhichIsMade)
{
    // Folders nobody can write to, root included: one that does not exist and
    // the kernel's /proc; with a read-only mode for everyone else.
    QStringList folders{dir.filePath("removed")};
    if (QFileInfo(QStringLiteral("/proc")).isDir())
        folders << QStringLiteral("/proc");
    const QString readOnly = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    if (!DirectoryWritable(readOnly))
        folders << readOnly;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(DirectoryWritable(folder));
        QDir(home).rmdir("Pictures");
        const Configuration config = orvex::ReadConfiguration(folder);
        EXPECT_EQ(config.imageDirectory, pictures());
        EXPECT_TRUE(QFileInfo(QDir(home).filePath("Pictures")).isDir());
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(UnwritableProgramFolder, WritableProgramFolderStaysAndLeavesNoTrace)
{
    const Configuration config = orvex::ReadConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("Pictures")));
    // The probe file is gone again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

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

} // namespace
} // namespace orvex
