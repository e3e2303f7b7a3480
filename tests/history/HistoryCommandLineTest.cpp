// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-telemetry --history: its arguments, and the archive it reads found
// as the main window finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HistoryCommandLine.h"
#include "ScopedEnvironment.h"
#include "ScratchFiles.h"

namespace orvex {
namespace {

using scratch::ScopedEnvironment;
using scratch::ScratchDir;

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(HistoryCommandLine, ParsesTheHistoryForm)
{
    const HistoryArguments plain = ParseHistoryArguments({"a.kss", "b.kss"});
    EXPECT_FALSE(plain.history);
    EXPECT_TRUE(plain.error.isEmpty());

    const HistoryArguments all =
        ParseHistoryArguments({"--config", "my.ini", "--history", "bat0 temp", "--archive", "x.sqlite"});
    EXPECT_TRUE(all.history);
    EXPECT_TRUE(all.error.isEmpty()) << all.error.toStdString();
    EXPECT_EQ(all.parameter, 17);
    EXPECT_EQ(all.configFile, QStringLiteral("my.ini"));
    EXPECT_EQ(all.archive, "x.sqlite");

    struct Case {
        QStringList arguments;
        QString error;
    };
    const Case refused[] = {
        {{"--history", "Bat0 Tmp"}, "no parameter is called 'Bat0 Tmp'"},
        {{"--history", "Bat0 Temp", "Bat1 Temp"}, "--history takes one parameter caption"},
        {{"--history", "--archive"}, "--archive needs a location"},
        {{"--history", "--output", "x"}, "unknown option '--output'"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(ParseHistoryArguments(c.arguments).error, c.error) << c.arguments.join(' ').toStdString();
}

// --archive, else ARCHIVE of the first conf.ini that sets it (--config, the
// user's, the program's), else ORVEX_ARCHIVE, else the default file.
TEST(HistoryCommandLine, FindsTheArchiveAsTheMainWindowDoes)
{
    ScratchDir dir;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", dir.path("config"));
    ScopedEnvironment dataHome("XDG_DATA_HOME", dir.path("data"));
    const std::string program = dir.path("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(dir.path("config/ORVEX Telemetry Decoder"));
    const std::string user = dir.path("config/ORVEX Telemetry Decoder/conf.ini");
    const std::string beside = program + "/conf.ini";
    const std::string explicitFile = dir.path("explicit.ini");
    const std::string defaultFile = dir.path("data") + "/ORVEX Telemetry Decoder/archive.sqlite";

    struct Case {
        const char* what;
        std::string userConf;
        std::string programConf;
        std::string explicitConf;
        std::string environment;
        std::string archiveOption;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing set", "", "", "", "", "", defaultFile},
        {"environment", "", "", "", "env.sqlite", "", "env.sqlite"},
        {"program's conf.ini over the environment", "", "ARCHIVE=prog.sqlite\n", "", "env.sqlite", "",
         "prog.sqlite"},
        {"user's conf.ini over the program's", "ARCHIVE = postgresql:///m\n", "ARCHIVE=prog.sqlite\n", "", "",
         "", "postgresql:///m"},
        {"--config over the user's", "ARCHIVE=user.sqlite\n", "", "ARCHIVE=explicit.sqlite\n", "", "",
         "explicit.sqlite"},
        {"ARCHIVE=NO reads the environment's", "ARCHIVE=NO\n", "", "", "env.sqlite", "", "env.sqlite"},
        {"--archive over everything", "ARCHIVE=user.sqlite\n", "", "", "env.sqlite", "given.sqlite",
         "given.sqlite"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(user);
        std::filesystem::remove(beside);
        std::filesystem::remove(explicitFile);
        if (!c.userConf.empty())
            WriteText(user, c.userConf);
        if (!c.programConf.empty())
            WriteText(beside, c.programConf);
        if (!c.explicitConf.empty())
            WriteText(explicitFile, c.explicitConf);
        ScopedEnvironment environment("ORVEX_ARCHIVE", c.environment);
        QStringList arguments;
        if (!c.explicitConf.empty())
            arguments << "--config" << QString::fromStdString(explicitFile);
        arguments << "--history";
        if (!c.archiveOption.empty())
            arguments << "--archive" << QString::fromStdString(c.archiveOption);
        const HistoryArguments parsed = ParseHistoryArguments(arguments);
        ASSERT_TRUE(parsed.history) << c.what;
        EXPECT_EQ(HistoryOptionsFromArguments(parsed, QString::fromStdString(program)).location, c.expected)
            << c.what;
    }
}

} // namespace
} // namespace orvex
