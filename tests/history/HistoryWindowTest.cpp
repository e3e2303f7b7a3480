// SPDX-License-Identifier: GPL-3.0-or-later
// The History window driven as a user drives it, offscreen, over a small
// archive made here by the simulator: each case starts from a copy of the
// suite's archive, made once per build (tests/history/SuiteArchive.cmake).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <qcustomplot.h>

#include <deque>

#include "ArchiveImport.h"
#include "ExportSummaries.h"
#include "FileChooser.h"
#include "HistoryWindow.h"
#include "IsoTime.h"
#include "OutputWriters.h"
#include "UserSettings.h"

namespace orvex::archivetest {
namespace {

using namespace orvex::archive;

// Save dialogs that answer with the paths given, in turn.
class ListedFileChooser : public FileChooser {
public:
    std::deque<QString> answers;
    FileChoice chooseFiles(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        if (answers.empty())
            return {};
        const QString path = answers.front();
        answers.pop_front();
        return path;
    }
};

class HistoryWindowTest : public ::testing::Test {
protected:
    static constexpr int kBat0Temp = 17;

    void SetUp() override
    {
        OpenUserSettings()->remove(QStringLiteral("history"));
        // Four satellites for an hour from 08:00 on 2026-03-02; B and D
        // again for half an hour from 11:00; station S1.
        m_dir.copy(ORVEX_HISTORY_SUITE_ARCHIVE, "archive.sqlite");
    }

    void importPass(std::vector<std::string> args)
    {
        const std::string file = m_dir.path("pass" + std::to_string(++m_passes) + ".kss");
        args.insert(args.end(), {"-o", file});
        Simulate(args);
        auto archive = OpenArchive(m_location);
        ImportOptions options;
        options.station = "S1";
        const ImportResult result = ImportFile(*archive, file, options);
        ASSERT_TRUE(result.problem.empty()) << result.problem;
        ASSERT_GT(result.framesNew, 0u);
    }

    std::unique_ptr<HistoryWindow> open(std::optional<int> parameter = kBat0Temp)
    {
        HistoryWindowOptions options;
        options.location = m_location;
        options.parameter = parameter;
        options.fileChooser = m_chooser;
        options.clock = [this] { return m_now; };
        options.limits = m_limits;
        auto window = std::make_unique<HistoryWindow>(std::move(options));
        window->resize(1100, 700);
        window->show();
        QObject::connect(window.get(), &HistoryWindow::historyShown, [this] { ++m_shown; });
        settle(*window);
        return window;
    }

    // Waits until the window has no query running or waiting and has drawn
    // one since the last wait.
    void settle(HistoryWindow& window)
    {
        QElapsedTimer timer;
        timer.start();
        const int before = m_settled;
        while (timer.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (m_shown > before && !window.busy()) {
                // A range change asks for its query once the events
                // waiting are handled.
                QApplication::processEvents();
                if (!window.busy())
                    break;
            }
        }
        EXPECT_FALSE(window.busy()) << "the window kept querying";
        m_settled = m_shown;
    }

