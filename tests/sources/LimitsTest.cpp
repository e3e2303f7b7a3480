// SPDX-License-Identifier: GPL-3.0-or-later
// Limits: the level rule on every side, the limits file's lines (good and
// bad), the lookup order, and alarm episodes on hand-made record sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlarmEpisodes.h"
#include "Limits.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "RecordOf.h"
#include "ScratchFiles.h"

namespace orvex {
namespace {

using scratch::ScratchDir;

// One-letter and short aliases for levels and sides, so that each case of the table below fits on
// one line.
constexpr auto N = LimitLevel::Nominal;
constexpr auto W = LimitLevel::Warning;
constexpr auto C = LimitLevel::Critical;
constexpr auto Lo = LimitSide::Low;
constexpr auto Hi = LimitSide::High;
constexpr auto None = LimitSide::None;
// An absent limit: an open field that bounds nothing on its side.
const std::nullopt_t open = std::nullopt;

// One row of the level table: the four limits, the value judged, and the level, side and excess
// that JudgeValue must give for it.
struct LevelCase {
    const char* name;
    ParameterLimits limits;
    double value;
    LimitLevel level;
    LimitSide side;
    // Distance past the bounding limit on the judged side: 9.99 against warning low 10 gives 0.01,
    // and -0.5 against the same limit gives 10.5. When warning low is open, the critical limit
    // bounds instead: -1 against critical low 0 gives 1.
    double excess;
};

TEST(LimitLevelTest, ValuesAgainstLimitsOnEverySide)
{
    // Critical low 0, warning low 10, warning high 20, critical high 30. A value on a limit counts
    // as inside that limit's range, so 10 is nominal and 30 is only a warning.
    const ParameterLimits all{0, 10, 20, 30};
    const std::vector<LevelCase> cases{
        {"inside", all, 15, N, None, 0},
        {"on warning low", all, 10, N, None, 0},
        {"on warning high", all, 20, N, None, 0},
        {"just below warning low", all, 9.99, W, Lo, 0.01},
        {"on critical low is a warning", all, 0, W, Lo, 10},
        {"below critical low", all, -0.5, C, Lo, 10.5},
        {"above warning high", all, 25, W, Hi, 5},
        {"on critical high is a warning", all, 30, W, Hi, 10},
        {"above critical high", all, 31, C, Hi, 11},
        // Open sides.
        {"no limits at all", {open, open, open, open}, -1e9, N, None, 0},
        {"low side open: far below", {open, open, 20, 30}, -1e9, N, None, 0},
        {"low side open: above", {open, open, 20, 30}, 40, C, Hi, 20},
        {"high side open: far above", {0, 10, open, open}, 1e9, N, None, 0},
        {"high side open: below", {0, 10, open, open}, 5, W, Lo, 5},
        {"warnings only: below", {open, 10, 20, open}, -1e9, W, Lo, 10 + 1e9},
        {"warnings only: above", {open, 10, 20, open}, 1e9, W, Hi, 1e9 - 20},
        // A critical side without its warning: the critical limit bounds the
        // warning range, so a critical value is never nominal.
        {"critical low without warning low: below", {0, open, 20, 30}, -1, C, Lo, 1},
        {"critical low without warning low: on it", {0, open, 20, 30}, 0, N, None, 0},
        {"critical high without warning high: above", {0, 10, open, 30}, 31, C, Hi, 1},
        {"critical only: inside", {0, open, open, 30}, 29, N, None, 0},
        {"not a number", all, std::nan(""), N, None, 0},
    };
    // SCOPED_TRACE tags every failing expectation with the case's name, since all the cases share
    // one loop.
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LimitJudgement j = JudgeValue(c.limits, c.value);
        EXPECT_EQ(j.level, c.level);
        EXPECT_EQ(j.side, c.side);
        // EXPECT_NEAR rather than EXPECT_EQ, because an excess such as 10 - 9.99 is not exact in
        // binary floating point.
        EXPECT_NEAR(j.excess, c.excess, 1e-9);
    }
    // JudgementText gives the level and side as words, and an empty string for a nominal value.
    EXPECT_EQ(JudgementText(JudgeValue(all, 25)), "warning high");
    EXPECT_EQ(JudgementText(JudgeValue(all, -1)), "critical low");
    EXPECT_EQ(JudgementText(JudgeValue(all, 15)), "");
}

TEST(LimitsFileTest, GoodLinesHoldAndBadLinesAreNamedAndSkipped)
{
    // A UTF-8 byte order mark, a trailing comment and a mix of CRLF, LF and CR-only endings. The
    // line numbers that problems carry count the text's own lines from 1, so the bad lines are 5
    // to 11, 13 and 15.
    const std::string text = "\xEF\xBB\xBF# ORVEX limits\r\n"
                             "Bat0 Volt = 7.2, 7.5, 8.4, 8.6   # battery\r\n"
                             "\r\n"
                             "Bat0 Temp=,-5,40,\n"
                             "Solar X+ Curr = 1, 2, 3\n"    // 4: three fields
                             "Bat1 Volt = 7, 8, 7.5, 9\n"   // 5: out of order
                             "No Such Thing = 1, 2, 3, 4\n" // 6: unknown
                             "bat0 volt = 1, 2, 3, 4\n"     // 7: the same caption, again
                             "Bat1 Temp 1, 2, 3, 4\n"       // 8: no '='
                             "OBC Curr = 1, x, 3, 4\n"      // 9: not a number
                             "Bat0 Volt = 1, 2, 3, 4\n"     // 10: again
                             "MagFiled Z = -1e5, , , 1E5\r" // 11: good, CR only
                             "Spinrate X = , , , ,\n"       // 12: five fields
                             "Spinrate Y = , , ,\n"         // 13: good: no limits
                             "Sun Dir X = 1, 2, 3, inf\n";  // 14: not finite
    std::vector<LimitsProblem> problems;
    const LimitsTable table = ParseLimitsText(text, &problems);

    ASSERT_NE(table.of(8), nullptr);
    // The trailing "# battery" comment and the spaces around the fields are dropped.
    EXPECT_EQ(*table.of(8), (ParameterLimits{7.2, 7.5, 8.4, 8.6}));
    ASSERT_NE(table.of(17), nullptr);
    // Empty fields, even without spaces around them, leave that limit open.
    EXPECT_EQ(*table.of(17), (ParameterLimits{open, -5, 40, open}));
    ASSERT_NE(table.of(52), nullptr);
    EXPECT_EQ(*table.of(52), (ParameterLimits{-1e5, open, open, 1e5}));
    ASSERT_NE(table.of(48), nullptr);
    // A line with four empty fields still makes an entry, all open, unlike a rejected line, which
    // makes none.
    EXPECT_EQ(*table.of(48), (ParameterLimits{}));
    // The parameters of the rejected lines get no entry at all, so nothing is judged for them.
    for (const int skipped : {1, 11, 20, 18, 47, 53})
        EXPECT_EQ(table.of(skipped), nullptr) << skipped;

    std::vector<int> lines;
    for (const LimitsProblem& p : problems)
        lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 13, 15}));
    ASSERT_EQ(problems.size(), 9u);
    EXPECT_NE(problems[0].reason.find("four fields"), std::string::npos) << problems[0].reason;
    EXPECT_NE(problems[1].reason.find("out of order"), std::string::npos) << problems[1].reason;
    EXPECT_EQ(problems[2].reason, "no parameter is called \"No Such Thing\"");
    // A caption matches regardless of case. The first line that names it wins, and the reason
    // quotes the caption as written on the repeated line.
    EXPECT_EQ(problems[3].reason, "bat0 volt: given again; line 2 holds");
    EXPECT_NE(problems[5].reason.find("not a number: \"x\""), std::string::npos) << problems[5].reason;
    EXPECT_EQ(problems[6].reason, "Bat0 Volt: given again; line 2 holds");
}

