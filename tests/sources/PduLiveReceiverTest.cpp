// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "DecodeBytes.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"
#include "TncStreams.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// Observer that records every frame-count notification in the order it came and counts store-full
// reports, so a test can check how often the counter display was told and which number it got.
class CountingObserver : public DecoderObserver {
public:
    // One entry per frameCountChanged call; an empty vector means the display was never updated.
    std::vector<std::int32_t> counts;
    int storeFullReports = 0;
    void frameCountChanged(std::int32_t frameCount) override { counts.push_back(frameCount); }
    void storeFull(TelemetryKind) override { ++storeFullReports; }
};

// Fixture for live reception: every test starts from an initialised decoder with the counting
// observer attached and the receiver already started, so each Receive call acts as one receive
// event.
class Tnc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is initialised before the observer is attached and before receiving starts, so
        // the pointer set on the next line is the one in force when events arrive.
        InitialiseDecoder(state);
        state.observer = &observer;
        receiver.startReceiving();
    }
    // Only kCommEventReceive feeds the bytes to the decoder; CommunicationEvents shows that other
    // codes leave the receive buffer alone.
    void Receive(const Bytes& bytes) { receiver.OnComm(kCommEventReceive, bytes); }

    DecoderState state;
    CountingObserver observer;
    RecordingTncHost host;
    // Declared after state and host because members are built in declaration order, and the
    // receiver is built from both.
    PduLiveReceiver receiver{state, host};
};

// One table row: a single receive event, then what Text6, the frame count, frameLength and the
// head of FrameBuffer must show.
struct OneEventCase {
    const char* name;
    Bytes stream;
    // Text6 counts separators over the whole receive buffer, empty pieces included: separator,
    // separator, 501 bytes, separator gives "3".
    std::string text6;
    // Only pieces longer than 500 bytes are counted: 501 bytes give 1 and 500 bytes give 0; a
    // trailing piece with no separator after it counts too.
    int frameCount;
    int frameLength;        // after the event (77 = untouched)
    std::size_t bufferHead; // bytes of the FrameBuffer from index 0 that must equal lastCopied
    Bytes lastCopied;
};

TEST_F(Tnc, OneEventPieces)
{
    const Bytes p600 = Piece(600, 1), p520 = Piece(520, 2), p40 = Piece(40, 3);
    const Bytes p700 = Piece(700, 4), p501 = Piece(501, 5), p500 = Piece(500, 6);
    const Bytes p31 = Piece(31, 7), p30 = Piece(30, 8);
    // The rows mark the edges. More than 500 bytes are decoded and counted, 31 to 500 bytes are
    // only copied, and 30 or fewer leave FrameBuffer and frameLength alone. A 700-byte piece sets
    // frameLength to 700 while only 611 bytes are checked in the buffer. After a piece, ten bytes
    // hold one separator match and four bytes of data. Five bytes that only begin a separator stay
    // data, so frameLength becomes 501 + 5 = 506.
    const std::vector<OneEventCase> cases{
        {"two frames and a short tail", Concat({p600, kSep, p520, kSep, p40}), "2", 2, 40, 40, p40},
        {"no separator, long enough", p501, "0", 1, 501, 501, p501},
        {"500 bytes are copied only", p500, "0", 0, 500, 500, p500},
        {"31 bytes are copied", p31, "0", 0, 31, 31, p31},
        {"30 bytes touch nothing", p30, "0", 0, 77, 0, {}},
        {"empty pieces", Concat({kSep, kSep, p501, kSep}), "3", 1, 501, 501, p501},
        {"longer than the buffer", p700, "0", 1, 700, 611, p700},
        {"matches do not overlap",
         Concat({p501, {0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00}}), "1", 1, 501, 501,
         p501},
        {"separator after a zero", Concat({p501, {0x00}, kSep, p31}), "1", 1, 31, 31, p31},
        {"partial separator is data", Concat({p501, {0x00, 0x00, 0x0C, 0x00, 0x00}}), "0", 1, 506, 501, p501},
    };
    for (const OneEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Marker values: 0xEE at index 0 and a frameLength of 77 afterwards prove that a row was
        // meant to touch neither.
        state.FrameBuffer.fill(0xEE);
        state.frameLength = 77;
        // Restarting empties the receive buffer and the frame count, so each row sees only its own
        // stream; host calls are cleared so that only this event's calls are checked.
        receiver.startReceiving();
        ResetDecoder(state);
        host.calls.clear();
        Receive(c.stream);
        EXPECT_EQ(host.Text6, c.text6);
        EXPECT_EQ(state.frameCount, c.frameCount);
        // Each counted frame adds exactly one FrameLog entry.
        EXPECT_EQ(state.FrameLog.size(), static_cast<std::size_t>(c.frameCount));
        EXPECT_EQ(state.frameLength, c.frameLength);
        // Only the first bufferHead bytes are compared. For the 700-byte piece that is 611 bytes,
        // and nothing past them is checked.
        for (std::size_t i = 0; i < c.bufferHead; ++i)
            ASSERT_EQ(state.FrameBuffer[i], c.lastCopied[i]) << i;
        // With nothing copied, the marker must still be at index 0.
        if (c.bufferHead == 0) {
            EXPECT_EQ(state.FrameBuffer[0], 0xEE);
        }
        // Every event makes four host calls in a fixed order. The first is a status line, whose
        // text depends on the running totals, so it is skipped; the last three are compared
        // exactly.
        const std::vector<std::string> after{"text6:" + c.text6, "list4", "timespan"};
        ASSERT_EQ(host.calls.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(host.calls.begin() + 1, host.calls.end()), after);
    }
}