    // Waits until the window's exports and pictures are written.
    static void finish(HistoryWindow& window)
    {
        QElapsedTimer timer;
        timer.start();
        while (window.busy() && timer.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(window.busy()) << "the window kept writing";
    }

    static QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n')); }

    // The summary line the export gives for a parameter and series name.
    QString expectedLine(int parameter, SeriesBy by, int series, const std::vector<std::string>& range = {})
    {
        const ParameterRow& param = Parameter(parameter);
        std::vector<std::string> args{"export", "--output", param.kind == TelemetryKind::Eps ? "eps" : "adcs",
                                      "--time", "iso"};
        args.insert(args.end(), range.begin(), range.end());
        const auto summaries = SummariesFromExport(ArchiveOk(m_location, args), param, by);
        const auto found = summaries.find(series);
        return QString::fromStdString(SummaryText(
            param, SeriesName(series, by), found == summaries.end() ? SeriesSummary{} : found->second));
    }

    // The latest-value line the export gives for a parameter and series.
    QString expectedLatest(int parameter, SeriesBy by, int series)
    {
        const ParameterRow& param = Parameter(parameter);
        const auto summaries = SummariesFromExport(
            ArchiveOk(m_location, {"export", "--output", param.kind == TelemetryKind::Eps ? "eps" : "adcs",
                                   "--time", "iso"}),
            param, by);
        return QString::fromStdString(LatestText(param, SeriesName(series, by), summaries.at(series)));
    }

    QTreeWidgetItem* item(HistoryWindow& window, const QString& text)
    {
        auto* list = window.findChild<QTreeWidget*>(QStringLiteral("HistoryParameters"));
        const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    ScratchDir m_dir;
    std::string m_location = m_dir.path("archive.sqlite");
    std::shared_ptr<ListedFileChooser> m_chooser = std::make_shared<ListedFileChooser>();
    MissionTime m_now = *ParseIsoTime("2026-03-02T12:00:00Z");
    LimitsLookup m_limits;
    int m_passes = 0;
    int m_shown = 0;
    int m_settled = 0;
};

// The default: one series per satellite over the whole archive, the summary
// in its exact form with the export's counts, minima and maxima.
TEST_F(HistoryWindowTest, OpensOnEverySatelliteOverTheWholeArchive)
{
    auto window = open();
    const QStringList lines = Lines(window->summaryText());
    ASSERT_EQ(lines.size(), 4) << window->summaryText().toStdString();
    for (int sat = 0; sat < 4; ++sat)
        EXPECT_EQ(lines[sat], expectedLine(kBat0Temp, SeriesBy::Satellite, sat));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("HistorySummary"))->accessibleName(),
              window->summaryText());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Bat0 Temp A: "))) << lines[0].toStdString();
    // The latest value of each series, with its time, on a line of its own.
    const QStringList latest = Lines(window->latestText());
    ASSERT_EQ(latest.size(), 4) << window->latestText().toStdString();
    for (int sat = 0; sat < 4; ++sat)
        EXPECT_EQ(latest[sat], expectedLatest(kBat0Temp, SeriesBy::Satellite, sat));
    EXPECT_TRUE(latest[1].startsWith(QStringLiteral("Bat0 Temp B: latest "))) << latest[1].toStdString();
    // B's latest record is that of its second pass, the summary's LAST.
    const QString bLast = latest[1].section(QStringLiteral(" at "), -1);
    EXPECT_TRUE(bLast.startsWith(QStringLiteral("2026-03-02T11:29:"))) << latest[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" to ") + bLast + QLatin1Char(',')))
        << lines[1].toStdString();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("HistoryLatest"))->accessibleName(),
              window->latestText());
    EXPECT_LE(window->shownRange().first - *ParseIsoTime("2026-03-02T08:00:00Z"), 20);
    EXPECT_GE(window->shownRange().second, *ParseIsoTime("2026-03-02T11:29:00Z"));
    for (const int points : window->pointsPerSeries())
        EXPECT_LE(points, 4 * window->plotWidth());
    // The silence between the passes is drawn as a break in B's line.
    const QCPGraph* b = window->plot()->graph(1);
    int breaks = 0;
    for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
        breaks += std::isnan(it->value) ? 1 : 0;
    EXPECT_EQ(breaks, 1) << b->name().toStdString() << " " << b->dataCount();
}

// Search and choose a parameter, type a range, zoom with the wheel, pan by
// dragging, read the readout, double-click back.
// The window names the archive it shows, never with a password.
TEST_F(HistoryWindowTest, NamesTheArchiveItShows)
{
    auto window = open();
    const QString name = QString::fromStdString(m_location);
    EXPECT_EQ(window->windowTitle(), "History - " + name);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("HistoryArchive"))->text(), "archive: " + name);

    const struct {
        const char* location;
        const char* shown;
    } cases[] = {
        {"/srv/orvex/archive.sqlite", "/srv/orvex/archive.sqlite"},
        {"postgresql://orvex:s3cret@db.example:5432/orvex", "postgresql://orvex@db.example:5432/orvex"},
        {"postgresql://orvex@db/orvex?sslmode=require&password=s3cret",
         "postgresql://orvex@db/orvex?sslmode=require"},
        {"postgresql:///orvex?password=s3cret&host=/tmp", "postgresql:///orvex?host=/tmp"},
        {"postgres://:s3cret@db/orvex", "postgres://@db/orvex"},
        {"host=db user=orvex password=s3cret dbname=orvex", "host=db user=orvex dbname=orvex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchiveNameShown(c.location), c.shown);
        EXPECT_FALSE(ArchiveNameShown(c.location).contains(QStringLiteral("s3cret")));
    }
}