TEST(LimitsFileTest, LimitsLineReadsBack)
{
    // 0.1 + 0.2, which is not exactly 0.3, and a 17-digit mantissa check that LimitsLine writes
    // numbers that read back to the same double. The open field must stay open.
    const ParameterLimits limits{-0.5, open, 0.1 + 0.2, 1.2345678901234567e125};
    const LimitsTable table = ParseLimitsText(LimitsLine(Parameter(47), limits));
    ASSERT_NE(table.of(47), nullptr);
    EXPECT_EQ(*table.of(47), limits);
}

TEST(LimitsFileTest, EarlierFilesWinAndLaterFilesFillIn)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path("user"));
    std::filesystem::create_directories(dir.path("bin"));
    const std::string chosen = dir.file("chosen.ini", "Bat0 Volt = 1, 2, 3, 4\nBad line\n");
    dir.file("user/limits.ini", "Bat0 Volt = 5, 6, 7, 8\nBat1 Volt = 5, 6, 7, 8\n");
    dir.file("bin/limits.ini", "Bat1 Volt = 0, 0, 0, 0\nBat0 Temp = 0, 1, 2, 3\n");

    // The chosen file comes first, then the two directories. For each parameter, the earliest
    // source that names it wins and later ones only fill in.
    const LoadedLimits loaded = LoadLimits({chosen, dir.path("user"), dir.path("bin")});
    // Bat0 Volt comes from the chosen file, although the user file also has it. A repeat across
    // files is not reported as a problem.
    EXPECT_EQ(*loaded.table.of(8), (ParameterLimits{1, 2, 3, 4}));
    // Bat1 Volt comes from the user directory, ahead of the bin file's zeros.
    EXPECT_EQ(*loaded.table.of(11), (ParameterLimits{5, 6, 7, 8}));
    // Bat0 Temp appears only in the bin file, so that file fills it in.
    EXPECT_EQ(*loaded.table.of(17), (ParameterLimits{0, 1, 2, 3}));
    EXPECT_EQ(loaded.files.size(), 3u);
    // Problems from files are prefixed with "path:line: ". Only the chosen file's second line is
    // bad.
    EXPECT_EQ(loaded.problems,
              std::vector<std::string>{chosen + ":2: not CAPTION = CRITICAL_LOW, WARNING_LOW, "
                                                "WARNING_HIGH, CRITICAL_HIGH"});
    EXPECT_FALSE(loaded.chosenFileMissing);

    // A missing chosen file is a problem; missing others are passed over. The
    // installed copy in ../share/orvex stands in for one beside the program.
    std::filesystem::create_directories(dir.path("share/orvex"));
    dir.file("share/orvex/limits.ini", "OBC Curr = 0, 1, 2, 3\n");
    std::filesystem::remove(dir.path("bin/limits.ini"));
    // The chosen file does not exist, the user directory does not exist, and bin no longer holds
    // limits.ini. The only file left to read is share/orvex/limits.ini, reached from bin.
    const LoadedLimits installed = LoadLimits({dir.path("none.ini"), dir.path("nobody"), dir.path("bin")});
    EXPECT_TRUE(installed.chosenFileMissing);
    ASSERT_EQ(installed.problems.size(), 1u);
    // rfind with position 0 returns 0 only when the problem starts with the missing file's path.
    EXPECT_EQ(installed.problems[0].rfind(dir.path("none.ini") + ": ", 0), 0u) << installed.problems[0];
    ASSERT_NE(installed.table.of(20), nullptr);
    // Only files actually read are listed; missing ones leave no entry.
    EXPECT_EQ(installed.files, std::vector<std::string>{dir.path("share/orvex/limits.ini")});
}