// The first 520 bytes already exceed 500, so they are decoded as an incomplete frame; the next
// event completes the same piece rather than adding a new one.
TEST_F(Tnc, FrameSplitOverTwoEventsIsDecodedIncompleteThenWhole)
{
    const Bytes frame = Piece(600);
    state.FrameBuffer.fill(0xEE);
    Receive(Bytes(frame.begin(), frame.begin() + 520));
    ASSERT_EQ(state.frameCount, 1);
    // Copying writes no further than the piece's length.
    EXPECT_EQ(state.FrameBuffer[520], 0xEE); // beyond the piece: what was there
    Receive(Concat({Bytes(frame.begin() + 520, frame.end()), kSep}));
    // Completing the open piece replaces its decode, so the count, the histogram entry and the EPS
    // store each hold it once.
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.TypeHistogram[9], 1);
    EXPECT_EQ(state.epsCount, 1);
    ASSERT_EQ(state.FrameLog.size(), 1u);
    // The logged frame is the whole 600 bytes, not the 520 first seen.
    EXPECT_EQ(state.frames.bytes(state.FrameLog[0]).size(), 600u);
    // Listed twice: incomplete, and again once its bytes changed.
    ASSERT_EQ(state.HexFrameList.size(), 2u);
    EXPECT_EQ(HexFrameListRow(state, 0), HexDumpText(Bytes(frame.begin(), frame.begin() + 520)));
    EXPECT_EQ(HexFrameListRow(state, 1), HexDumpText(frame));
}

