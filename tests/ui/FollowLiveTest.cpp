// SPDX-License-Identifier: GPL-3.0-or-later
// "Follow live data" in the real window, live data from a port the test
// drives: on by default, the navigator, the panel and the chart follow the
// newest record (the chart at most four times a second without losing the
// last refresh), past the 1000th record too; off, nothing follows; browsing
// pauses it, the header says "follow paused" and the record shown stays as
// older ones leave the store, until one key or click resumes it; the choice
// is remembered.
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "AlarmStrip.h"
#include "HistoryChart.h"
#include "LivePieces.h"
#include "QcpChart.h"
#include "WindowAlarms.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class FollowLiveTest : public WindowTest {
protected:
    void SetUp() override
    {
        settings().remove(QStringLiteral("view/followLiveData"));
        WindowTest::SetUp();
        // Bat0 Temp above 40 is a warning: an alarm to browse to.
        writeFile(QStringLiteral("program/limits.ini"), "Bat0 Temp = , , 40, 60\n");
        restart();
    }

    static QSettings& settings()
    {
        static QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                           QStringLiteral("Telemetry Decoder"));
        s.sync();
        return s;
    }

    void restart()
    {
        m_port = std::make_shared<FakeSerialPort>();
        Form1Services with = services();
        with.liveTransport = m_port;
        makeWindow(std::move(with));
        control<QCheckBox>(QStringLiteral("Check2"))->click();
    }

    // EPS records of A0 (Bat0 Temp 20 + k/100) at times from `first` on,
    // one event each; `hot` ones (Bat0 Temp 45) at the given positions.
    void deliverRecords(int first, int count, std::set<int> hot = {})
    {
        for (int k = first; k < first + count; ++k)
            m_port->deliver(
                Pieces({Eps(0, 600000000 + 10 * k, {{17, hot.count(k) ? 45.0 : 20.0 + k / 100.0}})}));
    }
    static QString TempOf(int k) { return QString::number(20.0 + k / 100.0, 'f', 2); }

    QAction* follow() const { return m_window->findChild<QAction*>(QStringLiteral("MnuFollowLive")); }
    QcpChart* chart() const { return control<QcpChart>(QStringLiteral("MSChart2")); }
    QToolButton* paused() const { return control<QToolButton>(QStringLiteral("FollowPaused")); }

    std::shared_ptr<FakeSerialPort> m_port;
};

TEST_F(FollowLiveTest, OnByDefaultTheNewestRecordOfBat0TempIsShownAndCharted)
{
    ASSERT_NE(follow(), nullptr);
    EXPECT_TRUE(follow()->isCheckable());
    EXPECT_TRUE(follow()->isChecked());
    m_port->deliver(Pieces({Eps(0, 1000, {{17, 21.5}}), Eps(1, 1060, {{17, 22.5}}), Adcs(2, 1090)}));
    EXPECT_EQ(navigator()->maximum(), 2);
    EXPECT_EQ(navigator()->value(), 2);
    EXPECT_EQ(text("Text2"), "#2 / 2");
    EXPECT_EQ(value(17), "22.50");
    EXPECT_EQ(chart()->rowCount(), 2);
    EXPECT_EQ(chart()->columnCount(), 1);
    EXPECT_FALSE(paused()->isVisibleTo(m_window.get()));
}

TEST_F(FollowLiveTest, OffLiveDataLeavesPanelAndNavigator)
{
    follow()->trigger();
    ASSERT_FALSE(follow()->isChecked());
    m_port->deliver(Pieces({Eps(0, 1000, {{17, 21.5}}), Eps(1, 1060, {{17, 22.5}})}));
    ASSERT_EQ(m_window->state().epsCount, 2);
    QTest::qWait(300);
    EXPECT_EQ(navigator()->maximum(), kNavigatorInitialMaximum);
    EXPECT_EQ(text("Text2"), "");
    EXPECT_EQ(value(17), "");
    EXPECT_EQ(m_window->followRefreshCount(), 0);
}

TEST_F(FollowLiveTest, ThePanelAtOnceTheChartAtMostFourTimesASecondAndThePendingOneIsNotDropped)
{
    QElapsedTimer clock;
    clock.start();
    constexpr int kEvents = 30;
    for (int k = 0; k < kEvents; ++k) {
        m_port->deliver(Pieces({Eps(0, 571000000 + 60 * k, {{17, 20.0 + k / 2.0}})}));
        // The panel is never behind the newest record.
        ASSERT_EQ(value(17), QString::number(20.0 + k / 2.0, 'f', 2)) << k;
        QTest::qWait(10);
    }
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart()->rowCount() == kEvents; }, 1000));
    EXPECT_EQ(text("Text2"), QStringLiteral("#%1 / %1").arg(kEvents));
    // One at once, then at most one per 250 ms, plus the pending one.
    EXPECT_LE(m_window->followRefreshCount(), elapsed / 250 + 2);
    EXPECT_GE(m_window->followRefreshCount(), 2);
}

