// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode --output alarms: the episodes of simulator passes with known
// anomalies, the same episodes worked out here from the EPS and ADCS CSVs of
// the same input, the shipped limits on nominal passes, --all-records,
// --limits and --fail-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "ScopedEnvironment.h"

namespace orvex::decodetest {
namespace {

const std::string kHeader = "parameter,source,level,first,last,records,worst";

// The user's configuration folder of every run here is an empty scratch one,
// so only --limits and the limits beside the programs count.
class AlarmsTest : public ::testing::Test {
protected:
    std::string simulate(const std::string& name, std::vector<std::string> args)
    {
        const std::string path = dir.path(name);
        args.insert(args.end(), {"-o", path});
        const RunResult r = RunProgram(kSimulator, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    ScratchDir dir;

private:
    scratch::ScopedEnvironment m_configHome{"XDG_CONFIG_HOME", dir.path("config")};
};

struct Limits {
    std::optional<double> cl, wl, wh, ch;
};

// The episode rule worked out from the record CSVs: rows in record order per
// source, cells compared as numbers, the worst kept as the CSV wrote it. One
// line per episode, as orvex-decode writes it.
std::vector<std::string> EpisodesFromCsv(const std::vector<std::string>& csvs,
                                         const std::map<std::string, Limits>& limits)
{
    struct Episode {
        std::string first, last, level = "warning", worst;
        long records = 0;
        double excess = -1;
    };
    std::vector<std::string> lines;
    for (const std::string& csv : csvs) {
        const auto rows = ParseCsv(csv);
        for (std::size_t column = 3; column < rows.front().size(); ++column) {
            const std::string caption = rows.front()[column].substr(0, rows.front()[column].find(" ("));
            const auto found = limits.find(caption);
            if (found == limits.end())
                continue;
            const Limits& l = found->second;
            const double low = l.wl ? *l.wl : l.cl ? *l.cl : -1e300;
            const double high = l.wh ? *l.wh : l.ch ? *l.ch : 1e300;
            std::map<std::string, Episode> open;
            const auto close = [&](const std::string& source) {
                const Episode& e = open[source];
                lines.push_back(caption + "," + source + "," + e.level + "," + e.first + "," + e.last + "," +
                                std::to_string(e.records) + "," + e.worst);
                open.erase(source);
            };
            for (std::size_t r = 1; r < rows.size(); ++r) {
                const CsvRow& row = rows[r];
                const std::string& source = row[1];
                const double v = std::stod(row[column]);
                const double excess = v < low ? low - v : v > high ? v - high : 0;
                if (excess == 0) {
                    if (open.count(source))
                        close(source);
                    continue;
                }
                Episode& e = open[source];
                if (e.records == 0)
                    e.first = row[2];
                e.last = row[2];
                ++e.records;
                if ((l.cl && v < *l.cl) || (l.ch && v > *l.ch))
                    e.level = "critical";
                if (excess > e.excess) {
                    e.excess = excess;
                    e.worst = row[column];
                }
            }
            while (!open.empty())
                close(open.begin()->first);
        }
    }
    return lines;
}

TEST_F(AlarmsTest, NominalSimulatedPassesRaiseNothingWithTheShippedLimits)
{
    for (const std::string seed : {"1", "5", "23"}) {
        const std::string pass =
            simulate("nominal-" + seed + ".kss", {"--seed", seed, "--duration", "3h", "--cadence", "15"});
        const RunResult r = Decode({"--output", "alarms", "--all-records", "--fail-on", "warning", pass});
        EXPECT_EQ(r.exitCode, 0) << "seed " << seed << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, kHeader + "\n") << "seed " << seed;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(AlarmsTest, ShippedLimitsCoverEveryNumericParameterAndReadWithoutProblems)
{
    // Every line is good: a limits file whose lines all hold leaves stderr empty.
    const RunResult r =
        Decode({"--output", "alarms", "--limits", ORVEX_BIN_DIR "/limits.ini", Example("sample-pass.kss")});
    EXPECT_EQ(r.err, "");
    // One line per parameter but the True/False flags (35 to 46 and 73).
    const std::string text = ReadText(ORVEX_BIN_DIR "/limits.ini");
    const auto truth = ParseCsv(ReadText(Example("sample-pass-truth.csv")));
    ASSERT_EQ(truth.front().size(), 5u + 73u);
    for (int index = 1; index <= 73; ++index) {
        std::string caption = truth.front()[static_cast<std::size_t>(4 + index)];
        caption = caption.substr(0, caption.find(" ("));
        const bool flag = (index >= 35 && index <= 46) || index == 73;
        EXPECT_EQ(text.find("\n" + caption + " = ") != std::string::npos, !flag) << caption;
    }
}

TEST_F(AlarmsTest, AnomaliesGiveTheirEpisodesAndFailOnSetsTheExitStatus)
{
    // Bat0 Volt 7.0 is critical (below 7.2) on satellite B from 2 to 3
    // minutes in; Spinrate Z 6 is a warning (above 5, not above 8) on A.
    const std::string pass =
        simulate("anomaly.kss",
                 {"--sats", "AB", "--duration", "6m", "--cadence", "20", "--truth", dir.path("truth.csv"),
                  "--anomaly", "Bat0 Volt=7.0@2m+1m/B", "--anomaly", "Spinrate Z=6@4m+30s/A"});
    const Truth truth = ReadTruth(dir.path("truth.csv"));
    const RunResult r = Decode({"--output", "alarms", "--time", "iso", pass});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto rows = ParseCsv(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (CsvRow{"parameter", "source", "level", "first", "last", "records", "worst"}));

    // Expected from the truth file: the frames of each source inside the window.
    struct Expected {
        std::string parameter, source, level, worst;
        int column;
        double value;
    };
    const std::vector<Expected> expected{{"Bat0 Volt", "2", "critical", "7", 8, 7},
                                         {"Bat0 Volt", "3", "critical", "7", 8, 7},
                                         {"Spinrate Z", "0", "warning", "6", 49, 6},
                                         {"Spinrate Z", "1", "warning", "6", 49, 6}};
    std::map<std::string, CsvRow> byKey;
    for (std::size_t i = 1; i < rows.size(); ++i)
        byKey[rows[i][0] + "/" + rows[i][1]] = rows[i];
    EXPECT_EQ(byKey.size(), expected.size()) << r.out;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.parameter + " source " + e.source);
        const auto found = byKey.find(e.parameter + "/" + e.source);
        ASSERT_NE(found, byKey.end()) << r.out;
        const CsvRow& row = found->second;
        EXPECT_EQ(row[2], e.level);
        EXPECT_EQ(row[6], e.worst);
        std::vector<std::string> times;
        for (const TruthRow& t : truth.of(e.column < 26 ? "eps" : "adcs", e.source))
            if (std::stod(t.values[static_cast<std::size_t>(e.column - 1)]) == e.value)
                times.push_back(t.time);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(row[5], std::to_string(times.size()));
        EXPECT_EQ(row[3].size(), 20u) << "ISO time";
        EXPECT_EQ(row[3].substr(11, 8), times.front().substr(11, 8));
        EXPECT_EQ(row[4].substr(11, 8), times.back().substr(11, 8));
    }
    // Rows in the order of their first time.
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1][3], rows[i][3]);

