// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-archive works on the archive the window and the History window use:
// --archive, else ARCHIVE of the first conf.ini that sets it (--config, the
// user's, the program's), else ORVEX_ARCHIVE, else the default file. The
// rule itself is ChosenArchiveLocation; the History window's table is in
// tests/history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Archive.h"
#include "ArchiveTestSupport.h"
#include "Configuration.h"
#include "ScopedEnvironment.h"

namespace orvex::archivetest {
namespace {

namespace fs = std::filesystem;
using scratch::ScopedEnvironment;

struct LookupCase {
    const char* name;
    std::string userConf;     // the user's conf.ini; empty: none
    std::string explicitConf; // --config FILE; empty: none
    std::string environment;  // ORVEX_ARCHIVE
    std::string archive;      // --archive
    std::string expected;     // relative to the test's folder; DATA: the default
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class ArchiveLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ArchiveLookupTest, ImportGoesToTheArchiveTheWindowUses)
{
    const LookupCase& c = GetParam();
    ScratchDir dir;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", dir.path("config"));
    ScopedEnvironment dataHome("XDG_DATA_HOME", dir.path("data"));
    ScopedEnvironment environment("ORVEX_ARCHIVE", c.environment.empty() ? "" : dir.path(c.environment));
    const auto conf = [&](const std::string& path, const std::string& archive) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "# settings\nARCHIVE = " << (archive == "NO" ? archive : dir.path(archive))
                            << "\n";
    };
    if (!c.userConf.empty())
        conf(dir.path("config/ORVEX Telemetry Decoder/conf.ini"), c.userConf);
    std::vector<std::string> args;
    if (!c.explicitConf.empty()) {
        conf(dir.path("given.ini"), c.explicitConf);
        args.insert(args.end(), {"--config", dir.path("given.ini")});
    }
    if (!c.archive.empty())
        args.insert(args.end(), {"--archive", dir.path(c.archive)});
    const std::string pass = std::string(ORVEX_SOURCE_DIR) + "/examples/sample-pass.kss";
    args.insert(args.end(), {"import", "--station", "lookup", pass});

    const RunResult r = RunTool(Tool("orvex-archive"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected =
        c.expected == "DATA" ? dir.path("data/ORVEX Telemetry Decoder/archive.sqlite") : dir.path(c.expected);
    EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
    // Nothing went anywhere else.
    for (const char* other : {"user.sqlite", "given.sqlite", "env.sqlite", "option.sqlite"}) {
        if (dir.path(other) != expected) {
            EXPECT_FALSE(fs::exists(dir.path(other))) << other;
        }
    }
    if (c.expected != "DATA") {
        EXPECT_FALSE(fs::exists(dir.path("data"))) << "the default archive was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ArchiveLookupTest,
    ::testing::Values(
        LookupCase{"NothingSet", "", "", "", "", "DATA"},
        LookupCase{"Environment", "", "", "env.sqlite", "", "env.sqlite"},
        LookupCase{"UsersConfIniOverTheEnvironment", "user.sqlite", "", "env.sqlite", "", "user.sqlite"},
        LookupCase{"ConfigOverTheUsers", "user.sqlite", "given.sqlite", "env.sqlite", "", "given.sqlite"},
        LookupCase{"ArchiveNoReadsTheEnvironment", "NO", "", "env.sqlite", "", "env.sqlite"},
        LookupCase{"ArchiveOptionOverEverything", "user.sqlite", "given.sqlite", "env.sqlite",
                   "option.sqlite", "option.sqlite"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule alone, with the program's conf.ini too (the tools' own folder is
// the build's, so the program's place is tried here).
TEST(ArchiveLookup, ProgramsConfIniComesAfterTheUsers)
{
    ScratchDir dir;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", dir.path("config"));
    ScopedEnvironment environment("ORVEX_ARCHIVE", "env.sqlite");
    const std::string program = dir.path("program");
    fs::create_directories(program);
    std::ofstream(program + "/conf.ini") << "ARCHIVE=program.sqlite\n";
    const auto chosen = [&](const std::string& given) {
        return archive::ChosenArchiveLocation(
            given, ReadConfigurationFiles(program, ConfigurationFiles(program)).archive);
    };
    EXPECT_EQ(chosen(""), "program.sqlite");
    EXPECT_EQ(chosen("given.sqlite"), "given.sqlite");
    fs::create_directories(dir.path("config/ORVEX Telemetry Decoder"));
    std::ofstream(dir.path("config/ORVEX Telemetry Decoder/conf.ini")) << "ARCHIVE=user.sqlite\n";
    EXPECT_EQ(chosen(""), "user.sqlite");
}

} // namespace
} // namespace orvex::archivetest