TEST_F(HistoryWindowTest, ChooseRangeZoomPanAndRead)
{
    auto window = open();
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("HistorySearch"));
    QTest::keyClicks(search, QStringLiteral("bat1 v"));
    QTreeWidgetItem* bat1 = item(*window, QStringLiteral("Bat1 Volt"));
    ASSERT_NE(bat1, nullptr);
    EXPECT_FALSE(bat1->isHidden());
    EXPECT_TRUE(item(*window, QStringLiteral("Bat0 Temp"))->isHidden());
    bat1->setCheckState(0, Qt::Checked);
    settle(*window);
    EXPECT_EQ(window->parameters(), (std::vector<int>{11, kBat0Temp}));
    // Volts and degrees: two value axes.
    EXPECT_TRUE(window->plot()->yAxis2->visible());
    EXPECT_EQ(Lines(window->summaryText()).size(), 8);

    // A custom range, typed.
    window->findChild<QLineEdit*>(QStringLiteral("HistoryFrom"))
        ->setText(QStringLiteral("2026-03-02T08:10:00Z"));
    window->findChild<QLineEdit*>(QStringLiteral("HistoryTo"))
        ->setText(QStringLiteral("2026-03-02T08:40:00Z"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("HistoryApplyRange")), Qt::LeftButton);
    settle(*window);
    const std::vector<std::string> range{"--from", "2026-03-02T08:10:00Z", "--to", "2026-03-02T08:40:00Z"};
    EXPECT_TRUE(Lines(window->summaryText()).contains(expectedLine(11, SeriesBy::Satellite, 2, range)))
        << window->summaryText().toStdString();

    // The wheel zooms in around the pointer: the time under it stays put.
    QCustomPlot* plot = window->plot();
    const QRect rect = plot->axisRect()->rect();
    const QPointF at(rect.left() + rect.width() * 0.25, rect.center().y());
    const double keyBefore = plot->xAxis->pixelToCoord(at.x());
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    settle(*window);
    const auto zoomed = window->shownRange();
    EXPECT_LT(zoomed.second - zoomed.first, 1800);
    EXPECT_NEAR(plot->xAxis->pixelToCoord(at.x()), keyBefore, 2.0);
    EXPECT_TRUE(Lines(window->summaryText())
                    .contains(expectedLine(
                        kBat0Temp, SeriesBy::Satellite, 0,
                        {"--from", IsoTimeText(zoomed.first), "--to", IsoTimeText(zoomed.second)})));

    // Dragging to the left shows later times, the width kept.
    const QPointF start(rect.center());
    QMouseEvent press(QEvent::MouseButtonPress, start, plot->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, start - QPointF(200, 0), plot->mapToGlobal(start - QPointF(200, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, start - QPointF(200, 0),
                        plot->mapToGlobal(start - QPointF(200, 0)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QApplication::sendEvent(plot, &move);
    QApplication::sendEvent(plot, &release);
    settle(*window);
    const auto panned = window->shownRange();
    EXPECT_GT(panned.first, zoomed.first);
    EXPECT_NEAR(static_cast<double>(panned.second - panned.first),
                static_cast<double>(zoomed.second - zoomed.first), 2.0);

    // The readout names the record nearest the pointer.
    ASSERT_GT(plot->graphCount(), 0);
    const QCPGraph* graph = plot->graph(0);
    const auto record = graph->data()->at(graph->dataCount() / 2);
    const QPointF onRecord(plot->xAxis->coordToPixel(record->key),
                           graph->valueAxis()->coordToPixel(record->value));
    QMouseEvent hover(QEvent::MouseMove, onRecord, plot->mapToGlobal(onRecord), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &hover);
    const QString readout = window->readoutText();
    const MissionTime time = static_cast<MissionTime>(record->key) - kUnixSecondsAtMissionEpoch;
    EXPECT_TRUE(readout.startsWith(QString::fromStdString(IsoTimeText(time)) + QLatin1Char(' ') +
                                   graph->name() + QStringLiteral(": ")))
        << readout.toStdString();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("HistoryReadout"))->accessibleName(), readout);

    // A double click goes back to the whole range chosen.
    QMouseEvent twice(QEvent::MouseButtonDblClick, start, plot->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &twice);
    settle(*window);
    EXPECT_EQ(window->shownRange(),
              std::make_pair(*ParseIsoTime("2026-03-02T08:10:00Z"), *ParseIsoTime("2026-03-02T08:40:00Z")));
}

// A group of three at once; a series per transceiver; sources off and on.
TEST_F(HistoryWindowTest, GroupsTransceiversAndSources)
{
    auto window = open();
    QTreeWidgetItem* solar = item(*window, QStringLiteral("Solar X+ Curr"));
    ASSERT_NE(solar, nullptr);
    ASSERT_NE(solar->parent(), nullptr);
    solar->parent()->setCheckState(0, Qt::Checked);
    settle(*window);
    EXPECT_EQ(window->parameters(), (std::vector<int>{1, 3, 5, kBat0Temp}));

    window->setParameters({kBat0Temp});
    settle(*window);
    window->setSeriesBy(SeriesBy::Transceiver);
    settle(*window);
    QStringList lines = Lines(window->summaryText());
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[7], expectedLine(kBat0Temp, SeriesBy::Transceiver, 7));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Bat0 Temp D1: ")));

    window->findChild<QCheckBox*>(QStringLiteral("HistorySourceB0"))->setChecked(false);
    lines = Lines(window->summaryText());
    EXPECT_EQ(lines.size(), 7);
    EXPECT_FALSE(window->summaryText().contains(QStringLiteral("Bat0 Temp B0:")));
    EXPECT_EQ(window->plot()->graphCount(), 7);
}

