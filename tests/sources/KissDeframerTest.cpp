// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "KissDeframer.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// A frame as handed out, copied: its kept bytes and its full length.
struct Frame {
    // Only the first kKissKeptBytes of the unescaped frame are kept. length counts every unescaped
    // byte, so for a long frame it is larger than kept.size().
    Bytes kept;
    std::uint64_t length = 0;
    bool operator==(const Frame&) const = default;
};

// gtest calls PrintTo to show a Frame in failure messages: the length in decimal, then each kept
// byte in hex.
void PrintTo(const Frame& f, std::ostream* os)
{
    *os << "length " << f.length << ":";
    for (const auto b : f.kept)
        *os << ' ' << std::hex << int(b);
}

// Copies the kept bytes into an owned Bytes, so the frame can still be compared after feed has
// returned.
Frame Copy(const KissFrameView& v)
{
    return {Bytes(v.kept.begin(), v.kept.end()), v.length};
}

// Feeds each piece in its own call, with one deframer carrying its state across the calls, and
// collects every frame handed out, in order.
std::vector<Frame> FeedPieces(KissDeframer& deframer, const std::vector<Bytes>& pieces)
{
    std::vector<Frame> frames;
    for (const Bytes& piece : pieces)
        deframer.feed(piece, [&](const KissFrameView& v) { frames.push_back(Copy(v)); });
    return frames;
}

// The reader's rule written out plainly, as the reference: split the whole
// input at every C0, examine each non-empty piece that a C0 ends, unescape it
// in one pass.
std::vector<Frame> ReferenceFrames(const Bytes& input)
{
    std::vector<Frame> frames;
    Bytes piece;
    for (const std::uint8_t b : input) {
        if (b != 0xC0) {
            piece.push_back(b);
            continue;
        }
        // A C0 at the very start, or two C0 in a row, leaves an empty piece, and an empty piece
        // gives no frame.
        if (!piece.empty()) {
            Bytes out;
            for (std::size_t i = 0; i < piece.size(); ++i) {
                // Only DB followed by DC or DD is an escape. A DB at the end of a piece, or before
                // any other byte, is kept as it is. The byte after a resolved escape is skipped
                // and never examined again, so DB DD DC gives DB DC.
                if (piece[i] == 0xDB && i + 1 < piece.size() &&
                    (piece[i + 1] == 0xDC || piece[i + 1] == 0xDD)) {
                    out.push_back(piece[i + 1] == 0xDC ? 0xC0 : 0xDB);
                    ++i;
                } else {
                    out.push_back(piece[i]);
                }
            }
            // The length is taken after unescaping but before the cut, so a 700-byte frame keeps
            // kKissKeptBytes but reports 700.
            const std::uint64_t length = out.size();
            if (out.size() > kKissKeptBytes)
                out.resize(kKissKeptBytes);
            frames.push_back({out, length});
        }
        // Bytes after the last C0 stay in piece and are dropped when the loop ends, so an
        // unterminated tail gives no frame.
        piece.clear();
    }
    return frames;
}

// The expected frame for inputs no longer than the buffer: kept is the whole frame and length is
// its size.
Frame Short(const Bytes& b)
{
    return {b, b.size()};
}

struct FeedCase {
    const char* name;
    std::vector<Bytes> pieces; // fed one call each
    std::vector<Frame> frames;
    std::uint64_t pendingLength; // of the frame still arriving afterwards
    // True when the last byte fed was a DB that waits on the next byte. That DB is not yet counted
    // in pendingLength: C0 07 DB leaves a length of 1.
    bool escapePending;
};

class KissDeframerFeeds : public ::testing::TestWithParam<FeedCase> {};

TEST_P(KissDeframerFeeds, HandsOutCompleteFramesOnly)
{
    const FeedCase& c = GetParam();
    KissDeframer deframer;
    EXPECT_EQ(FeedPieces(deframer, c.pieces), c.frames);
    EXPECT_EQ(deframer.pendingLength(), c.pendingLength);
    EXPECT_EQ(deframer.escapePending(), c.escapePending);
}

