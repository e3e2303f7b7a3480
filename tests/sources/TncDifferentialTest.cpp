// SPDX-License-Identifier: GPL-3.0-or-later
// The incremental re-parse against the plain one that decodes the whole
// buffer again: random streams cut at random event boundaries, with file
// reads and source changes in between.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "DecodeBytes.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"
#include "TextDumpReader.h"
#include "TncStreams.h"

using namespace orvex;
using namespace orvex::test;

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // Bytes with many zeros and 0C, so that partial separators turn up often.
    std::uint8_t byte()
    {
        const int r = uniform(0, 9);
        return r < 4 ? 0x00 : r == 4 ? 0x0C : static_cast<std::uint8_t>(uniform(0, 255));
    }

    Bytes frame()
    {
        const int kind = uniform(0, 9);
        const int length = kind < 2 ? uniform(0, 30) : kind < 4 ? uniform(31, 500) : uniform(501, 700);
        Bytes f(static_cast<std::size_t>(length));
        for (auto& b : f)
            b = byte();
        if (length > 28) {
            f[2] = static_cast<std::uint8_t>(uniform(0, 9));
            const int type = uniform(0, 3);
            f[20] = static_cast<std::uint8_t>((type == 0   ? 9
                                               : type == 1 ? 0
                                                           : uniform(0, 63))
                                                  << 2 |
                                              uniform(0, 3));
        }
        return f;
    }

    Bytes stream(int frames)
    {
        Bytes s;
        for (int i = 0; i < frames; ++i) {
            const Bytes f = frame();
            s.insert(s.end(), f.begin(), f.end());
            const int glue = uniform(0, 9);
            if (glue < 6) {
                s.insert(s.end(), kSep.begin(), kSep.end());
            } else if (glue < 8) {
                s.insert(s.end(), kSep.begin(), kSep.begin() + uniform(1, 5)); // partial separator
            } else if (glue < 9) {
                s.insert(s.end(), kSep.begin(), kSep.end());
                s.insert(s.end(), kSep.begin(), kSep.end());
            }
        }
        return s;
    }

    std::size_t eventSize()
    {
        const int r = uniform(0, 9);
        return static_cast<std::size_t>(r < 4 ? uniform(1, 8) : r < 8 ? uniform(1, 200) : uniform(200, 3000));
    }

    // The bytes of the next receive event of stream from at (none at its end).
    Bytes event(const Bytes& stream, std::size_t& at)
    {
        const std::size_t n = std::min(eventSize(), stream.size() - at);
        const Bytes bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                          stream.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return bytes;
    }

private:
    std::mt19937 m_rng;
};

void ExpectSameState(const DecoderState& a, const DecoderState& b)
{
    ExpectSameCountsLogAndRecords(a, b);
    ASSERT_EQ(a.frameSource, b.frameSource);
    ASSERT_EQ(a.frameTime, b.frameTime);
}

// A raw PDU reception: its state (initialised), the host it reports to and
// the receiver, started, with decoded pieces dropped or not.
struct Reception {
    DecoderState state;
    RecordingTncHost host;
    PduLiveReceiver receiver{state, host};
    explicit Reception(bool drop)
    {
        InitialiseDecoder(state);
        receiver.setDropDecodedPieces(drop);
        receiver.startReceiving();
    }
    std::vector<Bytes> hexRows() const
    {
        std::vector<Bytes> rows;
        for (std::size_t i = 0; i < state.HexFrameList.size(); ++i) {
            const auto span = state.frames.bytes(state.HexFrameList[i]);
            rows.emplace_back(span.begin(), span.end());
        }
        return rows;
    }
};

// Applies the same outside change to both states between two receive events.
void Interfere(Generator& g, DecoderState& a, DecoderState& b)
{
    const int what = g.uniform(0, 3);
    if (what == 0) {
        Bytes kiss;
        for (int i = g.uniform(0, 3); i > 0; --i) {
            Bytes f = g.frame();
            f.insert(f.begin(), static_cast<std::uint8_t>(g.chance(0.3) ? 9 : 0));
            const Bytes k = KissFrame(f);
            kiss.insert(kiss.end(), k.begin(), k.end());
        }
        DecodeKissStream(a, kiss);
        DecodeKissStream(b, kiss);
    } else if (what == 1) {
        // Hex lines without a closing line: the FrameBuffer changes, nothing is decoded.
        const std::string text = "0000: " + std::to_string(g.uniform(10, 99)) + " 77 88\n00F0: 01 02\n";
        DecodeTextDump(a, text);
        DecodeTextDump(b, text);
    } else if (what == 2) {
        const auto filter = static_cast<std::int16_t>(g.uniform(-1, 8));
        a.SourceFilter = b.SourceFilter = filter;
        InitialiseDecoder(a);
        InitialiseDecoder(b);
    } else {
        a.frameCount = b.frameCount = 0; // as "Open Text File" does before its files
    }
}