// Export CSV writes the range's records through the output table, one file
// per kind, as orvex-archive export writes them; Save Picture a PNG; and the
// next window opens as this one was left.
TEST_F(HistoryWindowTest, ExportPictureAndRememberedState)
{
    {
        auto window = open();
        window->setParameters({kBat0Temp, 40});
        window->setSeriesBy(SeriesBy::Transceiver);
        ASSERT_TRUE(window->setCustomRange(QStringLiteral("2026-03-02T08:05:00Z"),
                                           QStringLiteral("2026-03-02T11:10:00Z")));
        settle(*window);
        window->setSeriesVisible(3, false);
        const QString eps = QString::fromStdString(m_dir.path("eps.csv"));
        const QString adcs = QString::fromStdString(m_dir.path("adcs.csv"));
        m_chooser->answers = {eps, adcs};
        ASSERT_TRUE(window->exportCsv());
        finish(*window);
        EXPECT_EQ(window->statusText().toStdString(), (eps + " and " + adcs + " written").toStdString());
        for (const auto& [path, kind] : {std::pair{eps, "eps"}, std::pair{adcs, "adcs"}})
            EXPECT_EQ(ReadText(path.toStdString()),
                      ArchiveOk(m_location, {"export", "--output", kind, "--time", "iso", "--from",
                                             "2026-03-02T08:05:00Z", "--to", "2026-03-02T11:10:00Z"}))
                << kind;

        const QString png = QString::fromStdString(m_dir.path("chart.png"));
        m_chooser->answers = {png};
        ASSERT_TRUE(window->savePicture());
        finish(*window);
        EXPECT_EQ(window->statusText().toStdString(), png.toStdString() + " written");
        const Bytes bytes = ReadBytes(png.toStdString());
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");

        // The archive itself is never an output: neither file is written.
        const QString archive = QString::fromStdString(m_location);
        const QString unwritten = QString::fromStdString(m_dir.path("unwritten.csv"));
        m_chooser->answers = {archive, unwritten};
        ASSERT_TRUE(window->exportCsv());
        finish(*window);
        EXPECT_EQ(window->statusText().toStdString(), m_location + ": the archive itself: nothing exported");
        m_chooser->answers = {archive};
        ASSERT_TRUE(window->savePicture());
        finish(*window);
        EXPECT_EQ(window->statusText().toStdString(), m_location + ": the archive itself");
        EXPECT_FALSE(std::filesystem::exists(unwritten.toStdString()));
        EXPECT_GT(FramesOf(ArchiveOk(m_location, {"info"})), 0);
    }
    auto again = open(std::nullopt);
    EXPECT_EQ(again->parameters(), (std::vector<int>{kBat0Temp, 40}));
    EXPECT_EQ(again->shownRange(),
              std::make_pair(*ParseIsoTime("2026-03-02T08:05:00Z"), *ParseIsoTime("2026-03-02T11:10:00Z")));
    EXPECT_FALSE(again->findChild<QCheckBox*>(QStringLiteral("HistorySourceB1"))->isChecked());
    EXPECT_TRUE(again->findChild<QCheckBox*>(QStringLiteral("HistorySourceB0"))->isChecked());
}