TEST_F(FollowLiveTest, ATripletStaysATripletAndTheSelectedKindIsFollowed)
{
    follow()->setChecked(false);
    m_port->deliver(Pieces({Adcs(0, 1000, {{47, 1}}), Adcs(0, 1060, {{47, 2}})}));
    m_window->Option1_Click(47);
    m_window->historyChart().DrawTripletChart(47, 48, 49);
    follow()->setChecked(true);
    m_port->deliver(Pieces({Adcs(0, 1120, {{47, 3}}), Eps(0, 1130)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart()->rowCount() == 3; }, 1000));
    EXPECT_EQ(text("Text2"), "#3 / 3");
    EXPECT_EQ(value(47), "3.00");
    EXPECT_EQ(chart()->columnCount(), 3);
}

TEST_F(FollowLiveTest, RememberedBetweenRuns)
{
    follow()->trigger();
    restart();
    EXPECT_FALSE(follow()->isChecked());
    follow()->trigger();
    restart();
    EXPECT_TRUE(follow()->isChecked());
}

// Across the 1000th record the store rolls: following, the navigator stays
// on its last place, "#1000 / 1000", and the panel shows the newest record;
// paused, the record shown stays while its place counts down.
TEST_F(FollowLiveTest, AcrossThe1000thRecordFollowReachesTheNewestAndAPauseKeepsTheRecord)
{
    const struct {
        int before;       // records received first
        bool pause;       // the navigator steps back once, to the one before the newest
        int after;        // records received then
        const char* text; // the navigator
        int shown;        // the record the panel shows (k of deliverRecords)
    } cases[] = {
        {990, false, 20, "#1000 / 1000", 1009}, {1000, false, 1, "#1000 / 1000", 1000},
        {1500, false, 3, "#1000 / 1000", 1502}, {990, true, 20, "#979 / 1000", 988},
        {1200, true, 5, "#994 / 1000", 1198},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + (c.pause ? " paused " : " following ") +
                     std::to_string(c.after));
        restart();
        deliverRecords(0, c.before);
        if (c.pause)
            navigator()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(m_window->followPaused(), c.pause);
        deliverRecords(c.before, c.after);
        EXPECT_EQ(m_window->state().epsCount, std::min(c.before + c.after, kStoreCapacity));
        EXPECT_EQ(text("Text2"), c.text);
        EXPECT_EQ(value(17), TempOf(c.shown));
        EXPECT_EQ(paused()->isVisibleTo(m_window.get()), c.pause);
    }
}

// Browsing pauses follow: the navigator, an alarm row, a satellite of the
// alarm strip or the source selector. The header says "follow paused"; new
// records leave the record shown alone; a click on it, or the End key,
// follows the newest record again.
TEST_F(FollowLiveTest, BrowsingPausesFollowAndOneKeyOrClickResumesIt)
{
    const struct {
        const char* how;
        std::function<void()> browse;
        int shown; // the record shown after browsing (k of deliverRecords)
    } cases[] = {
        {"navigator", [this] { navigator()->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 3},
        {"alarm row",
         [this] {
             QTreeView* list = control<QTreeView>(QStringLiteral("AlarmList"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, 1000));
             list->selectionModel()->select(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
         },
         2},
        {"satellite cell", [this] { control<AlarmStrip>(QStringLiteral("AlarmStrip"))->cell(0)->click(); },
         4},
        {"source selector", [this] { pickSource(0); }, 4},
    };
    for (const bool byKey : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.how) + (byKey ? ", End" : ", click"));
            restart();
            m_window->show();
            deliverRecords(0, 5, {2});
            ASSERT_EQ(value(17), TempOf(4));
            ASSERT_FALSE(paused()->isVisibleTo(m_window.get()));
            c.browse();
            ASSERT_TRUE(m_window->followPaused());
            EXPECT_TRUE(paused()->isVisibleTo(m_window.get()));
            EXPECT_EQ(paused()->text(), "follow paused");
            const QString shown = c.shown == 2 ? QStringLiteral("45.00") : TempOf(c.shown);
            EXPECT_EQ(value(17), shown);
            deliverRecords(5, 3);
            EXPECT_EQ(value(17), shown) << "new records moved the record shown";
            EXPECT_EQ(navigator()->maximum(), 8);
            if (byKey) {
                m_window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
                // Through the window system, as a key press comes, with the
                // navigator in focus.
                navigator()->setFocus();
                QTest::keyClick(m_window->windowHandle(), Qt::Key_End);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->followPaused(); }, 1000));
            } else {
                paused()->click();
            }
            EXPECT_FALSE(m_window->followPaused());
            EXPECT_FALSE(paused()->isVisibleTo(m_window.get()));
            EXPECT_EQ(value(17), TempOf(7));
            EXPECT_EQ(text("Text2"), "#8 / 8");
        }
}

} // namespace
} // namespace orvex::test
