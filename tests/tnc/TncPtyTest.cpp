// SPDX-License-Identifier: GPL-3.0-or-later
// The TNC handling end to end over a real pseudo-terminal pair: the test
// writes the TNC's bytes on the master side; the program opens the slave
// device through the configured device name.
#include "TncTestSupport.h"

#include <QTest>

#include <memory>

#include "DecoderState.h"
#include "PtyPair.h"

namespace orvex::test {
namespace {

class TncPtyTest : public ::testing::Test {
protected:
    TncPtyTest() : port(pty.device()), controller(state, window, window, port)
    {
        InitialiseDecoder(state);
        window.attach(controller);
    }

    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    // Waits until the program has taken in `total` bytes in all.
    bool waitForTotal(std::int32_t total)
    {
        return QTest::qWaitFor([&] { return state.receivedTotal >= total; }, kWaitMs) &&
               state.receivedTotal == total;
    }

    PtyPair pty;
    // Two stores of 1000 records: on the heap, so that the fixture stays small
    // (a base class far from the start of a huge object looks broken to
    // UBSan's check of dynamic types).
    std::unique_ptr<DecoderState> m_stateHolder = std::make_unique<DecoderState>();
    DecoderState& state = *m_stateHolder;
    FakeTncWindow window;
    QtSerialPort port;
    LiveSourceController controller;
};

TEST_F(TncPtyTest, TickOpensTheConfiguredDeviceAndTheIndicatorTurnsGreen)
{
    EXPECT_EQ(port.device(kTncCommPort), pty.device());
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen()) << port.lastError().toStdString();
    EXPECT_EQ(port.commPort(), kTncCommPort);
    EXPECT_EQ(port.settings(), "38400,n,8,1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Shape1 == IndicatorState::Receiving; }, 1500));
}

// TNC_SPEED: the device opens at the speed conf.ini names.
TEST_F(TncPtyTest, OpensAtTheSpeedSet)
{
    port.setSpeed(9600);
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen()) << port.lastError().toStdString();
    EXPECT_EQ(port.settings(), "9600,n,8,1");
}

struct StreamCase {
    const char* name;
    std::size_t chunk; // 0: the whole stream in one write
};

class TncPtyStreamTest : public TncPtyTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(TncPtyStreamTest, StandardStreamDecodesTwoFrames)
{
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen());
    const auto stream = StandardStream();
    const std::size_t chunk = GetParam().chunk == 0 ? stream.size() : GetParam().chunk;

    // Each write is waited for, so that every write is at least one event.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        ASSERT_TRUE(pty.write(stream.data() + at, n));
        ASSERT_TRUE(waitForTotal(static_cast<std::int32_t>(at + n)));
    }

    EXPECT_EQ(state.ReceiveBuffer, stream); // raw, NUL bytes and all
    EXPECT_EQ(window.Text6, "2");
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.FrameLog.size(), 2u);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 500);
    EXPECT_EQ(state.AdcsStore[1].time, 501);
    // The status line shows Text6 as the re-parse before the last left it.
    const auto& writes = window.text6Writes;
    ASSERT_FALSE(writes.empty());
    const std::string before = writes.size() >= 2 ? writes[writes.size() - 2] : "Text6";
    EXPECT_EQ(window.Text4, "1172 Bytes received  Readbuffer: 1172  (" + before + ")");
    if (GetParam().chunk != 0) {
        EXPECT_GT(writes.size(), 20u);
        EXPECT_EQ(window.Text4, "1172 Bytes received  Readbuffer: 1172  (2)");
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, TncPtyStreamTest,
                         ::testing::Values(StreamCase{"OneWrite", 0}, StreamCase{"SmallWrites", 37},
                                           StreamCase{"ByteByByteish", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TncPtyTest, FrameSplitAcrossEvents)
{
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen());
    const auto first = TncFrame(kEpsPduType, 560, 2 * 7000);
    const auto second = TncFrame(kAdcsPduType, 540, 2 * 7001);

    // The first frame whole, then half of the second: only the first counts.
    std::vector<std::uint8_t> part1 = first;
    AppendSeparator(part1);
    part1.insert(part1.end(), second.begin(), second.begin() + 270);
    ASSERT_TRUE(pty.write(part1));
    ASSERT_TRUE(waitForTotal(static_cast<std::int32_t>(part1.size())));
    EXPECT_EQ(window.Text6, "1");
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.adcsCount, 0);

    std::vector<std::uint8_t> part2(second.begin() + 270, second.end());
    AppendSeparator(part2);
    ASSERT_TRUE(pty.write(part2));
    ASSERT_TRUE(waitForTotal(static_cast<std::int32_t>(part1.size() + part2.size())));

    EXPECT_EQ(window.Text6, "2");
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.FrameLog.size(), 2u);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 7000);
    EXPECT_EQ(state.AdcsStore[1].time, 7001);
}