// A piece is listed again only when its bytes differ from its last listing; growth, a separator
// that completes and a short later piece are spread over five events.
TEST_F(Tnc, DecodedFrameIsListedOnceOverLaterEvents)
{
    Receive(Piece(600));
    Receive({0x00, 0x00});       // the open piece grows to 602
    Receive({0x0C, 0x00, 0x00}); // ... and to 605
    Receive({0x00, 0x01, 0x02}); // its tail was a separator: the piece is 600 bytes again
    Receive({0x03});             // a short piece changes nothing listed
    // Text6 is worked out again over the whole buffer at each event, so the separator completed
    // across three events still counts after the fifth.
    EXPECT_EQ(host.Text6, "1");
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.TypeHistogram[9], 1);
    EXPECT_EQ(state.FrameLog.size(), 1u);
    // 600, 602, 605 and 600 bytes again: listed each time its bytes changed, never unchanged.
    ASSERT_EQ(state.HexFrameList.size(), 4u);
    EXPECT_EQ(state.frames.bytes(state.HexFrameList[2]).size(), 605u);
    EXPECT_EQ(HexFrameListRow(state, 3), HexFrameListRow(state, 0));
    // Five events and five notifications, all of 1: the display is told at each event that decodes
    // something, even when the number stays the same.
    EXPECT_EQ(observer.counts, (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
}

// A long piece that keeps growing past the copied bytes is decoded again at
// every event with the same dumped bytes: no new row, and no new copy kept.
TEST_F(Tnc, LongOpenPieceKeepsNoCopyPerEvent)
{
    const Bytes piece = Piece(700);
    Receive(Bytes(piece.begin(), piece.begin() + 650));
    // Stored frame copies after the first decode, as the baseline for the growth that follows.
    const std::size_t kept = state.frames.size();
    // Fifty events of one byte each bring the piece to 700.
    for (std::size_t i = 650; i < piece.size(); ++i)
        Receive({piece[i]});
    EXPECT_EQ(state.HexFrameList.size(), 1u);
    EXPECT_EQ(state.FrameLog.size(), 1u);
    EXPECT_LE(state.frames.size(), kept + 1); // at most the latest decode besides the listed one
    // The logged index must still point inside the store after any pruning.
    ASSERT_LT(state.FrameLog[0], state.frames.size());
    EXPECT_EQ(state.frames.bytes(state.FrameLog[0]).size(), state.frames.bytes(state.HexFrameList[0]).size());
}

TEST_F(Tnc, CounterDisplayKeepsItsNumberWhenNothingIsDecoded)
{
    // A 100-byte piece is not decoded, so the display is not told at all.
    Receive(Piece(100));
    EXPECT_TRUE(observer.counts.empty());
    // Now the 510-byte piece is decoded, giving one notification of 1; the 100 bytes before the
    // separator still count for nothing.
    Receive(Concat({kSep, Piece(510)}));
    EXPECT_EQ(observer.counts, std::vector<std::int32_t>{1});
}

TEST_F(Tnc, StatusLineReadsText6BeforeTheReparseWritesIt)
{
    // Worked numbers: 600 + separator + 94 bytes make a Readbuffer of 700, so the separator is six
    // bytes; the total becomes 500 + 700 = 1200. The "(1)" is the Text6 value preset here, read
    // before the reparse writes its own "1".
    state.receivedTotal = 500;
    host.Text6 = "1";
    Receive(Concat({Piece(600), kSep, Piece(94)}));
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "status:1200 Bytes received  Readbuffer: 700  (1)");
    EXPECT_EQ(host.Text6, "1");

    // Ticking again empties the buffer and the frame count; the total goes on.
    receiver.startReceiving();
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameCount, 0);
    host.calls.clear();
    Receive({0x01});
    // 1200 + 1 = 1201 and a Readbuffer of 1, while "(1)" is the old Text6; the reparse then finds
    // no separator and writes "0".
    EXPECT_EQ(host.calls.front(), "status:1201 Bytes received  Readbuffer: 1  (1)");
    EXPECT_EQ(host.Text6, "0");
}

