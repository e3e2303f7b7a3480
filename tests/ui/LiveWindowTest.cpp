// SPDX-License-Identifier: GPL-3.0-or-later
// The window with the live source conf.ini names: KISS over TCP from a
// server of the test on 127.0.0.1, decoded and captured; the status line
// names a refused connection.
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "AlarmStrip.h"
#include "ConfigFile.h"
#include "FileBlocks.h"
#include "LiveSourceDialog.h"
#include "NumberText.h"
#include "PduLiveReceiver.h"
#include "ScratchFiles.h"
#include "WindowAlarms.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class LiveWindowTest : public WindowTest {
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        // The user's conf.ini that File → Live Source… wrote is this test's only.
        QFile::remove(QFile::decodeName(QByteArray::fromStdString(UserConfigurationFile())));
    }

    LiveSourceDialog* liveSourceDialog() const { return m_window->findChild<LiveSourceDialog*>(); }

    // Chooses a TCP address with KISS framing in the open dialog, and OK.
    void chooseTcp(quint16 port)
    {
        LiveSourceDialog* dialog = liveSourceDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        dialog->findChild<QRadioButton*>(QStringLiteral("LiveSourceTcp"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("LiveSourceAddress"))
            ->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        dialog->findChild<QComboBox*>(QStringLiteral("LiveSourceFraming"))->setCurrentIndex(1);
        dialog->findChild<QCheckBox*>(QStringLiteral("LiveSourceCapture"))->setChecked(false);
        dialog->accept();
        ASSERT_TRUE(dialog->problem().isEmpty()) << dialog->problem().toStdString();
    }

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

// A long live pass from a server of the test on 127.0.0.1, the raw PDU
// stream of the simulator: 1360 records of each kind, Bat0 Temp of
// satellite B at 90 from the 1120th record on for five minutes. The panel
// shows the newest record, the strip names the anomaly, the alarms page
// lists its episodes, and the status line still shows the byte counter.
TEST_F(LiveWindowTest, ALongPassStaysCurrentAndItsAnomalyIsSeen)
{
    QFile::copy(QStringLiteral(ORVEX_SOURCE_DIR "/tools/limits.ini"),
                QDir(programDirectory()).filePath(QStringLiteral("limits.ini")));
    const QString stream = m_dir.filePath(QStringLiteral("pass.tnc"));
    const auto run = scratch::RunProgram(ORVEX_BIN_DIR "/orvex-sim",
                                         {"--format", "tnc", "--duration", "1h25m", "--cadence", "30",
                                          "--anomaly", "Bat0 Temp=90@70m+5m/B", "-o", stream.toStdString()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    QFile file(stream);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    configure("TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.serverPort()) + "\nTNC_FRAMING=PDU\n");
    m_window->show();
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // In pieces of 50 000 bytes, each once the window has taken the last.
    for (qsizetype at = 0; at < bytes.size(); at += 50000) {
        const QByteArray piece = bytes.mid(at, 50000);
        peer->write(piece);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_window->state().receivedTotal == static_cast<std::int32_t>(at + piece.size()); },
            10000));
    }
    const DecoderState& state = m_window->state();
    ASSERT_EQ(state.frameCount, 2720);
    EXPECT_EQ(state.epsCount, kStoreCapacity);
    EXPECT_EQ(state.epsLeft, 360u);

    // The newest record, as a full decoding of the stream gives it.
    DecoderState whole;
    InitialiseDecoder(whole);
    whole.ReceiveBuffer.assign(bytes.begin(), bytes.end());
    FullReparseReceiveBuffer(whole);
    const TelemetryRecord* newest = NewestRecord(whole, TelemetryKind::Eps);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(text(QStringLiteral("Text2")), "#1000 / 1000");
    EXPECT_EQ(value(17), QString::fromStdString(DisplayText(DisplayRule::TwoDecimals, newest->values[17])));
    // The header names the newest record of either kind (none is selected).
    const MissionTime newestTime = std::max(newest->time, NewestRecord(whole, TelemetryKind::Adcs)->time);
    EXPECT_EQ(label(QStringLiteral("Label1")), QString::fromStdString(TimestampText(newestTime)));

    // The strip names the anomaly until it is acknowledged.
    auto* strip = control<AlarmStrip>(QStringLiteral("AlarmStrip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->criticalLabel()->isVisibleTo(m_window.get()); }, 2000));
    const QString named = strip->criticalLabel()->toolTip();
    EXPECT_TRUE(named.contains(QStringLiteral("Bat0 Temp on ORVEX B COM"))) << named.toStdString();
    // The alarms page lists both of B's transceivers' episodes, after the 1000th record.
    const AlarmListModel& alarms = m_window->alarms().page()->model();
    int listed = 0;
    for (int row = 0; row < alarms.rowCount(); ++row) {
        const AlarmEpisode* episode = alarms.episodeAt(row);
        if (episode->parameter != 17)
            continue;
        ++listed;
        EXPECT_EQ(SatelliteOfSource(episode->source), 1);
        EXPECT_EQ(episode->level, LimitLevel::Critical);
        EXPECT_GT(episode->firstRecord, 1000);
    }
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(alarms.rowCount(), 2) << "a nominal pass raises no other alarm";
    // The status line shows the byte counter.
    EXPECT_TRUE(text(QStringLiteral("Text4"))
                    .startsWith(QStringLiteral("%1 Bytes received  Readbuffer: %1  (").arg(bytes.size())))
        << text(QStringLiteral("Text4")).toStdString();
    control<QCheckBox>(QStringLiteral("Check2"))->click();
}

// With no live source configured, ticking "data from TNC" asks for one:
// Cancel leaves reception off and conf.ini unwritten; OK writes the user's
// conf.ini and receives from the chosen source at once. Chosen again from
// the menu while receiving, the new source takes over.
TEST_F(LiveWindowTest, TheDialogChoosesTheSourceWhenNoneIsConfigured)
{
    auto* tnc = control<QCheckBox>(QStringLiteral("Check2"));
    tnc->click();
    ASSERT_NE(liveSourceDialog(), nullptr);
    EXPECT_TRUE(liveSourceDialog()->isVisible());
    EXPECT_FALSE(tnc->isChecked());
    EXPECT_FALSE(m_window->liveSource().isReceiving());
    liveSourceDialog()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(liveSourceDialog(), nullptr);
    EXPECT_FALSE(tnc->isChecked());
    EXPECT_FALSE(m_window->liveSource().isReceiving());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(UserConfigurationFile()))));

    QTcpServer first;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    tnc->click();
    chooseTcp(first.serverPort());
    EXPECT_TRUE(tnc->isChecked());
    EXPECT_TRUE(m_window->liveSource().isReceiving());
    EXPECT_EQ(m_window->liveSource().framingKind(), LiveFramingKind::Kiss);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.hasPendingConnections(); }, 5000));
    QTcpSocket* firstPeer = first.nextPendingConnection();
    const QByteArray log = KissLog({Eps(1, 700000000), Adcs(2, 700000030)});
    firstPeer->write(log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().frameCount == 2; }, 5000));
    QFile conf(QFile::decodeName(QByteArray::fromStdString(UserConfigurationFile())));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_EQ(conf.readAll().toStdString(), "TNC_PORT=tcp://127.0.0.1:" + std::to_string(first.serverPort()) +
                                                "\nTNC_FRAMING=KISS\nCAPTURE=NO\n");
    conf.close();

    // Chosen again while receiving: the first connection ends, the second serves.
    QTcpServer second;
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    m_window->findChild<QAction*>(QStringLiteral("MnuLiveSource"))->trigger();
    chooseTcp(second.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.hasPendingConnections(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return firstPeer->state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(m_window->liveSource().isReceiving());
    second.nextPendingConnection()->write(KissLog({Eps(3, 700000060)}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TelemetryRecord* newest = NewestRecord(m_window->state(), TelemetryKind::Eps);
            return newest && newest->source == 3;
        },
        5000));
    tnc->click();
    EXPECT_FALSE(m_window->liveSource().isReceiving());

    // The next start reads the choice back.
    makeWindow();
    EXPECT_EQ(m_window->configuration().tncPort, "tcp://127.0.0.1:" + std::to_string(second.serverPort()));
    tnc = control<QCheckBox>(QStringLiteral("Check2"));
    tnc->click();
    EXPECT_EQ(liveSourceDialog(), nullptr);
    EXPECT_TRUE(m_window->liveSource().isReceiving());
    tnc->click();
}

} // namespace
} // namespace orvex::test
