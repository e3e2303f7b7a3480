// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS, text dump and TNC writers, checked against the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecodeBytes.h"
#include "DecoderState.h"
#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "KissWriter.h"
#include "SeparatorPdu.h"
#include "TelemetryWriters.h"
#include "TextDumpReader.h"

namespace orvex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One KISS case: the frame given to the writer and the exact bytes expected, FEND at both ends.
struct EscapeCase {
    const char* name;
    Bytes frame;
    Bytes written; // FEND ... FEND
};

class KissEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(KissEscapeTest, WritesEscapesAndReadsBack)
{
    const EscapeCase& c = GetParam();
    Bytes out;
    // The cases show the escapes: 0xC0 inside a frame becomes DB DC and 0xDB becomes DB DD; every
    // other byte is copied.
    AppendKissFrame(out, c.frame);
    EXPECT_EQ(out, c.written);
    // No FEND inside the frame, and the reader gives back exactly the frame.
    EXPECT_EQ(std::count(out.begin() + 1, out.end() - 1, 0xC0), 0);
    const auto frames = test::KissFramesOf(out);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KissEscapeTest,
    ::testing::Values(
        EscapeCase{"Plain", {0x00, 0x11, 0x22}, {0xC0, 0x00, 0x11, 0x22, 0xC0}},
        EscapeCase{"Fend", {0x00, 0xC0, 0x01}, {0xC0, 0x00, 0xDB, 0xDC, 0x01, 0xC0}},
        EscapeCase{"Fesc", {0x00, 0xDB, 0x01}, {0xC0, 0x00, 0xDB, 0xDD, 0x01, 0xC0}},
        // Bytes that look like the second half of an escape stay as they are.
        EscapeCase{"EscapeLookalikes", {0x00, 0xDB, 0xDC, 0xDD}, {0xC0, 0x00, 0xDB, 0xDD, 0xDC, 0xDD, 0xC0}},
        EscapeCase{"FescLast", {0x00, 0x41, 0xDB}, {0xC0, 0x00, 0x41, 0xDB, 0xDD, 0xC0}},
        EscapeCase{
            "FendRun", {0x00, 0xC0, 0xC0, 0xDB}, {0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame whose payload holds C0 and DB decodes to the same values as the
// image it was made from.
TEST(KissWriter, FrameWithFendAndFescDecodesToItsValues)
{
    FrameContents desc;
    desc.source = 3;
    desc.pduType = kEpsPduType;
    desc.rawTime = RawTimeOf(850'000'000);
    // Each value is chosen so its field's raw bytes are 0xC0 or 0xDB, as the notes give; the
    // ASSERT below proves the image holds at least one FEND byte to escape.
    desc.values[1] = 0xC0DB / 50.0;           // bytes 28-29: DB C0
    desc.values[17] = 0xC0C0 / 256.0 - 256.0; // bytes 60-61: C0 C0 (negative)
    desc.values[20] = 0xDBDB;                 // bytes 66-67: DB DB
    const Bytes image = BuildFrameImage(desc);
    ASSERT_NE(std::find(image.begin(), image.end(), 0xC0), image.end());

    DecoderState state;
    InitialiseDecoder(state);
    // Lets frames from any source through the filter.
    state.SourceFilter = kFilterAllSats;
    // The same image written twice must decode to two stored EPS records.
    const Bytes log = WriteTelemetry(TelemetryFormat::Kiss, {image, image});
    EXPECT_EQ(test::DecodeKissStream(state, log), 2);
    ASSERT_EQ(state.epsCount, 2);
    // A zero-filled frame buffer holding the image, so DecodeValue gives each parameter's value
    // straight from the bytes written.
    FrameBufferBytes expected{};
    std::copy(image.begin(), image.end(), expected.begin());
    for (int k = 1; k <= 2; ++k) {
        // EpsStore is read from index 1, so k = 1 and 2 are the two decoded frames.
        const EpsRecord& record = state.EpsStore[static_cast<std::size_t>(k)];
        EXPECT_EQ(record.source, 3);
        EXPECT_EQ(record.time, 850'000'000);
        for (int index = 1; index <= 25; ++index)
            EXPECT_EQ(record.values[static_cast<std::size_t>(index)], DecodeValue(Parameter(index), expected))
                << "parameter " << index;
    }
    // 0xDBDB comes back exactly through escaping and decoding.
    EXPECT_DOUBLE_EQ(state.EpsStore[1].values[20], 0xDBDB);
}

TEST(TextDumpWriter, LayoutOfOnePdu)
{
    Bytes pdu(20);
    // Byte i is i * 13 mod 256, so each byte differs and the layout is easy to check by hand.
    for (std::size_t i = 0; i < pdu.size(); ++i)
        pdu[i] = static_cast<std::uint8_t>(i * 13);
    const Bytes written = WriteTelemetry(TelemetryFormat::TextDump, {pdu});
    const std::string text(written.begin(), written.end());
    // Sixteen bytes per line after a four-digit hex offset; 20 bytes give a full line at 0000 and
    // four at 0010, then a line of 40 asterisks closes the PDU.
    EXPECT_EQ(text, "pdu_length = 20\n"
                    "0000: 00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3\n"
                    "0010: D0 DD EA F7\n"
                    "****************************************\n");
    // The length's first digit is character 14 (1-based).
    EXPECT_EQ(text.substr(13, 2), "20");
}

TEST(TextDumpWriter, LongestPduKeepsOffsetsBelow0100AndReadsBack)
{
    Bytes pdu(kTextDumpMaxPdu);
    // Byte i is 255 - i, so the line at 00F0 starts with 0F 0E.
    for (std::size_t i = 0; i < pdu.size(); ++i)
        pdu[i] = static_cast<std::uint8_t>(255 - i);
    const Bytes written = WriteTelemetry(TelemetryFormat::TextDump, {pdu});
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("\n00F0: 0F 0E"), std::string::npos);
    // No line at offset 0100: the longest PDU fits in sixteen lines, and the reader finds all 256
    // bytes.
    EXPECT_EQ(text.find("\n0100"), std::string::npos);

    DecoderState state;
    InitialiseDecoder(state);
    test::DecodeTextDump(state, text);
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.frameLength, 256);
    EXPECT_TRUE(std::equal(pdu.begin(), pdu.end(), state.FrameBuffer.begin()));
}

TEST(TextDumpWriter, RefusesPdusItCannotHold)
{
    // An empty PDU and one a byte longer than kTextDumpMaxPdu both throw std::invalid_argument.
    EXPECT_THROW(WriteTelemetry(TelemetryFormat::TextDump, {Bytes{}}), std::invalid_argument);
    EXPECT_THROW(WriteTelemetry(TelemetryFormat::TextDump, {Bytes(kTextDumpMaxPdu + 1)}),
                 std::invalid_argument);
}

// Cuts the stream at each copy of kSeparatorPdu and drops the separators: n copies give n + 1
// pieces, an empty one where a separator ends the stream.
std::vector<Bytes> SplitAtSeparator(const Bytes& stream)
{
    std::vector<Bytes> pieces;
    auto from = stream.begin();
    for (;;) {
        const auto at = std::search(from, stream.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
        pieces.emplace_back(from, at);
        if (at == stream.end())
            return pieces;
        from = at + static_cast<std::ptrdiff_t>(kSeparatorPdu.size());
    }
}

TEST(TncWriter, PiecesArePaddedWithoutSeparatorAndSplitBackExactly)
{
    // PDUs full of zeros and of the separator's own bytes (but not the
    // separator itself), including ones ending in its first bytes.
    const std::vector<Bytes> pdus{
        Bytes(84, 0x00),
        Bytes{0x00, 0x00, 0x0C, 0x00, 0x00},
        Bytes{0x00, 0x00, 0x0C},
        Bytes{0x0C, 0x00, 0x00, 0x00, 0x00, 0x0C},
        Bytes(kTncMinimumPiece, 0x41),
    };
    // Each PDU must come back as its own piece: exactly kTncDefaultPiece bytes, starting with the
    // PDU, holding no separator, with filler free of 0x00 and 0x0C bytes.
    const Bytes stream = WriteTelemetry(TelemetryFormat::Tnc, pdus);
    const auto pieces = SplitAtSeparator(stream);
    ASSERT_EQ(pieces.size(), pdus.size());
    for (std::size_t k = 0; k < pdus.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pieces[k].size(), kTncDefaultPiece);
        EXPECT_TRUE(std::equal(pdus[k].begin(), pdus[k].end(), pieces[k].begin()));
        EXPECT_FALSE(ContainsSeparatorPdu(pieces[k]));
        // Filler is whatever follows the PDU in its piece.
        const auto filler = std::span(pieces[k]).subspan(pdus[k].size());
        EXPECT_EQ(std::count(filler.begin(), filler.end(), 0x00), 0);
        EXPECT_EQ(std::count(filler.begin(), filler.end(), 0x0C), 0);
    }
}

TEST(TncWriter, RefusesPdusTheReceiverWouldCutApart)
{
    Bytes holdsSeparator(100, 0x55);
    std::copy(kSeparatorPdu.begin(), kSeparatorPdu.end(), holdsSeparator.begin() + 40);
    // A PDU holding the separator anywhere would be cut in two by the receiver, so TncPiece
    // throws.
    EXPECT_THROW(TncPiece(holdsSeparator), std::invalid_argument);

    // Filling the piece and ending in 00 00 0C 00: the separator after it
    // would match two bytes early.
    Bytes fillsPiece(kTncDefaultPiece, 0x55);
    const Bytes tail{0x00, 0x00, 0x0C, 0x00};
    std::copy(tail.begin(), tail.end(), fillsPiece.end() - 4);
    EXPECT_THROW(TncPiece(fillsPiece), std::invalid_argument);
    // The same PDU one byte shorter gets filler and is fine.
    EXPECT_NO_THROW(TncPiece(Bytes(fillsPiece.begin() + 1, fillsPiece.end())));

    // A PDU longer than the default piece throws, as does a piece length outside kTncMinimumPiece
    // to kTncMaximumPiece.
    EXPECT_THROW(TncPiece(Bytes(kTncDefaultPiece + 1, 0x55)), std::invalid_argument);
    EXPECT_THROW(TncPiece(Bytes(10, 0x55), kTncMinimumPiece - 1), std::invalid_argument);
    EXPECT_THROW(TncPiece(Bytes(10, 0x55), kTncMaximumPiece + 1), std::invalid_argument);
}

} // namespace
} // namespace orvex
