// SPDX-License-Identifier: GPL-3.0-or-later
// The capture of live reception, for both framings: every decoded frame is
// in the file once, right after it completed, behind its reception time,
// and reading the file back gives the records decoded live. A capture that
// cannot be written is said once; decoding goes on.
#include "DecodeBytes.h"
#include "TncTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "CaptureWriter.h"
#include "KissReader.h"
#include "ReaderHost.h"
#include "SameRecords.h"
#include "TcpTransport.h"
#include "TelemetryWriters.h"

namespace orvex::test {
namespace {

constexpr std::int64_t kCaptureStartMs = 1683099536077; // 2023-05-03 07:38:56.077 UTC

std::vector<std::uint8_t> ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

void ExpectCaptureHoldsTheRecords(const DecoderState& live, const QString& capture)
{
    DecoderState again;
    InitialiseDecoder(again);
    NoHost host;
    ASSERT_TRUE(ReadKissFile(again, host, capture.toStdString()));
    ExpectSameRecords(again, live);
}

// The reception times in the capture, in order.
std::vector<std::uint64_t> ReceptionTimes(const QString& capture)
{
    std::vector<std::uint64_t> times;
    ForEachKissFrameInFile(capture.toStdString(), [&](const KissFrameView& frame) {
        if (const auto t = ReceptionTimeOf(frame))
            times.push_back(*t);
    });
    return times;
}

FrameContents FrameDesc(int pduType, int source, MissionTime time, int length)
{
    FrameContents desc;
    desc.pduType = pduType;
    desc.source = source;
    desc.rawTime = RawTimeOf(time);
    desc.length = length;
    desc.values = {{17, 24.5}, {5, 1234}, {47, -3.5}, {60, 2.25}};
    return desc;
}

// A reception's state, the window it shows in, and a folder for captures;
// Base is the test kind (plain or with a case).
template <typename Base> class LiveCaptureFixture : public Base {
protected:
    LiveCaptureFixture() { InitialiseDecoder(state); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void prepare(LiveSourceController& controller)
    {
        controller.setCaptureFolder(dir.filePath(QStringLiteral("captures")));
        controller.setClock([this] { return now++; });
    }

    QTemporaryDir dir;
    DecoderState state;
    FakeTncWindow window;
    std::int64_t now = kCaptureStartMs;
};

using LiveCaptureTest = LiveCaptureFixture<::testing::Test>;

TEST_F(LiveCaptureTest, PduPiecesAreCapturedOnceCompleteAndReadBackToTheSameRecords)
{
    FakeSerialPort port;
    LiveSourceController controller(state, window, window, port);
    prepare(controller);
    controller.setReceiving(true);
    const QString capture = controller.capturePath();
    EXPECT_EQ(QFileInfo(capture).fileName(), QStringLiteral("orvex-20230503-073856.kss"));

    std::vector<std::uint8_t> stream;
    Append(stream, BuildFrameImage(FrameDesc(kEpsPduType, 2, 700000000, 600)));
    AppendSeparator(stream);
    Append(stream, BuildFrameImage(FrameDesc(kAdcsPduType, 5, 700000030, 560)));
    AppendSeparator(stream);
    Append(stream, BuildFrameImage(FrameDesc(kEpsPduType, 6, 700000060, 520))); // open until unticked
    for (std::size_t at = 0; at < stream.size(); at += 300)
        port.deliver({stream.begin() + at, stream.begin() + std::min(stream.size(), at + 300)});
    EXPECT_EQ(ReceptionTimes(capture).size(), 2u);
    ASSERT_EQ(state.epsCount, 2);

    controller.setReceiving(false);
    ExpectCaptureHoldsTheRecords(state, capture);
    const auto times = ReceptionTimes(capture);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GT(times[0], std::uint64_t(kCaptureStartMs));
    EXPECT_LT(times[0], times[1]);

    // Ticking again starts a new file and never touches the old one.
    const auto before = ReadAll(capture);
    controller.setReceiving(true);
    EXPECT_NE(controller.capturePath(), capture);
    controller.setReceiving(false);
    EXPECT_EQ(ReadAll(capture), before);
}

TEST_F(LiveCaptureTest, UnwritableFolderIsSaidOnceAndDecodingGoesOn)
{
    QFile blocker(dir.filePath(QStringLiteral("captures")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    FakeSerialPort port;
    LiveSourceController controller(state, window, window, port);
    prepare(controller);
    controller.setReceiving(true);
    EXPECT_TRUE(QString::fromStdString(window.Text4).startsWith(QStringLiteral("capture not written: ")))
        << window.Text4;
    EXPECT_TRUE(QString::fromStdString(window.Text4).contains(dir.filePath(QStringLiteral("captures"))));
    const std::string problem = window.Text4;
    port.deliver(StandardStream());
    EXPECT_EQ(state.frameCount, 2);
    // The byte counter comes after the reason, never in its place.
    EXPECT_EQ(window.Text4, problem + "; 1172 Bytes received  Readbuffer: 1172  (Text6)");
}

TEST_F(LiveCaptureTest, CaptureOffWritesNothing)
{
    FakeSerialPort port;
    LiveSourceController controller(state, window, window, port);
    controller.setReceiving(true);
    port.deliver(StandardStream());
    controller.setReceiving(false);
    EXPECT_TRUE(controller.capturePath().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The live ceiling over TCP from a server of the test, in frames or in
// bytes, in either framing: past it the oldest frames leave the frame log,
// the hex list and the frame archive (what stays reads as the newest frames
// of the stream decoded at once), said once; the capture keeps every frame.
// In raw PDU framing a re-parse from the start (a source change) decodes the
// pieces still held, the newest ones.
struct CeilingCase {
    const char* name;
    LiveFramingKind framing;
    std::size_t frames;
    std::size_t bytes;
    std::size_t rowsKept; // of ten frames
};

class LiveCeilingTest : public LiveCaptureFixture<::testing::TestWithParam<CeilingCase>> {};

TEST_P(LiveCeilingTest, PastEitherCeilingTheNewestFramesStayAndTheCaptureKeepsAll)
{
    const CeilingCase& c = GetParam();
    const bool kiss = c.framing == LiveFramingKind::Kiss;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpTransport transport(QStringLiteral("127.0.0.1"), server.serverPort());
    LiveSourceController controller(state, window, window, transport, c.framing);
    prepare(controller);
    controller.framing().setDropDecodedPieces(true); // as the window has it
    controller.setFrameCeiling(c.frames);
    controller.setByteCeiling(c.bytes);
    controller.setReceiving(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs));
    QTcpSocket* peer = server.nextPendingConnection();

    // Ten frames, each in a write of its own (raw PDU pieces joined by the
    // separator, so the last one stays open until reception ends).
    std::vector<QByteArray> frames;
    for (int k = 0; k < 10; ++k) {
        const auto image = BuildFrameImage(
            FrameDesc(k % 2 ? kAdcsPduType : kEpsPduType, k % kSourceCount, 700000000 + 10 * k, 84));
        std::vector<std::uint8_t> bytes;
        if (kiss) {
            bytes = WriteTelemetry(TelemetryFormat::Kiss, {image});
        } else {
            if (k > 0)
                bytes.assign(kSeparatorPdu.begin(), kSeparatorPdu.end());
            const auto piece = TncPiece(image);
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        frames.emplace_back(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    QByteArray all;
    for (const QByteArray& frame : frames) {
        all += frame;
        const std::int32_t total = state.receivedTotal + std::int32_t(frame.size());
        peer->write(frame);
        peer->flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.receivedTotal == total; }, kWaitMs));
    }
    EXPECT_EQ(state.frameCount, 10);

    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(all.constData()), std::size_t(all.size()));
    DecoderState file;
    InitialiseDecoder(file);
    if (kiss) {
        DecodeKissStream(file, bytes);
    } else {
        file.ReceiveBuffer.assign(bytes.begin(), bytes.end());
        FullReparseReceiveBuffer(file);
    }
    const auto expectNewestRows = [&](std::size_t rows) {
        ASSERT_EQ(file.FrameLog.size(), 10u);
        ASSERT_EQ(state.FrameLog.size(), rows);
        for (std::size_t row = 0; row < rows; ++row)
            EXPECT_EQ(FrameLogLine(state, row), FrameLogLine(file, row + 10 - rows)) << row;
    };
    expectNewestRows(c.rowsKept);
    ASSERT_EQ(state.HexFrameList.size(), c.rowsKept);
    for (std::size_t row = 0; row < c.rowsKept; ++row)
        EXPECT_EQ(HexFrameListRow(state, row), HexFrameListRow(file, row + 10 - c.rowsKept)) << row;
    // The frames' bytes went too (a raw PDU piece is kept as decoded while
    // it arrived and once complete, the two sharing their bytes).
    EXPECT_EQ(state.frames.count(), kiss ? c.rowsKept : 2 * c.rowsKept - 1);
    EXPECT_LE(state.frames.keptBytes(), c.bytes);
    const std::string said =
        "the hex list and the frame log keep the newest " + std::to_string(c.frames) + " frames of at most " +
        (c.bytes == kDefaultLiveByteCeiling ? "1024 MiB" : std::to_string(c.bytes) + " bytes") +
        ": older ones are dropped, the capture keeps every frame";
    EXPECT_EQ(std::count(window.text4Writes.begin(), window.text4Writes.end(), said), 1);

    if (!kiss) {
        // A new source filter: the pieces still held are decoded again, the
        // open one with them.
        const std::size_t framesKept = state.frames.count();
        const std::uint64_t bytesKept = state.frames.keptBytes();
        state.SourceFilter = 3;
        InitialiseDecoder(state);
        static_cast<PduLiveReceiver&>(controller.framing()).ReparseReceiveBuffer();
        expectNewestRows(c.rowsKept);
        // They are the frames they were: the hex list keeps its rows, and
        // no frame's bytes are kept twice (the open piece, decoded again,
        // shares its bytes).
        EXPECT_EQ(state.HexFrameList.size(), c.rowsKept);
        EXPECT_LE(state.frames.count(), framesKept + 1);
        EXPECT_EQ(state.frames.keptBytes(), bytesKept);
        EXPECT_EQ(window.Text6, "9"); // every separator
    }

    controller.setReceiving(false);
    EXPECT_EQ(ReceptionTimes(controller.capturePath()).size(), 10u);
    if (kiss)
        ExpectCaptureHoldsTheRecords(state, controller.capturePath());
}

INSTANTIATE_TEST_SUITE_P(
    Framings, LiveCeilingTest,
    ::testing::Values(CeilingCase{"KissFrames", LiveFramingKind::Kiss, 4, kDefaultLiveByteCeiling, 4},
                      CeilingCase{"KissBytes", LiveFramingKind::Kiss, 100, 400, 4},
                      CeilingCase{"PduFrames", LiveFramingKind::Pdu, 4, kDefaultLiveByteCeiling, 4},
                      CeilingCase{"PduBytes", LiveFramingKind::Pdu, 100, 1600, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// KISS over TCP from a server of the test: frames split across writes, the
// server closing in the middle of a frame, the transport reconnecting; the
// unfinished frame is dropped, every complete one is decoded and captured.
TEST_F(LiveCaptureTest, KissOverTcpSplitWritesServerDropAndReconnect)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TcpTransport transport(QStringLiteral("127.0.0.1"), server.serverPort());
    transport.setRetryInterval(100);
    LiveSourceController controller(state, window, window, transport, LiveFramingKind::Kiss);
    prepare(controller);
    controller.setReceiving(true);

    const auto kissFrame = [](const FrameContents& desc) {
        std::vector<std::uint8_t> image = BuildFrameImage(desc);
        image.erase(image.begin());
        std::vector<std::uint8_t> bytes{0xC0};
        for (const std::uint8_t b : image) {
            if (b == 0xC0 || b == 0xDB) {
                bytes.push_back(0xDB);
                bytes.push_back(b == 0xC0 ? 0xDC : 0xDD);
            } else {
                bytes.push_back(b);
            }
        }
        bytes.push_back(0xC0);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    const auto accept = [&]() -> QTcpSocket* {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs))
            return nullptr;
        return server.nextPendingConnection();
    };
    const auto sendAll = [&](QTcpSocket* peer, const QByteArray& bytes) {
        const std::int32_t total = state.receivedTotal + std::int32_t(bytes.size());
        for (qsizetype at = 0; at < bytes.size(); at += 37) {
            peer->write(bytes.mid(at, 37));
            peer->flush();
            QTest::qWait(1);
        }
        return QTest::qWaitFor([&] { return state.receivedTotal == total; }, kWaitMs);
    };

    QTcpSocket* peer = accept();
    ASSERT_NE(peer, nullptr);
    const QByteArray first = kissFrame(FrameDesc(kEpsPduType, 1, 700000000, 84)) +
                             QByteArray("\xC0\x09\x00\x01", 4) + QByteArray("\xC0", 1) +
                             kissFrame(FrameDesc(kAdcsPduType, 4, 700000010, 200));
    const QByteArray cut = kissFrame(FrameDesc(kEpsPduType, 7, 700000020, 84)).left(50);
    ASSERT_TRUE(sendAll(peer, first + cut));
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(window.Text6, "3");
    peer->disconnectFromHost();

    QTcpSocket* again = accept();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport.state() == LiveTransport::State::Open; }, kWaitMs));
    ASSERT_TRUE(sendAll(again, kissFrame(FrameDesc(kEpsPduType, 3, 700000040, 84))));
    EXPECT_EQ(state.frameCount, 3);
    EXPECT_EQ(state.epsCount, 2);
    EXPECT_EQ(state.EpsStore[2].time, 700000040);

    controller.setReceiving(false);
    EXPECT_EQ(ReceptionTimes(controller.capturePath()).size(), 3u);
    ExpectCaptureHoldsTheRecords(state, controller.capturePath());
}

} // namespace
} // namespace orvex::test