// Escapes are cut between feeds in every position: DB followed by DC, DD, another byte, C0 or
// another DB. Each must resolve as it would if the bytes had come in one feed.
INSTANTIATE_TEST_SUITE_P(
    Pieces, KissDeframerFeeds,
    ::testing::Values(
        FeedCase{
            "OneFrame", {{0xC0, 0x00, 0x11, 0x22, 0x33, 0xC0}}, {Short({0x00, 0x11, 0x22, 0x33})}, 0, false},
        FeedCase{"BytesBeforeFirstFend", {{0x00, 0x11, 0xC0}}, {Short({0x00, 0x11})}, 0, false},
        FeedCase{"TailWaits", {{0xC0, 0x01, 0xC0, 0x02, 0x03}}, {Short({0x01})}, 2, false},
        FeedCase{"TailCompletedLater",
                 {{0xC0, 0x01, 0xC0, 0x02}, {0x03}, {0xC0}},
                 {Short({0x01}), Short({0x02, 0x03})},
                 0,
                 false},
        FeedCase{"EmptyFramesSkipped", {{0xC0, 0xC0}, {0xC0}, {0x05, 0xC0, 0xC0}}, {Short({0x05})}, 0, false},
        FeedCase{"EmptyFeed", {{}}, {}, 0, false}, FeedCase{"FendAlone", {{0xC0}}, {}, 0, false},
        FeedCase{"EscapeSplitTfend", {{0xC0, 0x00, 0xDB}, {0xDC, 0xC0}}, {Short({0x00, 0xC0})}, 0, false},
        FeedCase{"EscapeSplitTfesc", {{0x00, 0xDB}, {0xDD}, {0xC0}}, {Short({0x00, 0xDB})}, 0, false},
        FeedCase{"EscapeSplitThenOther", {{0x00, 0xDB}, {0x41, 0xC0}}, {Short({0x00, 0xDB, 0x41})}, 0, false},
        FeedCase{"EscapeSplitThenFend", {{0x00, 0xDB}, {0xC0}}, {Short({0x00, 0xDB})}, 0, false},
        FeedCase{"EscapeSplitThenEscape", {{0xDB}, {0xDB}, {0xDC, 0xC0}}, {Short({0xDB, 0xC0})}, 0, false},
        FeedCase{"EscapeAloneIsAFrame", {{0xC0, 0xDB, 0xC0}}, {Short({0xDB})}, 0, false},
        FeedCase{"EscapedBytesNotReexamined",
                 {{0x00, 0xDB, 0xDD}, {0xDC, 0xC0}},
                 {Short({0x00, 0xDB, 0xDC})},
                 0,
                 false},
        FeedCase{"EscapePendingAtEnd", {{0xC0, 0x07, 0xDB}}, {}, 1, true},
        FeedCase{"EveryByteAlone",
                 {{0xC0}, {0x00}, {0xDB}, {0xDC}, {0xDB}, {0xDD}, {0xC0}},
                 {Short({0x00, 0xC0, 0xDB})},
                 0,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KissDeframer, LongFrameKeepsWhatTheBufferHoldsAndCountsTheRest)
{
    // 700 bytes with escapes on both sides of the cut at 610, fed in pieces
    // that split escapes.
    Bytes frame(700);
    // Every fifth byte is C0 and other multiples of seven are DB, so the wire form is full of
    // escapes, and the 33-byte pieces cut some of them in two.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = (i % 5 == 0) ? 0xC0 : (i % 7 == 0) ? 0xDB : static_cast<std::uint8_t>(i);
    const Bytes wire = KissFrame(frame);
    std::vector<Bytes> pieces;
    for (std::size_t at = 0; at < wire.size(); at += 33)
        pieces.emplace_back(wire.begin() + at, wire.begin() + std::min(wire.size(), at + 33));
    KissDeframer deframer;
    const auto frames = FeedPieces(deframer, pieces);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].length, 700u);
    // Only the first kKissKeptBytes unescaped bytes survive, whatever the frame's length on the
    // wire.
    EXPECT_EQ(frames[0].kept, Bytes(frame.begin(), frame.begin() + kKissKeptBytes));

    DecoderState state;
    // PlaceKissFrame takes the length from the view, not from the size of the kept bytes, and
    // writes the kept bytes from FrameBuffer index 1 on.
    PlaceKissFrame(state, KissFrameView{frames[0].kept, frames[0].length});
    EXPECT_EQ(state.frameLength, 700);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 610, state.FrameBuffer.begin() + 1));
}