TEST(LimitsFileTest, ReadsOnlyRegularFilesOfBoundedSize)
{
    ScratchDir dir;
    std::string reason;
    // A directory is refused, and a reason is given.
    EXPECT_FALSE(ReadLimitsFile(dir.dir(), &reason));
    EXPECT_FALSE(reason.empty());
    // One byte over kLimitsFileMaxBytes is refused, while exactly kLimitsFileMaxBytes is read
    // whole. The bound is inclusive.
    const std::string big = dir.file("big.ini", std::string(kLimitsFileMaxBytes + 1, '#'));
    EXPECT_FALSE(ReadLimitsFile(big, &reason));
    EXPECT_NE(reason.find("larger than"), std::string::npos) << reason;
    const std::string fits = dir.file("fits.ini", std::string(kLimitsFileMaxBytes, '#'));
    EXPECT_EQ(ReadLimitsFile(fits, &reason)->size(), kLimitsFileMaxBytes);
}

// Alarm episodes of hand-made record sequences. Parameter 8 (Bat0 Volt, EPS)
// and 17 (Bat0 Temp, EPS) are judged; nothing else has limits.
class AlarmEpisodeTest : public ::testing::Test {
protected:
    AlarmEpisodeTest()
    {
        // Bat0 Volt has all four limits. Bat0 Temp has only warning high 50, so the default temp
        // of 0 is nominal and 60 is a warning, never critical.
        limits.set(8, {0, 10, 20, 30});
        limits.set(17, {open, open, 50, open});
    }

