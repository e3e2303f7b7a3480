// SPDX-License-Identifier: GPL-3.0-or-later
// "Follow live data" in the real window, live data from a port the test
// drives: off by default and then nothing follows; on, the navigator, the
// panel and the chart follow the newest record, at most four times a
// second without losing the last refresh; the choice is remembered.
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include "HistoryChart.h"
#include "LivePieces.h"
#include "QcpChart.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class FollowLiveTest : public WindowTest {
protected:
    void SetUp() override
    {
        settings().remove(QStringLiteral("view/followLiveData"));
        WindowTest::SetUp();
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

    QAction* follow() const { return m_window->findChild<QAction*>(QStringLiteral("MnuFollowLive")); }
    QcpChart* chart() const { return control<QcpChart>(QStringLiteral("MSChart2")); }

    std::shared_ptr<FakeSerialPort> m_port;
};

TEST_F(FollowLiveTest, OffByDefaultLiveDataLeavesPanelAndNavigator)
{
    ASSERT_NE(follow(), nullptr);
    EXPECT_TRUE(follow()->isCheckable());
    EXPECT_FALSE(follow()->isChecked());
    m_port->deliver(Pieces({Eps(0, 1000, {{17, 21.5}}), Eps(1, 1060, {{17, 22.5}})}));
    ASSERT_EQ(m_window->state().epsCount, 2);
    QTest::qWait(300);
    EXPECT_EQ(navigator()->maximum(), kNavigatorInitialMaximum);
    EXPECT_EQ(text("Text2"), "");
    EXPECT_EQ(value(17), "");
    EXPECT_EQ(m_window->followRefreshCount(), 0);
}

TEST_F(FollowLiveTest, OnTheNewestRecordOfBat0TempIsShownAndCharted)
{
    follow()->trigger();
    m_port->deliver(Pieces({Eps(0, 1000, {{17, 21.5}}), Eps(1, 1060, {{17, 22.5}}), Adcs(2, 1090)}));
    EXPECT_EQ(navigator()->maximum(), 2);
    EXPECT_EQ(navigator()->value(), 2);
    EXPECT_EQ(text("Text2"), "#2 / 2");
    EXPECT_EQ(value(17), "22.50");
    EXPECT_EQ(chart()->rowCount(), 2);
    EXPECT_EQ(chart()->columnCount(), 1);
}

TEST_F(FollowLiveTest, AtMostFourRefreshesASecondAndThePendingOneIsNotDropped)
{
    follow()->trigger();
    QElapsedTimer clock;
    clock.start();
    constexpr int kEvents = 30;
    for (int k = 0; k < kEvents; ++k) {
        m_port->deliver(Pieces({Eps(0, 571000000 + 60 * k, {{17, 20.0 + k / 2.0}})}));
        QTest::qWait(10);
    }
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return value(17) == QString::number(20.0 + (kEvents - 1) / 2.0, 'f', 2); }, 1000));
    EXPECT_EQ(text("Text2"), QStringLiteral("#%1 / %1").arg(kEvents));
    EXPECT_EQ(chart()->rowCount(), kEvents);
    // One at once, then at most one per 250 ms, plus the pending one.
    EXPECT_LE(m_window->followRefreshCount(), elapsed / 250 + 2);
    EXPECT_GE(m_window->followRefreshCount(), 2);
}

TEST_F(FollowLiveTest, ATripletStaysATripletAndTheSelectedKindIsFollowed)
{
    m_port->deliver(Pieces({Adcs(0, 1000, {{47, 1}}), Adcs(0, 1060, {{47, 2}})}));
    m_window->Option1_Click(47);
    m_window->historyChart().DrawTripletChart(47, 48, 49);
    follow()->trigger();
    m_port->deliver(Pieces({Adcs(0, 1120, {{47, 3}}), Eps(0, 1130)}));
    EXPECT_EQ(text("Text2"), "#3 / 3");
    EXPECT_EQ(value(47), "3.00");
    EXPECT_EQ(chart()->columnCount(), 3);
    EXPECT_EQ(chart()->rowCount(), 3);
}

TEST_F(FollowLiveTest, RememberedBetweenRuns)
{
    follow()->trigger();
    restart();
    EXPECT_TRUE(follow()->isChecked());
    follow()->trigger();
    restart();
    EXPECT_FALSE(follow()->isChecked());
}

} // namespace
} // namespace orvex::test
