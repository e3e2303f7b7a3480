// SPDX-License-Identifier: GPL-3.0-or-later
// The live source over TCP against a server the test runs on 127.0.0.1:
// connect, frames split across writes, the server closing mid-frame,
// reconnecting when it comes back, unticking while connected, and the
// status line naming a refused connection or a missing serial device.
#include "TncTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

#include "DecoderState.h"
#include "TcpTransport.h"

namespace orvex::test {
namespace {

constexpr int kShortRetryMs = 100;

QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A port on 127.0.0.1 on which nothing listens (as far as the test knows).
quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

class TcpLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        start(server.serverPort());
    }

    void start(quint16 port, LiveFramingKind framing = LiveFramingKind::Pdu)
    {
        controller.reset();
        transport = std::make_unique<TcpTransport>(QStringLiteral("127.0.0.1"), port);
        transport->setRetryInterval(kShortRetryMs);
        InitialiseDecoder(state);
        controller = std::make_unique<LiveSourceController>(state, window, window, *transport, framing);
        window.attach(*controller);
    }

    // The connection the transport made to the server.
    QTcpSocket* accept()
    {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs))
            return nullptr;
        QTcpSocket* peer = server.nextPendingConnection();
        if (!QTest::qWaitFor([&] { return transport->state() == LiveTransport::State::Open; }, kWaitMs))
            return nullptr;
        return peer;
    }

    bool send(QTcpSocket* peer, const QByteArray& bytes)
    {
        if (peer->write(bytes) != bytes.size())
            return false;
        return QTest::qWaitFor([&] { return peer->bytesToWrite() == 0; }, kWaitMs);
    }

    bool waitForTotal(std::int32_t total)
    {
        return QTest::qWaitFor([&] { return state.receivedTotal >= total; }, kWaitMs) &&
               state.receivedTotal == total;
    }

    QTcpServer server;
    DecoderState state;
    FakeTncWindow window;
    std::unique_ptr<TcpTransport> transport;
    std::unique_ptr<LiveSourceController> controller;
};

TEST_F(TcpLiveTest, TickConnectsAndFramesSplitAcrossWritesDecodeOnce)
{
    controller->setReceiving(true);
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    controller->updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Receiving);

    const QByteArray stream = Bytes(StandardStream());
    // Cuts inside the first frame, inside a separator and inside the second frame.
    for (const auto& [from, to] :
         {std::pair{0, 250}, std::pair{250, 603}, std::pair{603, 900}, std::pair{900, int(stream.size())}}) {
        ASSERT_TRUE(send(peer, stream.mid(from, to - from)));
        ASSERT_TRUE(waitForTotal(to));
    }
    EXPECT_EQ(window.Text6, "2");
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(state.FrameLog.size(), 2u);
    EXPECT_EQ(window.Text4, "1172 Bytes received  Readbuffer: 1172  (1)");
}

TEST_F(TcpLiveTest, ServerClosingMidFrameTurnsRedKeepsDataAndReconnects)
{
    controller->setReceiving(true);
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    const auto stream = StandardStream();
    ASSERT_TRUE(send(peer, Bytes(stream).left(900)));
    ASSERT_TRUE(waitForTotal(900));
    peer->disconnectFromHost();

    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->state() != LiveTransport::State::Open; }, kWaitMs));
    controller->updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Failing);
    EXPECT_EQ(QString::fromStdString(window.Text4),
              QStringLiteral("127.0.0.1:%1: Connection closed by the peer").arg(server.serverPort()));
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.epsCount, 1);

    // The transport tries again by itself and is taken in.
    QTcpSocket* again = accept();
    ASSERT_NE(again, nullptr);
    controller->updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Receiving);
    // The raw PDU stream goes on in the same receive buffer: a separator
    // ends the piece the old connection left open.
    std::vector<std::uint8_t> more;
    AppendSeparator(more);
    Append(more, StandardStream());
    ASSERT_TRUE(send(again, Bytes(more)));
    ASSERT_TRUE(waitForTotal(900 + 6 + 1172));
    EXPECT_EQ(state.epsCount, 2);
    EXPECT_EQ(state.adcsCount, 1);
}

TEST_F(TcpLiveTest, RefusedConnectionIsNamedAndRetriedUntilTheServerComesBack)
{
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    server.close();
    start(port);
    controller->setReceiving(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Text4.empty(); }, kWaitMs));
    EXPECT_EQ(QString::fromStdString(window.Text4),
              QStringLiteral("127.0.0.1:%1: Connection refused").arg(port));
    controller->updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Failing);

    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    controller->updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Receiving);
}