    EXPECT_EQ(Decode({"--output", "alarms", "--fail-on", "critical", pass}).exitCode, 3);
    EXPECT_EQ(Decode({"--output", "alarms", "--fail-on", "warning", pass}).exitCode, 3);
    const std::string warningsOnly =
        simulate("warn.kss", {"--sats", "A", "--duration", "3m", "--anomaly", "Spinrate Z=6@1m+30s"});
    EXPECT_EQ(Decode({"--output", "alarms", "--fail-on", "critical", warningsOnly}).exitCode, 0);
    EXPECT_EQ(Decode({"--output", "alarms", "--fail-on", "warning", warningsOnly}).exitCode, 3);
}

// The episodes orvex-decode writes equal those worked out here from its own
// EPS and ADCS CSVs of the same input and limits: on the sample pass and on
// an anomaly pass, stored records and every record.
TEST_F(AlarmsTest, EpisodesMatchTheRuleWorkedOutFromTheRecordCsvs)
{
    const std::map<std::string, Limits> limits{
        {"Bat0 Volt", {7.9, 8.0, 8.1, 8.15}},   {"Bat0 Temp", {{}, {}, 20, {}}},
        {"Spinrate Z", {-1, {}, {}, 3}},        {"OBC Curr", {100, 115, 125, 140}},
        {"Rot RW X MFR", {{}, 1500, {}, 2500}},
    };
    std::string text = "# test limits\n";
    for (const auto& [caption, l] : limits) {
        const auto field = [](const std::optional<double>& v) {
            return v ? std::to_string(*v) : std::string();
        };
        text += caption + " = " + field(l.cl) + ", " + field(l.wl) + "," + field(l.wh) + " ," + field(l.ch) +
                "\n";
    }
    const std::string limitsFile = dir.file("limits.ini", text);
    const std::string anomaly =
        simulate("long.kss", {"--duration", "40m", "--cadence", "10", "--anomaly", "Bat0 Volt=8.12@30m+5m/CD",
                              "--anomaly", "OBC Curr=150@1m+1m"});
    struct Case {
        std::string input;
        std::vector<std::string> options;
    };
    for (const Case& c : std::vector<Case>{{Example("sample-pass.kss"), {}},
                                           {anomaly, {}},
                                           {anomaly, {"--all-records"}},
                                           {anomaly, {"--all-records", "--time", "iso"}}}) {
        SCOPED_TRACE(c.input + " " + (c.options.empty() ? "" : c.options.front()));
        std::vector<std::string> args = c.options;
        args.push_back(c.input);
        std::vector<std::string> eps = args, adcs = args, alarms = args;
        eps.insert(eps.begin(), {"--output", "eps"});
        adcs.insert(adcs.begin(), {"--output", "adcs"});
        alarms.insert(alarms.begin(), {"--output", "alarms", "--limits", limitsFile});
        const std::string alarmsCsv = DecodeOk(alarms);
        // (Without --all-records the CSVs note the records the store left out.)
        std::vector<std::string> expected = EpisodesFromCsv({Decode(eps).out, Decode(adcs).out}, limits);
        std::vector<std::string> written = Lines(alarmsCsv);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front(), kHeader);
        written.erase(written.begin());
        EXPECT_GT(written.size(), 3u);
        // The same episodes; their order is checked on its own below.
        std::vector<std::string> sortedWritten = written;
        std::sort(sortedWritten.begin(), sortedWritten.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedWritten, expected);
    }
}