TEST(KissDeframer, EndlessFrameStaysBoundedAndDecodesLikeTheFile)
{
    // 16 MiB without a FEND, in 64 KiB receive events: the deframer's size is
    // fixed, it only counts; the closing FEND hands out the first 610 bytes
    // and the full length.
    static_assert(sizeof(KissDeframer) < 1024);
    KissDeframer deframer;
    Bytes block(1 << 16);
    // i % 0xC0 keeps every byte below C0 (and so below DB), so no FEND or FESC appears and all 16
    // MiB form one frame.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 0xC0);
    std::vector<Frame> frames;
    const auto collect = [&](const KissFrameView& v) { frames.push_back(Copy(v)); };
    for (int i = 0; i < 256; ++i)
        deframer.feed(block, collect);
    EXPECT_TRUE(frames.empty());
    // 256 feeds of 65536 bytes leave 16777216 pending bytes and no frame handed out.
    EXPECT_EQ(deframer.pendingLength(), 256u * block.size());
    deframer.feed(Bytes{0xC0}, collect);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].length, 256u * block.size());
    EXPECT_EQ(frames[0].kept, Bytes(block.begin(), block.begin() + kKissKeptBytes));

    DecoderState state;
    PlaceKissFrame(state, KissFrameView{frames[0].kept, frames[0].length});
    // frameLength takes the full count of 16777216, not the number of bytes kept.
    EXPECT_EQ(state.frameLength, 256 * (1 << 16));
}

// Random streams rich in FEND, FESC, TFEND and TFESC, with frames longer than
// the buffer: any cutting into feeds gives the frames of one feed, and one
// feed gives the frames of the plain reference rule.
TEST(KissDeframer, AnyChunkingGivesTheFramesOfTheReferenceRule)
{
    // A fixed seed makes a failing round repeat on every run.
    std::mt19937 rng(20260313);
    // One draw in three takes a byte from this alphabet, so FEND, FESC, TFEND and TFESC turn up
    // often and in every order.
    const Bytes alphabet{0xC0, 0xDB, 0xDC, 0xDD, 0x09, 0x00, 0x41};
    for (int round = 0; round < 300; ++round) {
        Bytes input;
        const int pieces = 1 + static_cast<int>(rng() % 12);
        for (int p = 0; p < pieces; ++p) {
            // One piece in four is 600 to 799 bytes long, longer than the kept buffer; the others
            // are under 40.
            const std::size_t len = (rng() % 4 == 0) ? 600 + rng() % 200 : rng() % 40;
            for (std::size_t i = 0; i < len; ++i)
                input.push_back((rng() % 3 == 0) ? alphabet[rng() % alphabet.size()]
                                                 : static_cast<std::uint8_t>(rng()));
            // One piece in eight gets no closing C0 and runs into the next one, and the last piece
            // may stay open as a pending tail.
            if (rng() % 8 != 0)
                input.push_back(0xC0);
        }
        const auto expected = ReferenceFrames(input);

        KissDeframer whole;
        // Fed whole in one call, the input must already give the reference frames.
        ASSERT_EQ(FeedPieces(whole, {input}), expected) << "round " << round;

        std::vector<Bytes> chunks;
        for (std::size_t at = 0; at < input.size();) {
            // Chunks are 0 to 8 bytes long, so empty feeds occur too, and they must change
            // nothing.
            const std::size_t n = std::min<std::size_t>(input.size() - at, rng() % 9);
            chunks.emplace_back(input.begin() + at, input.begin() + at + n);
            at += n;
        }
        KissDeframer chunked;
        ASSERT_EQ(FeedPieces(chunked, chunks), expected) << "round " << round;
        // Besides the frames, the state left for the unterminated tail must match between the two
        // ways of feeding.
        EXPECT_EQ(chunked.pendingLength(), whole.pendingLength());
        EXPECT_EQ(chunked.escapePending(), whole.escapePending());
    }
}

TEST(KissDeframer, ResetForgetsTheFrameStillArriving)
{
    KissDeframer deframer;
    // The trailing DB leaves an escape pending, and no frame.
    EXPECT_TRUE(FeedPieces(deframer, {{0x01, 0x02, 0xDB}}).empty());
    // reset drops both the pending bytes and the pending escape, so the DC that follows is a plain
    // byte and the frame is DC, not C0.
    deframer.reset();
    EXPECT_EQ(deframer.pendingLength(), 0u);
    EXPECT_EQ(FeedPieces(deframer, {{0xDC, 0xC0}}), std::vector<Frame>{Short({0xDC})});
}

} // namespace
