// SPDX-License-Identifier: GPL-3.0-or-later
// export --output alarms gives the episodes orvex-decode --all-records gives
// on the imported file, judged by the same limits, and --fail-on sets the
// exit status.
#include <gtest/gtest.h>

#include <map>

#include "ArchiveTestSupport.h"
#include "ScopedEnvironment.h"

namespace orvex::archivetest {
namespace {

// The user's configuration folder of every run here is an empty scratch one,
// so only --limits and the limits beside the programs count.
class ArchiveAlarms : public ::testing::Test {
protected:
    // A simulator pass with the anomalies, imported into a new archive.
    std::string importedPass(const std::string& name, std::vector<std::string> args)
    {
        const std::string file = dir.path(name + ".kss");
        args.insert(args.end(), {"-o", file});
        Simulate(args);
        const std::string location = dir.path(name + ".sqlite");
        ArchiveOk(location, {"import", "--station", "S1", file});
        m_files[location] = file;
        return location;
    }
    const std::string& fileOf(const std::string& location) { return m_files[location]; }

    ScratchDir dir;

private:
    scratch::ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", dir.path("config")};
    std::map<std::string, std::string> m_files;
};

TEST_F(ArchiveAlarms, ExportEqualsDecodeOfEveryRecord)
{
    // Bat0 Volt 7.0 is critical on B, Spinrate Z 6 a warning on A and C, OBC
    // Curr 150 on every satellite; past the store's 1000 records of a kind.
    const std::string location =
        importedPass("anomaly", {"--sats", "ABC", "--duration", "40m", "--cadence", "5", "--anomaly",
                                 "Bat0 Volt=7.0@2m+1m/B", "--anomaly", "Spinrate Z=6@4m+30s/AC", "--anomaly",
                                 "OBC Curr=150@30m+2m"});
    const std::string tight = dir.file("tight.ini", "Bat0 Volt = 7.9, 8.0, 8.1, 8.2\n");
    const std::vector<std::vector<std::string>> cases{
        {}, {"--time", "iso"}, {"--limits", tight}, {"--limits", tight, "--time", "iso"}};
    for (const std::vector<std::string>& extra : cases) {
        std::vector<std::string> decode{"--all-records", "--output", "alarms", fileOf(location)};
        std::vector<std::string> exportArgs{"export", "--output", "alarms"};
        decode.insert(decode.begin(), extra.begin(), extra.end());
        exportArgs.insert(exportArgs.end(), extra.begin(), extra.end());
        const std::string decoded = DecodeOk(decode);
        const std::string exported = ArchiveOk(location, exportArgs);
        EXPECT_GT(TextLines(decoded).size(), 5u) << decoded;
        EXPECT_EQ(exported, decoded) << (extra.empty() ? "" : extra.front());
    }
}

TEST_F(ArchiveAlarms, FailOnSetsTheExitStatus)
{
    const std::string critical =
        importedPass("critical", {"--sats", "AB", "--duration", "6m", "--cadence", "20", "--anomaly",
                                  "Bat0 Volt=7.0@2m+1m/B", "--anomaly", "Spinrate Z=6@4m+30s/A"});
    const std::string warning =
        importedPass("warning", {"--sats", "A", "--duration", "3m", "--anomaly", "Spinrate Z=6@1m+30s"});
    const std::string nominal = importedPass("nominal", {"--sats", "AB", "--duration", "5m"});
    struct Case {
        std::string location;
        std::string level;
        int exitCode;
    };
    for (const Case& c : std::vector<Case>{{critical, "critical", 3},
                                           {critical, "warning", 3},
                                           {warning, "critical", 0},
                                           {warning, "warning", 3},
                                           {nominal, "warning", 0}}) {
        const RunResult r = Archive(c.location, {"export", "--output", "alarms", "--fail-on", c.level});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.location << " --fail-on " << c.level << '\n' << r.err;
        EXPECT_EQ(r.out.rfind("parameter,source,level,first,last,records,worst\n", 0), 0u) << r.out;
    }

    // Both only with the alarms listing; a limits file that cannot be read
    // stops the export.
    EXPECT_EQ(Archive(critical, {"export", "--fail-on", "warning"}).exitCode, 2);
    EXPECT_EQ(Archive(critical, {"export", "--output", "eps", "--limits", dir.path("none.ini")}).exitCode, 2);
    EXPECT_EQ(Archive(critical, {"export", "--output", "alarms", "--fail-on", "bad"}).exitCode, 2);
    const RunResult missing =
        Archive(critical, {"export", "--output", "alarms", "--limits", dir.path("none.ini")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("orvex-archive: " + dir.path("none.ini") + ": "), std::string::npos)
        << missing.err;
}

} // namespace
} // namespace orvex::archivetest