TEST_F(AlarmsTest, AllRecordsJudgesRecordsPastTheStore)
{
    // 2 sources x 1 EPS frame every 2 s: the store's 1000 EPS records end
    // after about 17 minutes; the anomaly comes at 25 minutes.
    const std::string pass =
        simulate("past.kss", {"--sources", "A0,A1", "--types", "eps", "--duration", "30m", "--cadence", "2",
                              "--anomaly", "OBC Curr=250@25m+10s"});
    const std::string stored = DecodeOk({"--output", "alarms", pass});
    EXPECT_EQ(stored, kHeader + "\n");
    auto all = Lines(DecodeOk({"--output", "alarms", "--all-records", pass}));
    ASSERT_EQ(all.size(), 3u);
    std::sort(all.begin() + 1, all.end());
    EXPECT_EQ(all[1].rfind("OBC Curr,0,critical,13.12.2026 10:25:", 0), 0u) << all[1];
    EXPECT_EQ(all[2].rfind("OBC Curr,1,critical,13.12.2026 10:25:", 0), 0u) << all[2];
}

TEST_F(AlarmsTest, BadLimitLinesAreNamedAndAMissingLimitsFileStopsTheRun)
{
    const std::string limits =
        dir.file("limits.ini", "Bat0 Volt = , , 8.0,\nBat0 Volt 1, 2\nNope = 1,2,3,4\n");
    const RunResult r = Decode({"--output", "alarms", "--limits", limits, Example("sample-pass.kss")});
    EXPECT_EQ(r.exitCode, 0);
    const auto errors = Lines(r.err);
    ASSERT_EQ(errors.size(), 2u) << r.err;
    EXPECT_EQ(errors[0].rfind("orvex-decode: " + limits + ":2: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "orvex-decode: " + limits + ":3: no parameter is called \"Nope\"");
    // The good line still holds: Bat0 Volt above 8.0 somewhere in the pass.
    EXPECT_NE(r.out.find("\nBat0 Volt,"), std::string::npos) << r.out;

    const RunResult missing =
        Decode({"--output", "alarms", "--limits", dir.path("none.ini"), Example("sample-pass.kss")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find(dir.path("none.ini") + ": "), std::string::npos) << missing.err;
}

} // namespace
} // namespace orvex::decodetest
