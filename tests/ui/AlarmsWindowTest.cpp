// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the real window: the look and accessible description of a value
// box out of limits, the header's count, the "alarms" page after opening an
// anomaly pass (selection, Acknowledge) and View > Reload Limits.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "AlarmStrip.h"
#include "LevelLook.h"
#include "QcpChart.h"
#include "RecordOf.h"
#include "ScratchFiles.h"
#include "WindowAlarms.h"
#include "WindowFixture.h"
#include <qcustomplot.h>

namespace orvex::test {
namespace {

QTabWidget* Tabs(const Form1& window)
{
    return window.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
}

class AlarmsWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The window's own folder holds the limits, as an installed copy does.
        writeFile(QStringLiteral("program/limits.ini"),
                  "Bat0 Volt = 7.2, 7.5, 8.4, 8.6\nBat0 Temp = , -5, 40, 50\nMain Solar Volt = , , , \n");
        makeWindow();
        // One EPS record every 30 s from A0: Bat0 Volt critical low in the
        // first minute, Bat0 Temp a warning (above 40, not above 50) all along.
        const std::string pass = m_dir.filePath(QStringLiteral("anomaly.kss")).toStdString();
        const auto run = scratch::RunProgram(ORVEX_BIN_DIR "/orvex-sim",
                                             {"--sources", "A0", "--types", "eps", "--duration", "2m",
                                              "--cadence", "30", "--anomaly", "Bat0 Volt=7.0@0+1m",
                                              "--anomaly", "Bat0 Temp=45@0+2m", "-o", pass});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        openKiss(QString::fromStdString(pass));
        ASSERT_EQ(m_window->state().epsCount, 4);
    }