TEST_F(Tnc, CommunicationEvents)
{
    // Each listed code must give exactly one status call with its message and CRLF; the codes in
    // the next loop give no call and have no message.
    const std::vector<std::pair<int, const char*>> messages{
        {1, "There are characters in the transmit buffer."},
        {3, "Change in the CTS line."},
        {4, "Change in the DSR line."},
        {5, "Change in the CD line."},
        {6, "Ring Indicator"},
        {1001, "A Break was received."},
        {1002, "CTS Timeout."},
        {1003, "DSR Timeout."},
        {1004, "Framing Error"},
        {1006, "Data Lost"},
        {1007, "CD (RLSD) Timeout."},
        {1008, "Receive Buffer Overflow"},
        {1009, "Parity Error"},
        {1010, "Transmit Buffer full"},
        {1011, "Unexpected error retrieving DCB"}};
    // A decoded frame comes first, so that any change to the buffer or the count made by a
    // non-receive event would show.
    Receive(Piece(501));
    const auto before = state.ReceiveBuffer.size();
    for (const auto& [code, message] : messages) {
        host.calls.clear();
        receiver.OnComm(code, Bytes{0x01, 0x02});
        EXPECT_EQ(host.calls, std::vector<std::string>{"status:" + std::string(message) + "\r\n"}) << code;
    }
    for (const int code : {0, 7, 1005, 1012, -1}) {
        host.calls.clear();
        receiver.OnComm(code, Bytes{0x01});
        EXPECT_TRUE(host.calls.empty()) << code;
        EXPECT_FALSE(CommEventMessage(code)) << code;
    }
    EXPECT_EQ(state.ReceiveBuffer.size(), before);
    EXPECT_EQ(state.frameCount, 1);
}

TEST_F(Tnc, FileReadBetweenEventsIsClearedByTheNextEvent)
{
    // One counted 600-byte frame plus an open 520-byte piece, which is also counted: the frame
    // count is 2.
    Receive(Concat({Piece(600), kSep, Piece(520)}));
    // A KISS log read in between: its frames count until the next event.
    const Bytes image = Piece(100);
    const Bytes kiss = KissFrame(Bytes(image.begin() + 1, image.end()));
    // Two KISS frames add two to the live count, giving 4, until the next event rebuilds the
    // counts.
    DecodeKissStream(state, Concat({kiss, kiss}));
    ASSERT_EQ(state.frameCount, 4);
    const auto listed = state.HexFrameList.size();
    // The next event reparses only the receive buffer, so the counts drop back to what its two
    // pieces give.
    Receive({0x55});
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.FrameLog.size(), 2u);
    EXPECT_EQ(state.epsCount, 2);
    EXPECT_EQ(state.EpsStore[1].source, 1);
    // The frames of the buffer were listed before; only the changed open piece is new.
    EXPECT_EQ(state.HexFrameList.size(), listed + 1);
}

TEST_F(Tnc, ManyPiecesAndAStoreThatRolls)
{
    // More pieces than a 16-bit counter holds, then more EPS frames than the
    // store holds: live, the oldest records leave.
    Bytes stream;
    // 40000 empty pieces and 1003 frames make 41003 pieces, more than 32767, so Text6 shows that
    // the count does not wrap.
    for (int i = 0; i < 40000; ++i)
        stream.insert(stream.end(), kSep.begin(), kSep.end());
    const Bytes frame = Piece(501);
    for (int i = 0; i < 1003; ++i) {
        stream.insert(stream.end(), frame.begin(), frame.end());
        stream.insert(stream.end(), kSep.begin(), kSep.end());
    }
    Receive(stream);
    EXPECT_EQ(host.Text6, std::to_string(40000 + 1003));
    EXPECT_EQ(state.frameCount, 1003);
    // The store holds 1000 EPS records; the 3 oldest of 1003 left and are counted in epsLeft.
    // Rolling live is not reported as the store being full.
    EXPECT_EQ(state.epsCount, 1000);
    EXPECT_EQ(state.epsLeft, 3u);
    EXPECT_EQ(observer.storeFullReports, 0);
    // Sent without a separator, this becomes an open piece of 501 bytes that is counted anyway:
    // 1004 frames, and a fourth record leaves the store.
    Receive(frame);
    EXPECT_EQ(state.frameCount, 1004);
    EXPECT_EQ(state.epsCount, 1000);
    EXPECT_EQ(state.epsLeft, 4u);
    EXPECT_EQ(state.FrameLog.size(), 1004u);
    EXPECT_EQ(state.HexFrameList.size(), 1004u);
}

} // namespace
