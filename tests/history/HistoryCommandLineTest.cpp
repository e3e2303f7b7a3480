// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-telemetry's command line, and the archive --history reads found as
// the main window and orvex-archive find it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ArgumentError.h"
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

// The options in any order; what cannot be understood is said.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments; // "CONF" stands for a readable conf.ini
    bool history;
    std::optional<int> parameter;
    std::string archive;
    std::vector<std::string> files;
    std::string error; // the ArgumentError's text; empty when none
};

class TelemetryArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(TelemetryArgumentsTest, ParsesOrSaysWhatIsWrong)
{
    const ArgumentsCase& c = GetParam();
    ScratchDir dir;
    const std::string conf = dir.file("my.ini", std::string("ARCHIVE=x\n"));
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments)
        if (a == "CONF")
            a = conf;
    const bool config = std::find(c.arguments.begin(), c.arguments.end(), "CONF") != c.arguments.end();
    try {
        const TelemetryArguments parsed = ParseTelemetryArguments(arguments);
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(parsed.history, c.history);
        EXPECT_EQ(parsed.parameter, c.parameter);
        EXPECT_EQ(parsed.archive, c.archive);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.configFile, config ? conf : "");
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TelemetryArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"Files", {"a.kss", "b.txt"}, false, {}, "", {"a.kss", "b.txt"}, ""},
        ArgumentsCase{"ConfigThenFiles", {"--config", "CONF", "a.kss"}, false, {}, "", {"a.kss"}, ""},
        ArgumentsCase{"ConfigAfterFiles", {"a.kss", "--config", "CONF"}, false, {}, "", {"a.kss"}, ""},
        ArgumentsCase{"HistoryForm",
                      {"--config", "CONF", "--history", "bat0 temp", "--archive", "x.sqlite"},
                      true,
                      17,
                      "x.sqlite",
                      {},
                      ""},
        ArgumentsCase{"HistoryAfterArchive",
                      {"--archive", "x.sqlite", "--history", "Bat0 Volt"},
                      true,
                      8,
                      "x.sqlite",
                      {},
                      ""},
        ArgumentsCase{"HistoryLast", {"Bat0 Temp", "--config", "CONF", "--history"}, true, 17, "", {}, ""},
        ArgumentsCase{"HistoryAlone", {"--history"}, true, {}, "", {}, ""},
        ArgumentsCase{"UnknownCaption",
                      {"--history", "Bat0 Tmp"},
                      false,
                      {},
                      "",
                      {},
                      "no parameter is called 'Bat0 Tmp'"},
        ArgumentsCase{"TwoCaptions",
                      {"--history", "Bat0 Temp", "Bat1 Temp"},
                      false,
                      {},
                      "",
                      {},
                      "--history takes one parameter caption"},
        ArgumentsCase{"ArchiveWithoutLocation",
                      {"--history", "--archive"},
                      false,
                      {},
                      "",
                      {},
                      "--archive needs a location"},
        ArgumentsCase{
            "ArchiveEmpty", {"--archive", "", "--history"}, false, {}, "", {}, "--archive needs a location"},
        ArgumentsCase{"ArchiveWithoutHistory",
                      {"--archive", "x.sqlite", "a.kss"},
                      false,
                      {},
                      "",
                      {},
                      "--archive applies to --history only"},
        ArgumentsCase{
            "UnknownOption", {"--history", "--output", "x"}, false, {}, "", {}, "unknown option '--output'"},
        ArgumentsCase{"ConfigMissing",
                      {"--config", "/nonexistent/x.ini", "a.kss"},
                      false,
                      {},
                      "",
                      {},
                      "--config: /nonexistent/x.ini cannot be read: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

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
        std::vector<std::string> arguments;
        if (!c.explicitConf.empty())
            arguments.insert(arguments.end(), {"--config", explicitFile});
        arguments.push_back("--history");
        if (!c.archiveOption.empty())
            arguments.insert(arguments.end(), {"--archive", c.archiveOption});
        const TelemetryArguments parsed = ParseTelemetryArguments(arguments);
        ASSERT_TRUE(parsed.history) << c.what;
        EXPECT_EQ(HistoryOptionsFromArguments(parsed, QString::fromStdString(program)).location, c.expected)
            << c.what;
    }
}

} // namespace
} // namespace orvex
