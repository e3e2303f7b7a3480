// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the live source conf.ini names: KISS over TCP from a
// server of the test on 127.0.0.1, decoded and captured; the status line
// names a refused connection.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "FileBlocks.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class LiveWindowTest : public WindowTest {
protected:
    void configure(const QByteArray& text)
    {
        QFile file(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text + "CAPTURE_PATH=" + m_dir.filePath(QStringLiteral("captures")).toUtf8() + "\n");
        file.close();
        makeWindow();
    }
};

TEST_F(LiveWindowTest, KissOverTcpFromConfIniIsDecodedAndCaptured)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    configure("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.serverPort()) + "\n");
    EXPECT_EQ(m_window->liveSource().framingKind(), LiveFramingKind::Kiss);
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    const QByteArray log = KissLog({Eps(1, 700000000, {{17, 21.5}}), Adcs(2, 700000030), Eps(3, 700000060)});
    peer->write(log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().receivedTotal == log.size(); }, 5000));
    EXPECT_EQ(m_window->state().frameCount, 3);
    EXPECT_EQ(m_window->state().epsCount, 2);
    EXPECT_EQ(label(QStringLiteral("Label4")), "3");
    EXPECT_TRUE(text(QStringLiteral("Text4"))
                    .startsWith(QStringLiteral("%1 Bytes received  Readbuffer: %1  (").arg(log.size())))
        << text(QStringLiteral("Text4")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorGreen; }, 1500));

    const QString capture = m_window->liveSource().capturePath();
    EXPECT_TRUE(capture.startsWith(m_dir.filePath(QStringLiteral("captures/orvex-"))));
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    EXPECT_EQ(m_window->shape1Colour(), kIndicatorGrey);

    // The capture read back with "Open Kiss File" gives the same records.
    const auto live = m_window->state().EpsStore;
    makeWindow();
    openKiss(capture);
    ASSERT_EQ(m_window->state().epsCount, 2);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(m_window->state().EpsStore[k].time, live[k].time);
        EXPECT_EQ(m_window->state().EpsStore[k].values, live[k].values);
    }
}

// While a file is read, live bytes wait until it is done: a frame arriving
// between two blocks of a text dump, in the middle of a PDU's hex lines,
// would otherwise land in the frame buffer that PDU is being built in.
TEST_F(LiveWindowTest, LiveBytesWaitUntilAFileIsRead)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    configure("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.serverPort()) + "\nCAPTURE=NO\n");
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorGreen; }, 1500));

    // Lines the reader passes over fill the first block all but its last
    // bytes, so that the first block ends inside the first PDU.
    constexpr MissionTime kT0 = 850'000'000;
    QByteArray dump;
    const qsizetype filler = static_cast<qsizetype>(kFileBlockSize) - 40;
    while (dump.size() + 64 < filler)
        dump += QByteArray(63, 'x') + '\n';
    dump += QByteArray(filler - dump.size() - 1, 'x') + '\n';
    std::vector<FrameContents> pdus;
    for (int k = 0; k < 10; ++k)
        pdus.push_back(Eps(1, kT0 + k, {{17, 10 + k}}));
    dump += TextDump(pdus);
    const QString path = writeFile("long.txt", dump);

    const QByteArray live = KissLog({Eps(6, kT0 + 500, {{17, 99}})});
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (m_window->state().currentInputPath != path.toStdString())
            return;
        // The first turn is the one the wait window takes before reading;
        // the second comes after the first block.
        if (++turns == 2) {
            peer->write(live);
            peer->waitForBytesWritten(1000);
        }
    });
    tick.start();
    openText(path);
    tick.stop();
    ASSERT_GE(turns, 2);
    EXPECT_EQ(m_window->state().receivedTotal, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().receivedTotal == live.size(); }, 5000));
    const DecoderState& state = m_window->state();
    ASSERT_EQ(state.epsCount, 11);
    for (int k = 0; k < 10; ++k) {
        const auto& record = state.EpsStore[static_cast<std::size_t>(k + 1)];
        EXPECT_EQ(record.source, 1) << "record " << k + 1;
        EXPECT_EQ(record.time, kT0 + k) << "record " << k + 1;
    }
    EXPECT_EQ(state.EpsStore[11].source, 6);
    control<QCheckBox>(QStringLiteral("Check2"))->click();
}

// The live source reports states; the window shows each in its colour, and
// the archive indicator with the words it was given.
TEST_F(LiveWindowTest, IndicatorsShowEachStateInItsColour)
{
    makeWindow();
    LiveSourceView& view = *m_window;
    const std::pair<IndicatorState, QColor> looks[] = {{IndicatorState::Idle, QColor(192, 192, 192)},
                                                       {IndicatorState::Receiving, QColor(0, 192, 0)},
                                                       {IndicatorState::Stale, QColor(255, 191, 0)},
                                                       {IndicatorState::Failing, QColor(255, 0, 0)}};
    for (const auto& [state, colour] : looks) {
        view.setPortIndicator(state);
        EXPECT_EQ(m_window->shape1Colour(), colour) << static_cast<int>(state);
        view.setArchiveIndicator(state, QStringLiteral("archive: a.sqlite"));
        EXPECT_EQ(m_window->archiveIndicator()->palette().color(QPalette::Window), colour)
            << static_cast<int>(state);
        EXPECT_EQ(m_window->archiveIndicator()->accessibleName(), QStringLiteral("archive: a.sqlite"));
    }
}

TEST_F(LiveWindowTest, RefusedConnectionIsNamedInTheStatusLine)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    configure("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(port) + "\nCAPTURE=NO\n");
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    const QString expected = QStringLiteral("127.0.0.1:%1: Connection refused").arg(port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(QStringLiteral("Text4")) == expected; }, 5000))
        << text(QStringLiteral("Text4")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorRed; }, 1500));
    EXPECT_TRUE(m_window->liveSource().capturePath().isEmpty());
    control<QCheckBox>(QStringLiteral("Check2"))->click();
}

} // namespace
} // namespace orvex::test