// Also with complete pieces dropped from the receive buffer (the window's
// way): the state rebuilt from the frame archive after a file read or a
// source change is the same, and the status line counts every byte.
class TncDifferential : public ::testing::TestWithParam<bool> {};

TEST_P(TncDifferential, IncrementalEqualsFullReparseAfterEveryEvent)
{
    const bool drop = GetParam();
    bool dropped = false;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator g(seed);
        const Bytes stream = g.stream(g.uniform(1, 40));

        DecoderState a, b;
        InitialiseDecoder(a);
        InitialiseDecoder(b);
        a.FrameBuffer.fill(0x5A);
        b.FrameBuffer.fill(0x5A);
        RecordingTncHost host;
        PduLiveReceiver receiver(a, host);
        receiver.setDropDecodedPieces(drop);
        receiver.startReceiving();

        // The expected hex list additions: a decoded frame is listed when its
        // position among the decoded frames first shows it, and again only when
        // the bytes at that position changed since they were listed.
        std::map<std::size_t, Bytes> listed;
        std::size_t at = 0;
        int event = 0;
        while (at < stream.size()) {
            SCOPED_TRACE("event " + std::to_string(event++));
            if (g.chance(0.1))
                Interfere(g, a, b);
            const Bytes bytes = g.event(stream, at);

            const std::size_t hexBefore = a.HexFrameList.size();
            receiver.OnComm(kCommEventReceive, bytes);
            b.ReceiveBuffer.insert(b.ReceiveBuffer.end(), bytes.begin(), bytes.end());
            const int separators = FullReparseReceiveBuffer(b);

            ExpectSameState(a, b);
            ASSERT_EQ(host.Text6, std::to_string(separators));
            ASSERT_EQ(receiver.receiveBufferSize(), b.ReceiveBuffer.size());
            if (drop) {
                ASSERT_LE(a.ReceiveBuffer.size(), b.ReceiveBuffer.size());
                dropped = dropped || a.ReceiveBuffer.size() < b.ReceiveBuffer.size();
            } else {
                ASSERT_EQ(a.ReceiveBuffer, b.ReceiveBuffer);
            }

            std::vector<Bytes> expectedRows;
            for (std::size_t pos = 0; pos < b.FrameLog.size(); ++pos) {
                const auto span = b.frames.bytes(b.FrameLog[pos]);
                Bytes dumped(span.begin(), span.end());
                const auto it = listed.find(pos);
                if (it == listed.end() || it->second != dumped) {
                    listed[pos] = dumped;
                    expectedRows.push_back(dumped);
                }
            }
            std::vector<Bytes> rows;
            for (std::size_t i = hexBefore; i < a.HexFrameList.size(); ++i) {
                const auto span = a.frames.bytes(a.HexFrameList[i]);
                rows.emplace_back(span.begin(), span.end());
            }
            ASSERT_EQ(rows, expectedRows);
        }
    }
    EXPECT_EQ(dropped, drop);
}

// Zeros counted in a receive event (a hole of a sparse file) give what the
// same zeros received as bytes give, after every event, with or without
// dropping: the state, the hex list, the separator count, frame length and
// byte counts, also when a file read between events makes the receiver
// decode again from the start. The holes start and end inside pieces and
// separators, and lengthen short pieces into decodable ones.
TEST_P(TncDifferential, ZerosCountedGiveWhatZerosReceivedGive)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator g(seed);
        const Bytes stream = g.stream(g.uniform(1, 30));
        Reception counting(GetParam()), receiving(GetParam());
        for (std::size_t at = 0, event = 0; at < stream.size(); ++event) {
            SCOPED_TRACE("event " + std::to_string(event));
            if (g.chance(0.1))
                Interfere(g, counting.state, receiving.state);
            const Bytes bytes = g.event(stream, at);
            const std::uint64_t zeros = g.chance(0.3) ? static_cast<std::uint64_t>(g.uniform(0, 6000)) : 0;
            counting.receiver.receiveWithZeros(bytes, zeros);
            Bytes withZeros = bytes;
            withZeros.resize(bytes.size() + zeros, 0);
            receiving.receiver.OnComm(kCommEventReceive, withZeros);

            ExpectSameState(counting.state, receiving.state);
            ASSERT_EQ(counting.state.frameLength, receiving.state.frameLength);
            ASSERT_EQ(counting.state.receivedTotal, receiving.state.receivedTotal);
            ASSERT_EQ(counting.host.calls, receiving.host.calls); // status line and separator count
            ASSERT_EQ(counting.receiver.receiveBufferSize(), receiving.receiver.receiveBufferSize());
            ASSERT_EQ(counting.hexRows(), receiving.hexRows());
        }
    }
}

