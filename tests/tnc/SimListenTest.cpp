// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-sim --listen as the software TNC of the KISS demo: the window's
// TCP transport connects to it on 127.0.0.1 and decodes what the same
// options write to a file.
#include "DecodeBytes.h"
#include "TncTestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "KissReader.h"
#include "ReaderHost.h"
#include "TcpTransport.h"

namespace orvex::test {
namespace {

// The probe binds port 0 so the system picks a free port, and it closes at the end of the block so
// that orvex-sim can listen on that port.
TEST(SimListen, ServesTheKissStreamPacedToTheTcpTransport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString sim = QStringLiteral(ORVEX_BIN_DIR "/orvex-sim");
    const QStringList options{"--seed", "5", "--duration", "2m", "--cadence", "60", "--sats", "AB"};
    const QString file = dir.filePath(QStringLiteral("same.kss"));
    // A first run with the same options writes the whole stream to the file. Its size then sets
    // how many bytes the live connection must deliver.
    ASSERT_EQ(QProcess::execute(sim, options + QStringList{"-o", file}), 0);

    QProcess server;
    server.start(sim, options + QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(server.waitForStarted(5000));

    DecoderState live;
    InitialiseDecoder(live);
    FakeTncWindow window;
    TcpTransport transport(QStringLiteral("127.0.0.1"), port);
    // waitForStarted does not mean the sim is already listening. A 100 ms retry lets a refused
    // first attempt connect again soon.
    transport.setRetryInterval(100);
    LiveSourceController controller(live, window, window, transport, LiveFramingKind::Kiss);
    controller.setReceiving(true);
    const auto size = QFileInfo(file).size();
    // The live side only ends once it has counted exactly as many bytes as the file holds. On a
    // timeout the message shows the count reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.receivedTotal == size; }, 20000)) << live.receivedTotal;
    // The sim may already have exited after serving the stream, or it must finish within five
    // seconds.
    EXPECT_TRUE(server.state() == QProcess::NotRunning || server.waitForFinished(5000));
    EXPECT_EQ(server.exitCode(), 0);
    controller.setReceiving(false);

    DecoderState fromFile;
    InitialiseDecoder(fromFile);
    NoHost host;
    // The same file is decoded without a host. Each count and the frame log listing must match the
    // live decode.
    ASSERT_TRUE(ReadKissFile(fromFile, host, file.toStdString()));
    EXPECT_GT(live.frameCount, 0);
    EXPECT_EQ(live.frameCount, fromFile.frameCount);
    EXPECT_EQ(live.epsCount, fromFile.epsCount);
    EXPECT_EQ(live.adcsCount, fromFile.adcsCount);
    EXPECT_EQ(live.TypeHistogram, fromFile.TypeHistogram);
    EXPECT_EQ(FrameLogListing(live), FrameLogListing(fromFile));
}

} // namespace
} // namespace orvex::test