    // One EPS record: source, time, Bat0 Volt, Bat0 Temp.
    void add(int source, MissionTime time, double volt, double temp = 0)
    {
        TelemetryRecord record;
        record.source = static_cast<std::int16_t>(source);
        record.time = time;
        record.values[8] = volt;
        record.values[17] = temp;
        // The pre-increment numbers records 1, 2, 3 and so on in call order. These are the
        // firstRecord and lastRecord numbers the expected texts show.
        builder.add(TelemetryKind::Eps, record, ++number);
    }

    static std::string Text(const AlarmEpisode& e)
    {
        // Gives "parameter sSOURCE level tFIRST-LAST #FIRSTRECORD-LASTRECORD nRECORDS worst
        // VALUE", one string per episode, so a whole episode list compares in one expectation.
        return std::to_string(e.parameter) + " s" + std::to_string(e.source) + " " +
               std::string(LevelName(e.level)) + " t" + std::to_string(e.first) + "-" +
               std::to_string(e.last) + " #" + std::to_string(e.firstRecord) + "-" +
               std::to_string(e.lastRecord) + " n" + std::to_string(e.records) + " worst " +
               GeneralNumberText(e.worst);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const AlarmEpisode& e : builder.episodes())
            out.push_back(Text(e));
        return out;
    }

    // Declared before builder, because builder is initialised from it. The constructor's set calls
    // come after builder is built.
    LimitsTable limits;
    AlarmWatch builder{limits};
    long long number = 0;
};

TEST_F(AlarmEpisodeTest, InterleavedSourcesKeepTheirOwnEpisodes)
{
    // Source 0 collects records 1, 3 and 5 at levels warning, critical and warning, and record 7
    // closes it. The episode keeps its highest level, critical, with three records. Source 1's
    // episode is record 4 alone.
    add(0, 100, 25); // 1: source 0 warning starts
    add(1, 101, 15); // 2: source 1 nominal
    add(0, 102, 35); // 3: source 0 goes critical
    add(1, 103, -5); // 4: source 1 critical starts
    add(0, 104, 22); // 5: source 0 still out
    add(1, 105, 15); // 6: source 1 back
    add(0, 106, 15); // 7: source 0 back
    EXPECT_EQ(texts(), (std::vector<std::string>{"8 s0 critical t100-104 #1-5 n3 worst 35",
                                                 "8 s1 critical t103-103 #4-4 n1 worst -5"}));
}

TEST_F(AlarmEpisodeTest, ANominalRecordBreaksARunAndAnOpenRunStaysOpenAtTheEnd)
{
    add(3, 10, 21);
    add(3, 20, 22);
    // 20 equals warning high, so it is nominal. That is enough to end the run; the next warning
    // opens a new episode.
    add(3, 30, 20); // on the warning limit: nominal, the run ends
    add(3, 40, 23);
    add(3, 50, 24);
    // The second run has no nominal record after it, yet it is listed with its times so far.
    EXPECT_EQ(texts(), (std::vector<std::string>{"8 s3 warning t10-20 #1-2 n2 worst 22",
                                                 "8 s3 warning t40-50 #4-5 n2 worst 24"}));
}

TEST_F(AlarmEpisodeTest, WorstIsFarthestOutsideTheWarningRangeAndTheFirstWinsATie)
{
    // 25 and 5 are each 5 outside the warning range 10 to 20. On a tie, the first value seen stays
    // worst.
    add(2, 1, 25); // 5 above
    add(2, 2, 5);  // 5 below: a tie, the first holds
    add(2, 3, 24);
    EXPECT_EQ(texts(), std::vector<std::string>{"8 s2 warning t1-3 #1-3 n3 worst 25"});

    // Farther below than any above: the low value is worst.
    add(5, 4, 26);
    // 3 is 7 below warning low, more than 26's 6 above, so it becomes worst. The second 3 only
    // ties it.
    add(5, 5, 3);
    add(5, 6, 3);
    EXPECT_EQ(texts()[1], "8 s5 warning t4-6 #4-6 n3 worst 3");
}