// The capture of a raw PDU stream reads back, through ReadKissFile, to the
// records the reception showed, for any stream: short, long and malformed
// pieces, partial separators, events of any size.
TEST(TncCaptureDifferential, CaptureReadsBackToTheRecordsShownLive)
{
    ScratchDir dir;
    int records = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator g(seed);
        const Bytes stream = g.stream(g.uniform(1, 40));
        DecoderState live;
        InitialiseDecoder(live);
        RecordingTncHost host;
        PduLiveReceiver receiver(live, host);
        receiver.setDropDecodedPieces(g.chance(0.5));
        Bytes capture;
        receiver.setFrameSink(CaptureInto(capture));
        receiver.startReceiving();
        for (std::size_t at = 0; at < stream.size();)
            receiver.OnComm(kCommEventReceive, g.event(stream, at));
        receiver.finishReceiving();

        ExpectCaptureReadsBackTo(live, dir, "capture-" + std::to_string(seed) + ".kss", capture);
        records += live.epsCount + live.adcsCount;
    }
    EXPECT_GT(records, 20); // the streams are not all without records
}

// Where piece `index` of the stream starts: after that many separators.
std::size_t PieceStart(std::span<const std::uint8_t> stream, std::uint64_t index)
{
    std::size_t start = 0;
    for (std::uint64_t k = 0; k < index; ++k) {
        const std::size_t match = FindSeparatorPdu(stream, start);
        if (match == kSeparatorNotFound)
            ADD_FAILURE() << "piece " << index << " is not in the stream";
        start = match + kSeparatorPdu.size();
    }
    return start;
}

// Under the live ceiling the receiver holds few pieces: past them the oldest
// go, by its own bound (records or bytes) or because the live ceiling took
// their frames out of the archive. A re-parse from the start (a source
// change) then decodes what a full re-parse of the stream from the first
// piece held decodes, and the count box still counts every separator.
TEST(TncCeiling, ReparseFromTheStartDecodesThePiecesStillHeld)
{
    struct Case {
        std::size_t pieces;
        std::size_t bytes;
        bool archiveCeiling; // the window's ceiling drops frames too
    };
    const std::vector<Case> cases{{1, 1 << 20, false}, {2, 1 << 20, true}, {3, 1 << 20, false},
                                  {5, 1 << 20, true},  {64, 600, false},   {64, 1500, true},
                                  {4, 3000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ceiling " + std::to_string(c.pieces) + " pieces, " + std::to_string(c.bytes) +
                     " bytes" + (c.archiveCeiling ? ", frames dropped" : ""));
        std::uint64_t mostDropped = 0;
        int compared = 0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            Generator g(seed);
            const Bytes stream = g.stream(g.uniform(10, 40));
            Reception reception(true);
            auto& [a, host, receiver] = reception;
            receiver.setHeldCeiling(c.pieces, c.bytes);
            DecoderState b;
            InitialiseDecoder(b);
            for (std::size_t at = 0; at < stream.size();) {
                const bool sourceChange = g.chance(0.2);
                if (sourceChange) {
                    a.SourceFilter = b.SourceFilter = static_cast<std::int16_t>(g.uniform(-1, 8));
                    InitialiseDecoder(a);
                    InitialiseDecoder(b);
                }
                // Both start from the same frame buffer (bytes a piece does
                // not cover are those of pieces before it) and the same
                // store slots past the records.
                b.FrameBuffer = a.FrameBuffer;
                b.frameLength = a.frameLength;
                b.EpsStore = a.EpsStore;
                b.AdcsStore = a.AdcsStore;
                // The pieces held as the event comes are those decoded again.
                const std::uint64_t gone = receiver.piecesNoLongerHeld();
                const std::size_t n = std::min(g.eventSize(), stream.size() - at);
                receiver.OnComm(kCommEventReceive, Bytes(stream.begin() + std::ptrdiff_t(at),
                                                         stream.begin() + std::ptrdiff_t(at + n)));
                at += n;
                ASSERT_LE(receiver.heldPieceRecords(), c.pieces);

                mostDropped = std::max(mostDropped, receiver.piecesNoLongerHeld());
                const auto received = std::span(stream).first(at);
                const std::size_t from = PieceStart(received, gone);
                b.ReceiveBuffer.assign(received.begin() + std::ptrdiff_t(from), received.end());
                const int separators = FullReparseReceiveBuffer(b);
                ASSERT_EQ(host.Text6, std::to_string(gone + std::uint64_t(separators)));
                ASSERT_EQ(receiver.receiveBufferSize(), at);
                if (sourceChange) {
                    ExpectSameCountsLogAndRecords(a, b);
                    ++compared;
                }
                if (c.archiveCeiling && KeepNewestFrames(a, c.pieces, c.bytes))
                    receiver.oldestFramesDropped(a.frames.firstId());
            }
        }
        EXPECT_GT(mostDropped, 0u);
        EXPECT_GT(compared, 10);
    }
}