TEST_F(TcpLiveTest, UntickWhileConnectedDisconnectsAndStopsRetrying)
{
    controller->setReceiving(true);
    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(send(peer, Bytes(StandardStream())));
    ASSERT_TRUE(waitForTotal(1172));

    controller->setReceiving(false);
    EXPECT_EQ(transport->state(), LiveTransport::State::Closed);
    EXPECT_EQ(window.Shape1, IndicatorState::Idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    // No new attempt comes while the box stays unticked.
    QTest::qWait(5 * kShortRetryMs);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_EQ(state.frameCount, 2);
}

TEST(TcpTransport, RetriesEveryFiveSecondsByDefault)
{
    TcpTransport transport(QStringLiteral("127.0.0.1"), 8001);
    EXPECT_EQ(transport.retryInterval(), 5000);
    EXPECT_EQ(transport.deviceName(), QStringLiteral("127.0.0.1:8001"));
    EXPECT_EQ(transport.state(), LiveTransport::State::Closed);
    EXPECT_EQ(TcpTransport(QStringLiteral("::1"), 8100).deviceName(), QStringLiteral("[::1]:8100"));
}

// A peer that writes faster than the window decodes is held back by the
// connection's flow control: no receive event brings more than the bound,
// and every byte arrives, in order.
TEST(TcpTransport, ReceiveEventsAreBoundedAndLoseNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpTransport transport(QStringLiteral("127.0.0.1"), server.serverPort());
    QByteArray received;
    qsizetype largest = 0;
    LiveTransport::Handlers handlers;
    handlers.bytesArrived = [&](const QByteArray& bytes) {
        // A slow first event: meanwhile megabytes wait in the connection.
        if (received.isEmpty())
            QThread::msleep(300);
        received += bytes;
        largest = std::max(largest, bytes.size());
    };
    transport.setHandlers(std::move(handlers));
    transport.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray sent(qsizetype{8} << 20, '\0');
    for (qsizetype k = 0; k < sent.size(); ++k)
        sent[k] = char(k * 7 % 251);
    peer->write(sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= sent.size(); }, 4 * kWaitMs));
    EXPECT_TRUE(received == sent);
    EXPECT_LE(largest, kTcpReadBufferBytes);
}

struct AddressCase {
    const char* text;
    const char* host; // nullptr: no TCP address
    int port;
};

class TcpAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TcpAddressTest, Parses)
{
    const auto& c = GetParam();
    const auto address = ParseTcpAddress(QString::fromUtf8(c.text));
    if (!c.host) {
        EXPECT_FALSE(address.has_value());
        return;
    }
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host, QString::fromUtf8(c.host));
    EXPECT_EQ(address->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(Values, TcpAddressTest,
                         ::testing::Values(AddressCase{"tcp://127.0.0.1:8001", "127.0.0.1", 8001},
                                           AddressCase{"TCP://localhost:8100", "localhost", 8100},
                                           AddressCase{"tcp://[::1]:8001", "::1", 8001},
                                           AddressCase{"tcp://127.0.0.1", nullptr, 0},
                                           AddressCase{"tcp://127.0.0.1:0", nullptr, 0},
                                           AddressCase{"tcp://127.0.0.1:70000", nullptr, 0},
                                           AddressCase{"tcp://:8001", nullptr, 0},
                                           AddressCase{"/dev/ttyUSB0", nullptr, 0},
                                           AddressCase{"COM6", nullptr, 0}));

// A serial device that cannot be opened: the status line names it and says
// why (a decided change: the port used to fail without any message).
TEST(SerialOpenFailure, StatusLineNamesTheDeviceAndTheReason)
{
    DecoderState state;
    InitialiseDecoder(state);
    FakeTncWindow window;
    QtSerialPort port(QStringLiteral("/dev/orvex-no-such-tnc"));
    LiveSourceController controller(state, window, window, port);
    controller.setReceiving(true);
    EXPECT_EQ(window.Text4, "/dev/orvex-no-such-tnc: No such file or directory");

    FakeSerialPort fake;
    fake.failOpen = true;
    LiveSourceController other(state, window, window, fake);
    other.setReceiving(true);
    EXPECT_EQ(window.Text4, "/dev/ttyS5: cannot be opened");
}

} // namespace
} // namespace orvex::test
