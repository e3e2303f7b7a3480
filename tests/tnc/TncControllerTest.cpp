// SPDX-License-Identifier: GPL-3.0-or-later
// The box, timer and event handling against a port the test drives.
#include "TncTestSupport.h"

#include <algorithm>
#include <memory>

#include "DecoderState.h"

namespace orvex::test {
namespace {

// Each test drives the controller through a fake port it controls and a fake window. The test
// reads back port.calls, the window's fields and the decoder state.
class TncControllerTest : public ::testing::Test {
protected:
    // The controller is built in the initializer list, before the body runs InitialiseDecoder. So
    // the decoder is reset only after the controller already holds its reference.
    TncControllerTest() : controller(state, window, window, port)
    {
        InitialiseDecoder(state);
        window.attach(controller);
    }

    // Two stores of 1000 records: on the heap, so that the fixture stays small
    // (a base class far from the start of a huge object looks broken to
    // UBSan's check of dynamic types).
    std::unique_ptr<DecoderState> m_stateHolder = std::make_unique<DecoderState>();
    // This must stay declared after m_stateHolder, because it binds to the object that holder has
    // already made.
    DecoderState& state = *m_stateHolder;
    FakeTncWindow window;
    FakeSerialPort port;
    // Declared last so that state, window and port exist when the constructor hands them to the
    // controller. Moving it up would pass references to unbuilt members.
    LiveSourceController controller;
};

TEST_F(TncControllerTest, TickReopensPortSixAndStartsAnEmptyBuffer)
{
    port.setPortOpen(true);
    port.calls.clear();
    state.ReceiveBuffer = {1, 2, 3};
    state.receivedTotal = 100;
    state.frameCount = 5;
    // The timer is stopped first so that the later isActive check proves the tick restarted it.
    window.Timer1.stop();

    controller.setReceiving(true);

    // Ticking always closes before it opens, even when the port is already open, and it sets the
    // port number and line settings in between.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close", "CommPort=6", "Settings=38400,n,8,1", "open"}));
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameCount, 0);
    // Ticking empties the buffer and zeroes frameCount, but receivedTotal carries across
    // receptions (100 stays 100).
    EXPECT_EQ(state.receivedTotal, 100);
    EXPECT_TRUE(window.Timer1.isActive());
    // The indicator changes at the next tick only.
    EXPECT_EQ(window.Shape1, IndicatorState::Idle);
}

TEST_F(TncControllerTest, TickGoesOnAfterAFailingOpen)
{
    // The open throws here. setReceiving must swallow it and still clear the buffer and start the
    // timer.
    port.throwOnOpen = true;
    state.ReceiveBuffer = {1, 2, 3};
    state.frameCount = 5;
    window.Timer1.stop();

    EXPECT_NO_THROW(controller.setReceiving(true));

    EXPECT_FALSE(port.portOpen());
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_TRUE(window.Timer1.isActive());
    // Ticked but not open reads as Failing.
    controller.updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Failing);
}

TEST_F(TncControllerTest, UntickClosesGreysAndStopsTheTimerButKeepsTheData)
{
    controller.setReceiving(true);
    port.deliver(StandardStream());
    controller.updateIndicator();
    ASSERT_EQ(window.Shape1, IndicatorState::Receiving);
    // Unticking must neither add nor drop frame log rows.
    const auto logRows = state.FrameLog.size();
    port.calls.clear();

    controller.setReceiving(false);

    EXPECT_EQ(port.calls, (std::vector<std::string>{"close"}));
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(window.Shape1, IndicatorState::Idle);
    EXPECT_FALSE(window.Timer1.isActive());
    // The 1172 bytes of the standard stream stay in the buffer after the port is closed.
    EXPECT_EQ(state.ReceiveBuffer.size(), 1172u);
    EXPECT_EQ(state.receivedTotal, 1172);
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(state.FrameLog.size(), logRows);
}

struct IndicatorCase {
    const char* name;
    bool ticked;
    bool openFails;
    IndicatorState expected;
};

class IndicatorTest : public TncControllerTest, public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorTest, TimerTickSetsShape1sState)
{
    const auto& c = GetParam();
    // failOpen makes the open fail without throwing, unlike throwOnOpen above.
    port.failOpen = c.openFails;
    controller.setReceiving(true);
    if (!c.ticked) {
        controller.setReceiving(false);
    }
    // Stale is not an expected value in any case, so the result must come from updateIndicator and
    // not be left over.
    window.Shape1 = IndicatorState::Stale; // none of the cases
    controller.updateIndicator();
    EXPECT_EQ(window.Shape1, c.expected);
}

INSTANTIATE_TEST_SUITE_P(States, IndicatorTest,
                         ::testing::Values(IndicatorCase{"Open", true, false, IndicatorState::Receiving},
                                           IndicatorCase{"TickedButNotOpen", true, true,
                                                         IndicatorState::Failing},
                                           IndicatorCase{"Unticked", false, false, IndicatorState::Idle}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TncControllerTest, OneReceiveEventDecodesTheStandardStream)
{
    controller.setReceiving(true);
    const auto stream = StandardStream();

    port.deliver(stream);

    EXPECT_EQ(state.ReceiveBuffer, stream); // raw, NUL bytes and all
    EXPECT_EQ(window.Text6, "2");
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.FrameLog.size(), 2u);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    // The parenthesis shows Text6 as it stood before this event's parse. After one event that is
    // still the control's first text, "Text6".
    EXPECT_EQ(window.Text4, "1172 Bytes received  Readbuffer: 1172  (Text6)");
}