TEST_F(AlarmEpisodeTest, OrderedByFirstThenParameterThenSource)
{
    // Record 1 (source 4) and record 2 (source 1), both at time 200, are each a warning for
    // parameters 8 and 17. Record 3, at time 100, is a warning only for 17. The order is by first
    // time, then parameter, then source.
    add(4, 200, 25, 60); // 8 and 17 open at 200, source 4
    add(1, 200, 25, 60); // 8 and 17 open at 200, source 1
    add(0, 100, 15, 60); // 17 at 100 (times need not rise with records)
    EXPECT_EQ(texts(), (std::vector<std::string>{"17 s0 warning t100-100 #3-3 n1 worst 60",
                                                 "8 s1 warning t200-200 #2-2 n1 worst 25",
                                                 "8 s4 warning t200-200 #1-1 n1 worst 25",
                                                 "17 s1 warning t200-200 #2-2 n1 worst 60",
                                                 "17 s4 warning t200-200 #1-1 n1 worst 60"}));
}

// The live watch: a tentative record (the frame still arriving) is undone
// exactly when the next one, a complete one or none comes, whatever it did
// (opened, made longer or closed an episode); the satellites' levels follow
// the open episodes' last records.
TEST_F(AlarmEpisodeTest, ATentativeRecordIsUndoneExactly)
{
    // A record that sets only Bat0 Volt.
    const auto record = [](int source, MissionTime time, double volt) {
        return test::RecordOf(source, time, {{8, volt}});
    };
    const auto texts = [](const AlarmWatch& watch) {
        std::vector<std::string> out;
        for (const AlarmEpisode& e : watch.opened())
            out.push_back(Text(e) + (e.open ? " open" : ""));
        return out;
    };
    AlarmWatch watch(limits);
    watch.add(TelemetryKind::Eps, record(2, 10, 35)); // B critical
    // What the watch shows with only the complete record. Every undo below must return to exactly
    // this.
    const auto settled = texts(watch);
    // Source 2 lights satellite index 1, satellite B.
    EXPECT_EQ(watch.satelliteLevels()[1], LimitLevel::Critical);

    // Each tentative record, the episodes it must show, and satellite B's level while it stands.
    const struct {
        const char* what;
        TelemetryRecord tentative;
        std::vector<std::string> shown;
        LimitLevel satelliteB;
    } cases[] = {
        {"closes it", record(2, 11, 15), {"8 s2 critical t10-10 #1-1 n1 worst 35"}, LimitLevel::Nominal},
        {"makes it longer",
         record(2, 11, 25),
         {"8 s2 critical t10-11 #1-2 n2 worst 35 open"},
         LimitLevel::Warning},
        {"opens another",
         record(6, 11, 40),
         {"8 s2 critical t10-10 #1-1 n1 worst 35 open", "8 s6 critical t11-11 #2-2 n1 worst 40 open"},
         LimitLevel::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watch.setTentative(TelemetryKind::Eps, c.tentative);
        EXPECT_EQ(texts(watch), c.shown);
        EXPECT_EQ(watch.satelliteLevels()[1], c.satelliteB);
        watch.withdrawTentative();
        EXPECT_EQ(texts(watch), settled);
        // Twice in a row: the second stands in for the first.
        watch.setTentative(TelemetryKind::Eps, c.tentative);
        // An incomplete receive replaces the tentative record set just before; it does not add a
        // second record.
        watch.receive(TelemetryKind::Eps, &c.tentative, false);
        EXPECT_EQ(texts(watch), c.shown);
        // A null incomplete record withdraws the tentative one, like withdrawTentative.
        watch.receive(TelemetryKind::Eps, nullptr, false);
        EXPECT_EQ(texts(watch), settled);
    }
    // Complete, the record counts once.
    watch.setTentative(TelemetryKind::Eps, record(2, 11, 25));
    // A complete receive takes the tentative record's place, so the episode has two records, not
    // three.
    watch.receive(TelemetryKind::Eps, &cases[1].tentative, true);
    EXPECT_EQ(texts(watch), cases[1].shown);
}

// Past its episodes' ceiling the watch lets the oldest go from its list; one
// that goes while open is still held: its next records make it longer, it
// lights its satellite and it closes once, without opening again.
TEST_F(AlarmEpisodeTest, TheWatchKeepsTheNewestEpisodesAndHoldsTheOpenOnes)
{
    // The ceiling is 2, so the list keeps only the two newest episodes.
    AlarmWatch watch(limits, 2);
    const auto add = [&](int source, MissionTime time, double volt) {
        return watch.add(TelemetryKind::Eps, test::RecordOf(source, time, {{8, volt}}));
    };
    add(0, 1, 25); // 0 opens
    add(1, 2, 25); // 1 opens
    // Source 0's episode leaves the list at the third opening but is still held, because it has
    // not closed.
    add(2, 3, 25); // 2 opens: 0 leaves the list, still open
    ASSERT_EQ(watch.opened().size(), 2u);
    EXPECT_EQ(watch.opened().front().source, 1);
    // The held episode goes from warning to critical, so this add returns one Worsened event.
    const std::vector<EpisodeEvent> worse = add(0, 4, 36);
    ASSERT_EQ(worse.size(), 1u);
    EXPECT_EQ(worse[0].change, EpisodeChange::Worsened);
    // Staying at critical brings no event.
    EXPECT_TRUE(add(0, 5, 37).empty()) << "critical already";
    ASSERT_EQ(watch.opened().size(), 2u);
    EXPECT_EQ(watch.opened().front().source, 1);
    // Satellite A shows critical because of source 0's held episode, although the list no longer
    // holds it.
    EXPECT_EQ(watch.satelliteLevels()[0], LimitLevel::Critical);
    const std::vector<EpisodeEvent> closed = add(0, 6, 15);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].change, EpisodeChange::Closed);
    // Records 1, 4 and 5 of the watch's own numbering. 37 is worst at 17 above warning high,
    // against 25's 5.
    EXPECT_EQ(Text(closed[0].episode), "8 s0 critical t1-5 #1-5 n3 worst 37");
    // Source 1 is on satellite A too, and its open warning episode keeps A at warning.
    EXPECT_EQ(watch.satelliteLevels()[0], LimitLevel::Warning) << "source 1 is still open";
    add(0, 7, 26); // 0 again: a new episode, 1 goes
    EXPECT_EQ(Text(watch.opened().back()), "8 s0 warning t7-7 #7-7 n1 worst 26");
    // clear drops the list, the held episodes and the satellite levels, and restarts the record
    // numbers, as the #1-1 below shows.
    watch.clear();
    EXPECT_TRUE(watch.opened().empty());
    EXPECT_EQ(watch.satelliteLevels()[0], LimitLevel::Nominal);
    add(3, 5, 25);
    EXPECT_EQ(Text(watch.opened().back()), "8 s3 warning t5-5 #1-1 n1 worst 25");
}