    QLineEdit* box(int index) const { return control<QLineEdit>(QStringLiteral("Text1_%1").arg(index)); }
    QTabWidget* tabs() const { return control<QTabWidget>(QStringLiteral("SSTab1")); }
    QTreeView* alarms() const { return control<QTreeView>(QStringLiteral("AlarmList")); }
    AlarmListModel& model() const { return m_window->alarms().page()->model(); }
    // The rows as "parameter|source|level|records|worst".
    QStringList rows() const
    {
        QStringList out;
        for (int row = 0; row < model().rowCount(); ++row) {
            QStringList cells;
            for (int c : {0, 1, 2, 5, 6})
                cells << model().index(row, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QSettings& Settings()
    {
        static QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                           QStringLiteral("Telemetry Decoder"));
        s.sync();
        return s;
    }
};

TEST_F(AlarmsWindowTest, ValueOutOfLimitsIsToldByMoreThanColourAndNamedForScreenReaders)
{
    selector(8)->click();
    ASSERT_EQ(navigator()->value(), 1);
    struct Expected {
        int index;
        const char* description;
        const char* border; // the border that tells the level without colour
    };
    for (const Expected& e :
         {Expected{8, "critical low", "border: 3px double"},
          Expected{17, "warning high", "border: 2px dashed"}, Expected{7, "", ""}, Expected{18, "", ""}}) {
        SCOPED_TRACE(e.index);
        QLineEdit* value = box(e.index);
        EXPECT_EQ(value->accessibleDescription(), e.description);
        const QString style = value->styleSheet();
        if (*e.description) {
            // Colour, and a border and bold text besides.
            EXPECT_TRUE(style.contains(QStringLiteral("font-weight: bold"))) << style.toStdString();
            EXPECT_TRUE(style.contains(QLatin1String(e.border))) << style.toStdString();
            EXPECT_TRUE(value->toolTip().endsWith(QLatin1String(e.description)));
        } else {
            EXPECT_TRUE(style.isEmpty()) << style.toStdString();
        }
    }
    EXPECT_NE(box(8)->styleSheet(), box(17)->styleSheet()) << "critical and warning look alike";
    EXPECT_EQ(label(QStringLiteral("LabelAlarms")), "2 out of limits");

    // Record 3 is past the first minute: Bat0 Volt is back in range.
    navigator()->setValue(3);
    EXPECT_EQ(box(8)->accessibleDescription(), "");
    EXPECT_TRUE(box(8)->styleSheet().isEmpty());
    EXPECT_EQ(box(17)->accessibleDescription(), "warning high");
    EXPECT_EQ(label(QStringLiteral("LabelAlarms")), "1 out of limits");
}

TEST_F(AlarmsWindowTest, AlarmsPageListsEpisodesNewestFirstAndAcknowledges)
{
    // The unacknowledged critical episode stands out: mark, count, word, colour.
    EXPECT_EQ(tabs()->tabText(3), "alarms (\u2716 1 critical)");
    EXPECT_EQ(tabs()->tabBar()->tabTextColor(3), LookOf(LimitLevel::Critical).border);
    // Both start with record 1; newest first puts the later parameter first.
    EXPECT_EQ(rows(), QStringList({"Bat0 Temp|ORVEX A COM0 (QX7RMA)|\u25B2 warning|4|45.00",
                                   "Bat0 Volt|ORVEX A COM0 (QX7RMA)|\u2716 critical|2|7.00"}));
    // Each level also by its colour.
    EXPECT_EQ(model().data(model().index(1, AlarmListModel::LevelColumn), Qt::BackgroundRole).value<QColor>(),
              LookOf(LimitLevel::Critical).fill);

    // Selecting an episode selects its parameter and moves to its first record.
    navigator()->setValue(3);
    alarms()->selectionModel()->select(model().index(1, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(m_window->state().currentParameter, 8);
    EXPECT_TRUE(selector(8)->isChecked());
    EXPECT_EQ(navigator()->value(), 1);

    control<QPushButton>(QStringLiteral("AcknowledgeAlarms"))->click();
    EXPECT_EQ(tabs()->tabText(3), "alarms (1)");
    EXPECT_TRUE(model().index(1, AlarmListModel::LevelColumn).data().toString().contains("acknowledged"));
    alarms()->selectionModel()->select(model().index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    control<QPushButton>(QStringLiteral("AcknowledgeAlarms"))->click();
    EXPECT_EQ(tabs()->tabText(3), "alarms");
}

// Acknowledgements last across a restart: the same episodes (parameter,
// source, first time) read again in a new window are still acknowledged,
// the others not.
TEST_F(AlarmsWindowTest, AcknowledgementsLastAcrossARestart)
{
    const struct {
        const char* what;
        std::vector<int> acknowledgedRows; // 0: Bat0 Temp warning, 1: Bat0 Volt critical
        const char* tab;
        const char* strip; // the episode the strip names, if any
    } cases[] = {
        {"none", {}, "alarms (\u2716 1 critical)", "Bat0 Volt on ORVEX A COM0 (QX7RMA)"},
        {"the critical one", {1}, "alarms (1)", ""},
        {"the warning", {0}, "alarms (\u2716 1 critical)", "Bat0 Volt on ORVEX A COM0 (QX7RMA)"},
        {"both", {0, 1}, "alarms", ""},
    };
    const QString pass = m_dir.filePath(QStringLiteral("anomaly.kss"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().remove(QStringLiteral("alarms/acknowledged"));
        makeWindow();
        openKiss(pass);
        alarms()->selectionModel()->clearSelection();
        for (const int row : c.acknowledgedRows)
            alarms()->selectionModel()->select(model().index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!c.acknowledgedRows.empty())
            control<QPushButton>(QStringLiteral("AcknowledgeAlarms"))->click();
        makeWindow(); // the program starts again
        openKiss(pass);
        EXPECT_EQ(tabs()->tabText(3), QString::fromUtf8(c.tab));
        const QString named = control<QLabel>(QStringLiteral("AlarmStripCritical"))->toolTip();
        if (*c.strip)
            EXPECT_TRUE(named.contains(QLatin1String(c.strip))) << named.toStdString();
        else
            EXPECT_FALSE(control<QLabel>(QStringLiteral("AlarmStripCritical"))->isVisibleTo(m_window.get()));
        for (int row = 0; row < 2; ++row) {
            const bool acknowledged =
                std::count(c.acknowledgedRows.begin(), c.acknowledgedRows.end(), row) > 0;
            EXPECT_EQ(
                model().index(row, AlarmListModel::LevelColumn).data().toString().contains("acknowledged"),
                acknowledged)
                << row;
        }
    }
}

// The page follows the watch row by row: new episodes come on top and the
// selection stays on its episodes; one that goes (a frame still arriving
// judged otherwise) leaves the rest selected without choosing one.
TEST(AlarmsPageTest, TheSelectionFollowsItsEpisodesAndChoosesNothingAsOnesGo)
{
    LimitsTable limits;
    limits.set(8, {7, 7.5, 8.4, 8.6});
    AlarmWatch watch(limits);
    const auto record = [](int source, MissionTime time, double volt) {
        return RecordOf(source, time, {{8, volt}});
    };
    watch.add(TelemetryKind::Eps, record(0, 10, 7.0));
    watch.add(TelemetryKind::Eps, record(2, 20, 8.5));
    Acknowledgements acknowledged;
    AlarmsPage page(acknowledged);
    QSignalSpy chosen(&page, &AlarmsPage::episodeChosen);
    TransceiverNames names;
    page.follow(watch, names);
    ASSERT_EQ(page.model().rowCount(), 2);
    watch.setTentative(TelemetryKind::Eps, record(4, 30, 7.1));
    page.follow(watch, names);
    ASSERT_EQ(page.model().rowCount(), 3);
    auto* selection = page.list()->selectionModel();
    for (int row : {0, 2})
        selection->select(page.model().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(chosen.count(), 1);                      // the first of the two, as it was selected alone
    watch.add(TelemetryKind::Eps, record(6, 40, 8.0)); // the tentative one goes, nothing new
    page.follow(watch, names);
    ASSERT_EQ(page.model().rowCount(), 2);
    EXPECT_EQ(chosen.count(), 1);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(page.model().episodeAt(selection->selectedRows().front().row())->source, 0);
    // A new episode on top: the selection stays on its episode.
    watch.add(TelemetryKind::Eps, record(1, 50, 6.0));
    page.follow(watch, names);
    EXPECT_EQ(page.model().episodeAt(selection->selectedRows().front().row())->source, 0);
    EXPECT_EQ(chosen.count(), 1);
}

// Every column is as wide as its widest cell and header, in bold, at the
// list's font and a quarter larger: nothing is cut ("ORVEX B CO…").
TEST_F(AlarmsWindowTest, AlarmColumnsFitTheirContent)
{
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        QFont font = alarms()->font();
        font.setPointSizeF(QApplication::font().pointSizeF() * scale);
        alarms()->setFont(font);
        m_window->alarms().page()->fitColumns();
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < AlarmListModel::ColumnCount; ++c) {
            QStringList texts{model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()};
            for (int row = 0; row < model().rowCount(); ++row)
                texts << model().index(row, c).data().toString();
            if (c == AlarmListModel::LevelColumn)
                texts << MarkedLevel(LimitLevel::Critical) + QStringLiteral(" (acknowledged)");
            for (const QString& text : texts)
                EXPECT_GE(alarms()->header()->sectionSize(c), metrics.horizontalAdvance(text) + 8)
                    << text.toStdString();
        }
    }
}

TEST_F(AlarmsWindowTest, ReloadLimitsRereadsTheFileAndJudgesAgain)
{
    selector(17)->click();
    EXPECT_EQ(box(17)->accessibleDescription(), "warning high");
    writeFile(QStringLiteral("program/limits.ini"), "Bat0 Temp = , , 60, 70\nBat0 Volt = bad\n");
    m_window->findChild<QAction*>(QStringLiteral("MnuReloadLimits"))->trigger();
    EXPECT_EQ(box(17)->accessibleDescription(), "");
    EXPECT_EQ(box(8)->accessibleDescription(), "");
    EXPECT_EQ(tabs()->tabText(3), "alarms");
    // The status line names the file read and the bad line.
    const QString status = text(QStringLiteral("Text4"));
    EXPECT_TRUE(status.contains(QStringLiteral("limits.ini:2: Bat0 Volt: "))) << status.toStdString();
}

TEST_F(AlarmsWindowTest, ChartDrawsTheLimitsOfTheChartedParameterWhileShowLimitsIsOn)
{
    auto* chart = control<QcpChart>(QStringLiteral("MSChart2"));
    QAction* show = m_window->findChild<QAction*>(QStringLiteral("MnuShowLimits"));
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isChecked());

    selector(8)->click();
    EXPECT_EQ(chart->limitLines(),
              (QList<ChartLimitLine>{{7.2, true}, {7.5, false}, {8.4, false}, {8.6, true}}));
    chart->refresh();
    EXPECT_EQ(chart->plot()->itemCount(), 4);
    selector(17)->click();
    EXPECT_EQ(chart->limitLines(), (QList<ChartLimitLine>{{-5, false}, {40, false}, {50, true}}));
    selector(7)->click(); // a line with every field empty
    EXPECT_TRUE(chart->limitLines().isEmpty());
    selector(18)->click(); // no line at all
    EXPECT_TRUE(chart->limitLines().isEmpty());

    selector(8)->click();
    show->trigger();
    EXPECT_TRUE(chart->limitLines().isEmpty());
    chart->refresh();
    EXPECT_EQ(chart->plot()->itemCount(), 0);
    // Remembered by the next window.
    makeWindow();
    show = m_window->findChild<QAction*>(QStringLiteral("MnuShowLimits"));
    EXPECT_FALSE(show->isChecked());
    show->trigger();
    makeWindow();
    EXPECT_TRUE(m_window->findChild<QAction*>(QStringLiteral("MnuShowLimits"))->isChecked());
}

// A live reception from a server of the test on 127.0.0.1: a new critical
// episode is named in the alarm strip, its satellite's cell turns critical
// and a screen reader is told, while the status line keeps the byte
// counter; when the server falls silent for STALE_SECONDS the port
// indicator turns amber and says for how long.
TEST_F(WindowTest, LiveCriticalEpisodeIsInTheStripAndSilenceTurnsTheIndicatorAmber)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    writeFile(QStringLiteral("program/limits.ini"), "Bat0 Volt = 7.2, 7.5, 8.4, 8.6\n");
    writeFile(QStringLiteral("program/conf.ini"),
              "TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.serverPort()) +
                  "\nCAPTURE=NO\nSTALE_SECONDS=2\n");
    makeWindow();
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    const auto send = [&](const QByteArray& bytes) {
        const std::int32_t before = m_window->state().receivedTotal;
        peer->write(bytes);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_window->state().receivedTotal == before + static_cast<std::int32_t>(bytes.size());
            },
            5000));
    };
    auto* strip = control<AlarmStrip>(QStringLiteral("AlarmStrip"));
    send(KissLog({Eps(2, 700000000, {{8, 8.0}})}));
    EXPECT_EQ(strip->level(1), LimitLevel::Nominal);
    EXPECT_EQ(strip->cell(1)->accessibleName(), "satellite B: nominal");
    const QByteArray critical = KissLog({Eps(2, 700000030, {{8, 7.0}})});
    send(critical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->level(1) == LimitLevel::Critical; }, 2000));
    // The status line keeps the counter.
    EXPECT_TRUE(text(QStringLiteral("Text4"))
                    .startsWith(QStringLiteral("%1 Bytes received").arg(m_window->state().receivedTotal)))
        << text(QStringLiteral("Text4")).toStdString();
    // The cell by mark, word and name; the episode named; a screen reader told.
    EXPECT_EQ(strip->cell(1)->text(), "B \u2716 critical");
    EXPECT_EQ(strip->cell(1)->accessibleName(), "satellite B: critical");
    EXPECT_EQ(strip->cell(0)->accessibleName(), "satellite A: nominal");
    // In short where it shows, whole in its tooltip and accessible name.
    EXPECT_TRUE(
        strip->criticalLabel()->text().startsWith(QStringLiteral("\u2716 critical: Bat0 Volt, B COM0, ")))
        << strip->criticalLabel()->text().toStdString();
    const QString named = strip->criticalLabel()->toolTip();
    EXPECT_TRUE(named.contains(QStringLiteral("Bat0 Volt on ORVEX B COM0 (QX7RMB) since ")))
        << named.toStdString();
    EXPECT_TRUE(strip->criticalLabel()->accessibleName().contains(QStringLiteral("Bat0 Volt")));
    EXPECT_EQ(strip->announcements(), 1);
    // The same episode growing is not new.
    send(KissLog({Eps(2, 700000045, {{8, 6.9}})}));
    QTest::qWait(300);
    EXPECT_EQ(strip->announcements(), 1);
    EXPECT_EQ(Tabs(*m_window)->tabText(3), "alarms (\u2716 1 critical)");

    // Silence: amber within a few ticks of the one-second timer.
    auto* indicator = control<QFrame>(QStringLiteral("Shape1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorAmber; }, 8000));
    EXPECT_TRUE(indicator->toolTip().startsWith(QStringLiteral("no data for ")))
        << indicator->toolTip().toStdString();
    EXPECT_TRUE(indicator->toolTip().endsWith(QStringLiteral(" s")));
    EXPECT_EQ(indicator->accessibleName(), indicator->toolTip());

    // A frame again: green, and the note goes; the square names the capture
    // again.
    send(KissLog({Eps(2, 700000060, {{8, 8.0}})}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorGreen; }, 3000))
        << m_window->shape1Colour().name().toStdString() << " frames " << m_window->state().frameCount;
    EXPECT_FALSE(indicator->toolTip().startsWith(QStringLiteral("no data for ")))
        << indicator->toolTip().toStdString();
    EXPECT_EQ(indicator->accessibleName(), indicator->toolTip());
    control<QCheckBox>(QStringLiteral("Check2"))->click();
}

} // namespace
} // namespace orvex::test