TEST_F(TncControllerTest, FrameSplitAcrossEventsIsDecodedOnceComplete)
{
    controller.setReceiving(true);
    // 600 is the frame length, which plus the 6 separator bytes gives the 606 below. Passing 2 *
    // 4321 yields a stored time of 4321.
    const auto frame = TncFrame(kEpsPduType, 600, 2 * 4321);

    // 300 bytes hold no complete frame, so nothing is counted.
    port.deliver({frame.begin(), frame.begin() + 300});
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_EQ(window.Text6, "0");

    std::vector<std::uint8_t> rest(frame.begin() + 300, frame.end());
    // Only the separator closes the frame, so the second event completes it.
    AppendSeparator(rest);
    port.deliver(rest);

    EXPECT_EQ(window.Text6, "1");
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 4321);
    // "(0)" is Text6 as the first, frameless event left it.
    EXPECT_EQ(window.Text4, "606 Bytes received  Readbuffer: 606  (0)");
}

// Bytes that arrive while a file is read wait, in order, and are then
// decoded as if they had come in one event.
TEST_F(TncControllerTest, HeldBytesAreDecodedInOrderOnRelease)
{
    controller.setReceiving(true);
    const auto stream = StandardStream();
    // While bytes are held, both deliveries wait unparsed and leave the buffer empty.
    controller.holdBytes();
    port.deliver({stream.begin(), stream.begin() + 500});
    port.deliver({stream.begin() + 500, stream.end()});
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameCount, 0);

    controller.releaseHeldBytes();
    EXPECT_EQ(state.ReceiveBuffer, stream);
    EXPECT_EQ(state.frameCount, 2);
    // The released bytes are parsed in a single pass, so Text4 matches the one-event case.
    EXPECT_EQ(window.Text4, "1172 Bytes received  Readbuffer: 1172  (Text6)");

    // Released: bytes go straight through again.
    const auto frame = TncFrame(kEpsPduType, 600, 2 * 4321);
    std::vector<std::uint8_t> more(frame.begin(), frame.end());
    AppendSeparator(more);
    port.deliver(more);
    // Release does not restart the count: the new frame makes three.
    EXPECT_EQ(state.frameCount, 3);
}

// Live, a full store rolls: each event that stores records tells the view
// though the counts stay at 1000, and the status line says once per
// reception that older records leave, the byte counter coming back with the
// next event.
TEST_F(TncControllerTest, RollingStoresTellTheViewAndAreSaidOncePerReception)
{
    const std::string note = "the record stores keep the newest 1000 records of each kind: older ones leave "
                             "as new ones come";
    const auto piece = [](int k) {
        // Each piece gets its own time, 1000 + k.
        std::vector<std::uint8_t> bytes = TncFrame(kEpsPduType, 600, 1000 + k);
        AppendSeparator(bytes);
        return bytes;
    };
    const auto notes = [&] { return std::count(window.text4Writes.begin(), window.text4Writes.end(), note); };
    port.setPortOpen(true);
    controller.setReceiving(true);
    std::vector<std::uint8_t> first;
    // kStoreCapacity pieces fill the store exactly in one event. That is one recordsAdded and no
    // note.
    for (int k = 0; k < kStoreCapacity; ++k)
        Append(first, piece(k));
    port.deliver(first);
    ASSERT_EQ(state.epsCount, kStoreCapacity);
    EXPECT_EQ(window.recordsAdded, 1);
    EXPECT_EQ(notes(), 0);
    // Each of the three later events rolls one record out. recordsAdded goes from 1 to 4, epsLeft
    // reaches 3, and the note appears once.
    for (int k = 0; k < 3; ++k)
        port.deliver(piece(kStoreCapacity + k));
    EXPECT_EQ(state.epsCount, kStoreCapacity);
    EXPECT_EQ(state.epsLeft, 3u);
    EXPECT_EQ(window.recordsAdded, 4);
    EXPECT_EQ(notes(), 1);
    // The byte counter replaces the note again on the following event.
    EXPECT_NE(window.Text4.find(" Bytes received "), std::string::npos) << window.Text4;

    // A new reception (whose raw stream starts again from an empty buffer)
    // says it again, once.
    controller.setReceiving(false);
    controller.setReceiving(true);
    port.deliver(first);
    port.deliver(piece(2000));
    port.deliver(piece(2001));
    EXPECT_EQ(state.epsLeft, 2u);
    EXPECT_EQ(notes(), 2);
}

TEST_F(TncControllerTest, LineAndErrorEventsShowTheirMessageOnly)
{
    controller.setReceiving(true);
    port.deliver(StandardStream());
    const auto buffer = state.ReceiveBuffer;

    // An error or line event sets Text4 to its message followed by CRLF.
    port.raise(kCommErrorFraming);
    EXPECT_EQ(window.Text4, "Framing Error\r\n");
    port.raise(kCommEventCts);
    EXPECT_EQ(window.Text4, "Change in the CTS line.\r\n");
    // A code that matches neither kind leaves Text4 as it was.
    port.raise(7);
    EXPECT_EQ(window.Text4, "Change in the CTS line.\r\n");

    // These events neither close the port nor touch the received data.
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(state.ReceiveBuffer, buffer);
    EXPECT_EQ(state.receivedTotal, 1172);
    EXPECT_EQ(state.frameCount, 2);
}

TEST_F(TncControllerTest, VanishedDeviceShowsRedKeepsDataAndReopensOnTick)
{
    controller.setReceiving(true);
    port.deliver(StandardStream());
    // The device vanishing turns the indicator red, but it keeps all counts, frames and the log.
    port.vanish();

    controller.updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Failing);
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.FrameLog.size(), 2u);

    // Ticking again reopens the port, empties the buffer and keeps the total of 1172.
    controller.setReceiving(true);
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.receivedTotal, 1172);
    controller.updateIndicator();
    EXPECT_EQ(window.Shape1, IndicatorState::Receiving);
}

} // namespace
} // namespace orvex::test