// The values of the limit lines on the chart, per value axis: left, right.
std::pair<std::vector<double>, std::vector<double>> LimitLinesOnChart(QCustomPlot* plot)
{
    std::pair<std::vector<double>, std::vector<double>> lines;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (const auto* line = qobject_cast<QCPItemStraightLine*>(plot->item(i)))
            (line->point1->valueAxis() == plot->yAxis2 ? lines.second : lines.first)
                .push_back(line->point1->value());
    return lines;
}

// Each charted parameter's limits are lines on its unit's axis, as long as
// View > Show Limits is on; a parameter without limits has none.
TEST_F(HistoryWindowTest, DrawsTheLimitsOfChartedParametersWhenShowLimitsIsOn)
{
    const auto settings = OpenUserSettings();
    settings->remove(QStringLiteral("view/showLimits")); // on by default
    m_limits.chosenFile =
        m_dir.file("limits.ini", "Bat0 Temp = -20, -10, 40, 50\nBat0 Volt = , , 8.4, 8.6\n");
    m_limits.userDirectory = m_dir.path("nobody");
    const int bat0Volt = ParameterByCaption("Bat0 Volt")->index;
    const int withoutLimits = ParameterByCaption("Bat1 Temp")->index;
    auto window = open();
    using Lines = std::pair<std::vector<double>, std::vector<double>>;
    EXPECT_EQ(LimitLinesOnChart(window->plot()), (Lines{{-20, -10, 40, 50}, {}}));

    // In catalogue order: volts on the left axis, degrees on the right.
    window->setParameters({kBat0Temp, bat0Volt, withoutLimits});
    settle(*window);
    EXPECT_EQ(LimitLinesOnChart(window->plot()), (Lines{{8.4, 8.6}, {-20, -10, 40, 50}}));

    settings->setValue(QStringLiteral("view/showLimits"), false);
    settings->sync();
    window->reloadLimits();
    EXPECT_EQ(LimitLinesOnChart(window->plot()), Lines{});
    settings->remove(QStringLiteral("view/showLimits"));
    settings->sync();
    window->reloadLimits();
    EXPECT_EQ(LimitLinesOnChart(window->plot()).first, (std::vector<double>{8.4, 8.6}));
}

// A range that ends now follows new records as they are archived.
TEST_F(HistoryWindowTest, FollowsNewRecordsWhenTheRangeEndsNow)
{
    m_now = *ParseIsoTime("2026-03-02T11:31:00Z");
    auto window = open();
    window->setPreset(HistoryPreset::Last24Hours);
    settle(*window);
    const QString before = window->summaryText();
    ASSERT_TRUE(before.contains(QStringLiteral("Bat0 Temp D: "))) << before.toStdString();
    importPass({"--seed", "23", "--duration", "5m", "--cadence", "5", "--sats", "D", "--start",
                "2026-03-02T11:31:00"});
    m_now = *ParseIsoTime("2026-03-02T11:36:00Z");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && window->summaryText() == before)
        QTest::qWait(50);
    settle(*window);
    EXPECT_NE(window->summaryText(), before);
    EXPECT_TRUE(
        Lines(window->summaryText())
            .contains(expectedLine(kBat0Temp, SeriesBy::Satellite, 3,
                                   {"--from", "2026-03-01T11:36:00Z", "--to", "2026-03-02T11:36:00Z"})));
}