TEST_F(TncPtyTest, TickingAgainEmptiesTheBufferAndKeepsTheTotal)
{
    controller.setReceiving(true);
    ASSERT_TRUE(pty.write(StandardStream()));
    ASSERT_TRUE(waitForTotal(1172));

    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen());
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_EQ(state.receivedTotal, 1172);

    const auto frame = TncFrame(kEpsPduType, 600, 2 * 9000);
    ASSERT_TRUE(pty.write(frame));
    ASSERT_TRUE(waitForTotal(1772));
    EXPECT_EQ(state.ReceiveBuffer, frame);
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(window.Text6, "0");
    EXPECT_EQ(window.Text4, "1772 Bytes received  Readbuffer: 600  (2)");
}

TEST_F(TncPtyTest, UntickedPortDeliversNothing)
{
    controller.setReceiving(true);
    controller.setReceiving(false);
    EXPECT_FALSE(port.portOpen());
    ASSERT_TRUE(pty.write(StandardStream()));
    QTest::qWait(200);
    EXPECT_EQ(state.receivedTotal, 0);
    EXPECT_TRUE(state.ReceiveBuffer.empty());
}

TEST(TncNoPort, RedWithinOneSecondGreyAtOnceOnUntick)
{
    DecoderState state;
    InitialiseDecoder(state);
    FakeTncWindow window;
    QtSerialPort port(QStringLiteral("/dev/orvex-no-such-tnc"));
    LiveSourceController controller(state, window, window, port);
    window.attach(controller);

    controller.setReceiving(true);
    EXPECT_FALSE(port.portOpen());
    EXPECT_TRUE(window.Timer1.isActive());
    // The timer was restarted by the tick: its next timeout is one second away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Shape1 == IndicatorState::Failing; }, 1300));

    controller.setReceiving(false);
    EXPECT_EQ(window.Shape1, IndicatorState::Idle);
    EXPECT_FALSE(window.Timer1.isActive());
    QTest::qWait(1200);
    EXPECT_EQ(window.Shape1, IndicatorState::Idle);
}

TEST_F(TncPtyTest, FarEndClosingMidStreamClosesThePortAndKeepsTheData)
{
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen());
    std::vector<std::uint8_t> stream = TncFrame(kEpsPduType, 600, 2 * 1234);
    AppendSeparator(stream);
    const auto next = TncFrame(kAdcsPduType, 520, 2 * 1235);
    stream.insert(stream.end(), next.begin(), next.begin() + 200);
    ASSERT_TRUE(pty.write(stream));
    ASSERT_TRUE(waitForTotal(static_cast<std::int32_t>(stream.size())));

    pty.hangUp();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Shape1 == IndicatorState::Failing; }, 1500));
    // Nothing more happens: no events from the dead device, data as it was.
    QTest::qWait(200);
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(state.receivedTotal, static_cast<std::int32_t>(stream.size()));
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 1234);
    EXPECT_EQ(window.Text6, "1");

    // The cable is plugged in again (a new device name for the pty); ticking reopens.
    PtyPair again;
    ASSERT_TRUE(again.ok());
    port.setDevice(kTncCommPort, again.device());
    controller.setReceiving(true);
    ASSERT_TRUE(port.portOpen()) << port.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Shape1 == IndicatorState::Receiving; }, 1500));
    ASSERT_TRUE(again.write(TncFrame(kEpsPduType, 600, 2 * 1300)));
    ASSERT_TRUE(waitForTotal(static_cast<std::int32_t>(stream.size()) + 600));
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 1300);
}

} // namespace
} // namespace orvex::test