TEST(AlarmsCsvTest, RowsFollowTheCsvTimeAndNumberForms)
{
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    // Three EPS records at store indexes 1 to 3. Only the second, 8.7, passes critical high 8.6;
    // 8.0 lies within the warning range 7.5 to 8.4.
    const MissionTime t = *MissionTimeFromDate({2026, 12, 23, 8, 40, 0});
    for (int n = 1; n <= 3; ++n) {
        TelemetryRecord& r = state->EpsStore[static_cast<std::size_t>(n)];
        r.source = 6;
        r.time = t + n;
        r.values[8] = n == 2 ? 8.7 : 8.0;
    }
    state->epsCount = 3;
    // Past the count: not a stored record.
    state->EpsStore[4].values[8] = 99;
    LimitsTable limits;
    limits.set(8, {7, 7.5, 8.4, 8.6});
    OutputOptions options;
    options.limits = &limits;
    std::string mission, iso, none;
    {
        // Each sink has its own block and ends before its string is compared below.
        OutputSink out(mission);
        FindOutputWriter("alarms")->writer(*state, options, out);
    }
    options.csv.time = CsvTime::Iso;
    {
        OutputSink out(iso);
        FindOutputWriter("alarms")->writer(*state, options, out);
        // With no limits table, the writer gives only the header.
        options.limits = nullptr;
        OutputSink nothing(none);
        FindOutputWriter("alarms")->writer(*state, options, nothing);
    }
    const std::string head = "parameter,source,level,first,last,records,worst\n";
    // The default time form writes times through TimestampText. The ISO form writes t + 2 as
    // 2026-12-23T08:40:02Z.
    EXPECT_EQ(mission, head + "Bat0 Volt,6,critical," + TimestampText(t + 2) + "," + TimestampText(t + 2) +
                           ",1,8.7\n");
    EXPECT_EQ(iso, head + "Bat0 Volt,6,critical,2026-12-23T08:40:02Z,2026-12-23T08:40:02Z,1,8.7\n");
    EXPECT_EQ(none, head);
}

} // namespace
} // namespace orvex