// The presets end at the archive's last pass, or at now: each range is the
// preset's, and the summary holds what lies in it.
TEST_F(HistoryWindowTest, PresetsFollowTheArchiveAndTheClock)
{
    auto window = open();
    window->setPreset(HistoryPreset::LastPass);
    settle(*window);
    // B and D's pass from 11:00, after two hours of silence.
    const auto pass = window->shownRange();
    EXPECT_GE(pass.first, *ParseIsoTime("2026-03-02T11:00:00Z"));
    EXPECT_LE(pass.first, *ParseIsoTime("2026-03-02T11:00:10Z"));
    EXPECT_GE(pass.second, *ParseIsoTime("2026-03-02T11:29:50Z"));
    const QStringList lines = Lines(window->summaryText());
    ASSERT_EQ(lines.size(), 2) << window->summaryText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Bat0 Temp B: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Bat0 Temp D: "))) << lines[1].toStdString();

    constexpr MissionTime kDay = 24 * 3600;
    for (const auto& [preset, days] :
         {std::pair{HistoryPreset::Last24Hours, 1}, std::pair{HistoryPreset::Last7Days, 7},
          std::pair{HistoryPreset::Last30Days, 30}}) {
        window->setPreset(preset);
        settle(*window);
        EXPECT_EQ(window->shownRange(), std::make_pair(m_now - days * kDay, m_now)) << days;
    }
}

// An archive that fails an export is said in the status line, and nothing
// is written.
TEST_F(HistoryWindowTest, AnExportTheArchiveFailsIsSaidInTheStatusLine)
{
    m_location = m_dir.file("no-archive.sqlite", "not the tables of an archive\n");
    auto window = open();
    const QString queried = window->statusText();
    EXPECT_TRUE(queried.contains(QStringLiteral("no-archive.sqlite"))) << queried.toStdString();
    const QString eps = QString::fromStdString(m_dir.path("eps.csv"));
    m_chooser->answers = {eps};
    ASSERT_TRUE(window->exportCsv());
    finish(*window);
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("no-archive.sqlite")))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->statusText().endsWith(QStringLiteral(": nothing exported")))
        << window->statusText().toStdString();
    EXPECT_FALSE(std::filesystem::exists(eps.toStdString()));
}

// Over a server, the window keeps one connection for all its steps, not one
// per step.
TEST_F(HistoryWindowTest, KeepsOneConnectionToItsServer)
{
    const PgDatabase database;
    m_location = database.uri();
    const std::string pass = m_dir.path("pass.kss");
    Simulate({"--seed", "31", "--duration", "20m", "--cadence", "10", "--sats", "AB", "--start",
              "2026-03-02T11:00:00", "-o", pass});
    ArchiveOk(m_location, {"import", "--station", "S1", pass});
    // The database's connections other than the one asking (other cases use
    // other databases of the server).
    const auto connections = [&] {
        return TextLines(PsqlOk(database.server(), database.name(),
                                "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' "
                                "AND datname = current_database() AND pid <> pg_backend_pid()"));
    };
    auto window = open();
    ASSERT_EQ(Lines(window->summaryText()).size(), 2) << window->summaryText().toStdString();
    const std::vector<std::string> first = connections();
    ASSERT_EQ(first.size(), 1u);
    window->setPreset(HistoryPreset::Last24Hours);
    settle(*window);
    window->zoomAround(0.5, 0.95);
    settle(*window);
    window->setSeriesBy(SeriesBy::Transceiver);
    settle(*window);
    EXPECT_EQ(Lines(window->summaryText()).size(), 4) << window->summaryText().toStdString();
    EXPECT_EQ(connections(), first);
}

} // namespace
} // namespace orvex::archivetest