// A peer that sends no separator: the open piece keeps its first 611 bytes
// and its last five, so 10 MiB take no more than 64 KiB; the piece, once a
// separator split over two events ends it, decodes and is captured as the
// whole piece would be (the capture keeps its first 611 bytes).
TEST(TncCeiling, OpenPieceWithoutSeparatorKeepsWhatIsReadOfIt)
{
    ScratchDir dir;
    const Bytes piece = Piece(std::size_t{10} << 20);
    Bytes stream = Piece(600, 7);
    stream.insert(stream.end(), kSep.begin(), kSep.end());
    stream.insert(stream.end(), piece.begin(), piece.end());
    stream.insert(stream.end(), kSep.begin(), kSep.end());
    const Bytes next = Piece(550, 9);
    stream.insert(stream.end(), next.begin(), next.end());

    Reception reception(true);
    auto& [a, host, receiver] = reception;
    Bytes capture;
    receiver.setFrameSink(CaptureInto(capture));
    DecoderState b;
    InitialiseDecoder(b);
    // Events of 64 KiB, the last two splitting the separator after the piece.
    const std::size_t separatorAt = 600 + kSep.size() + piece.size();
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at + (64 << 10) < separatorAt; at += 64 << 10)
        cuts.push_back(at);
    cuts.push_back(separatorAt + 2);
    cuts.push_back(stream.size());
    std::size_t largest = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        receiver.OnComm(kCommEventReceive, Bytes(stream.begin() + std::ptrdiff_t(cuts[k]),
                                                 stream.begin() + std::ptrdiff_t(cuts[k + 1])));
        largest = std::max(largest, a.ReceiveBuffer.size());
        ASSERT_EQ(receiver.receiveBufferSize(), cuts[k + 1]);
    }
    EXPECT_LE(largest, std::size_t{611 + 5 + (64 << 10) + (64 << 10)});
    b.ReceiveBuffer = stream;
    FullReparseReceiveBuffer(b);
    ExpectSameState(a, b);
    EXPECT_EQ(host.Text6, "2");
    EXPECT_EQ(a.frameCount, 3);
    // After a source change the cut piece decodes again as it did.
    a.SourceFilter = b.SourceFilter = 1;
    InitialiseDecoder(a);
    InitialiseDecoder(b);
    receiver.OnComm(kCommEventReceive, Bytes{});
    FullReparseReceiveBuffer(b);
    ExpectSameState(a, b);

    receiver.finishReceiving();
    ExpectCaptureReadsBackTo(a, dir, "cut.kss", capture);
}

// A cut piece still open when reception ends is captured as one frame, even
// when the bytes kept on either side of the cut would read as a separator,
// also after a re-parse from the start.
TEST(TncCeiling, CutPieceOpenAtTheEndIsCapturedOnce)
{
    ScratchDir dir;
    Bytes piece = Piece(std::size_t{1} << 20);
    const Bytes join{0x00, 0x00, 0x0C, 0x00, 0x00};
    std::copy(join.begin(), join.end(), piece.begin() + 606);
    piece[piece.size() - 5] = 0x00;
    Reception reception(true);
    auto& [live, host, receiver] = reception;
    Bytes capture;
    int captured = 0;
    receiver.setFrameSink([&, into = CaptureInto(capture)](std::span<const std::uint8_t> frame) {
        ++captured;
        into(frame);
    });
    for (std::size_t at = 0; at < piece.size(); at += 64 << 10)
        receiver.OnComm(kCommEventReceive, Bytes(piece.begin() + std::ptrdiff_t(at),
                                                 piece.begin() + std::ptrdiff_t(at + (64 << 10))));
    EXPECT_LT(live.ReceiveBuffer.size(), std::size_t{128} << 10);
    // A re-parse from the start (a new source filter) looks for separators
    // where the piece's bytes are, not at the join of what stays of it.
    live.SourceFilter = 1;
    InitialiseDecoder(live);
    receiver.OnComm(kCommEventReceive, Bytes{0x01});
    EXPECT_EQ(host.Text6, "0");
    receiver.finishReceiving();
    EXPECT_EQ(live.frameCount, 1);
    EXPECT_EQ(captured, 1);
    ExpectCaptureReadsBackTo(live, dir, "open.kss", capture);
}

INSTANTIATE_TEST_SUITE_P(ReceiveBuffer, TncDifferential, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "DropsDecodedPieces" : "KeepsEveryByte";
                         });

} // namespace
