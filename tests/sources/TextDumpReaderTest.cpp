// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "DecodeBytes.h"
#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "SourcesTestSupport.h"
#include "TelemetryWriters.h"
#include "TextDumpReader.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// Decodes the whole text in one call; the block tests compare their block-by-block results against
// this.
void Decode(DecoderState& state, const std::string& text)
{
    DecodeTextDump(state, text);
}

// A closing line is a run of 33 asterisks. The cases below show that a longer run also closes and
// a run of 32 does not.
const std::string kClose(33, '*');

// One PDU as a text dump writes it, appended to text.
void AppendTextDump(std::string& text, const Bytes& pdu)
{
    // Uses the writer's text dump format, so the dumps under test are exactly what the program
    // writes.
    const Bytes written = WriteTelemetry(TelemetryFormat::TextDump, {pdu});
    text.append(written.begin(), written.end());
}

TEST(TextDump, HexValue)
{
    // HexValue accepts an optional 0x or &H prefix in either case and reads hex digits up to the
    // first non-digit, so "12G4" gives 0x12. With no digits, or with a leading space, it gives 0,
    // and values past 32 bits stop at INT32_MAX.
    const std::vector<std::pair<std::string, std::int32_t>> cases{
        {"1F", 0x1F},
        {"0x1F", 0x1F},
        {"0X1f", 0x1F},
        {"&H1F", 0x1F},
        {"&h10", 0x10},
        {"0B", 0x0B},
        {"", 0},
        {"zz", 0},
        {"0x", 0},
        {"&H", 0},
        {"3F\r", 0x3F},
        {"12G4", 0x12},
        {"ff", 0xFF},
        {"0010", 16},
        {" 1F", 0},
        {"7FFFFFFF", INT32_MAX},
        {"FFFFFFFFFFFF", INT32_MAX}, // beyond 32 bits stays out of any byte's reach
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(HexValue(text), value) << '"' << text << '"';
}

struct LengthCase {
    const char* line;
    // The length starts at 99, so an expected 99 means the line was not taken as a length line,
    // while 0 means it was taken but held no number.
    int frameLength; // from 99
};

TEST(TextDump, LengthLineNumberAtCharacter14)
{
    // The number is read from character 14 on, and spaces and tabs inside it are skipped ("7 3"
    // gives 73). Halves round to even (72.5 gives 72, 73.5 gives 74), and values outside the
    // 16-bit signed range leave the length unchanged. The "xx" line shows that the marker need not
    // start the line, while "PDU_LENGTH" shows that it is case-sensitive.
    const std::vector<LengthCase> cases{
        {"pdu_length = 73", 73},
        {"pdu_length = 73\r", 73},
        {"pdu_length=73", 0}, // the number ends before character 14
        {"pdu_length =  7 3", 73},
        {"pdu_length = \t1\t2 bytes", 12},
        {"pdu_length = 72.5", 72},
        {"pdu_length = 73.5", 74},
        {"pdu_length = 72.6", 73},
        {"pdu_length = .5", 0},
        {"pdu_length = -32768", -32768},
        {"pdu_length = 32767", 32767},
        {"pdu_length = 32768", 99},
        {"pdu_length = -32769", 99},
        {"pdu_length = 32767.5", 99},
        {"pdu_length = 99999999999999999999999", 99},
        {"pdu_length = 1e2", 100},
        {"pdu_length = 5 Elements", 5},
        {"pdu_length = abc", 0},
        {"pdu_length = ", 0},
        {"xx pdu_length 12345", 12345},
        {"PDU_LENGTH = 73", 99}, // not a length line
        {"length = 73", 99},
    };
    for (const LengthCase& c : cases) {
        DecoderState state;
        // A value that no number in these lines yields, so an untouched length can be told apart
        // from a parsed 0.
        state.frameLength = 99;
        Decode(state, c.line);
        EXPECT_EQ(state.frameLength, c.frameLength) << '"' << c.line << '"';
    }
}

struct HexLineCase {
    const char* line;
    std::vector<std::pair<int, int>> expected; // index, value; other indices keep 0xEE
};

TEST(TextDump, HexLineStoresStandAlone)
{
    // A hex line must begin with "00". Its text up to the first space, with every colon dropped,
    // is the hex offset, and each space-separated token after it goes to the offset plus its
    // position, for at most 16 tokens. A token above 0xFF or an index past the buffer skips only
    // that store, while an empty token stores 0.
    const std::vector<HexLineCase> cases{
        {"0000: 01 02 03", {{0, 1}, {1, 2}, {2, 3}}},
        {"0010 AA bb", {{16, 0xAA}, {17, 0xBB}}},
        {"0000:  01", {{0, 0}, {1, 1}}},                        // two spaces: an empty token reads as 0
        {"00260: 01 02 03 04", {{608, 1}, {609, 2}, {610, 3}}}, // index 611 does not exist
        {"0000: 100 02 0x03 &H04", {{1, 2}, {2, 3}, {3, 4}}}, // 0x100 is no byte: that store alone is skipped
        {"0000: zz 7", {{0, 0}, {1, 7}}},
        {"0000: 3F\r", {{0, 0x3F}}},
        {"00:1:0: 55", {{16, 0x55}}}, // every ":" leaves the offset
        {"0000: 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11",
         {{0, 1},
          {1, 2},
          {2, 3},
          {3, 4},
          {4, 5},
          {5, 6},
          {6, 7},
          {7, 8},
          {8, 9},
          {9, 10},
          {10, 11},
          {11, 12},
          {12, 13},
          {13, 14},
          {14, 15},
          {15, 16}}},        // a 17th byte is ignored
        {"0100: 01 02", {}}, // does not begin with "00"
        {" 0000: 01", {}},
        {"00FFFFFFFF: 01", {}},             // far outside the buffer
        {"0000:\t01", {}},                  // a tab is no separator
        {"0000: 3F ", {{0, 0x3F}, {1, 0}}}, // a trailing space: one more, empty token
        {"0000: 3 3FF 3G 0x 4",
         {{0, 3}, {2, 3}, {3, 0}, {4, 4}}}, // one digit, three, a digit and more, a bare prefix
    };
    for (const HexLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        DecoderState state;
        // Filling with 0xEE makes stored zeros visible and shows which indices were left alone.
        state.FrameBuffer.fill(0xEE);
        Decode(state, c.line);
        FrameBufferBytes expected;
        expected.fill(0xEE);
        for (const auto& [index, value] : c.expected)
            expected[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
        EXPECT_EQ(state.FrameBuffer, expected);
    }
}

// Blocks of any size give what the whole text gives: lines cut between
// blocks are joined before they are read, and the text after the last LF is
// read at the end.
TEST(TextDump, BlocksOfAnySizeDecodeLikeTheWholeText)
{
    // Forty frames alternate between two PDU types, with a separator PDU after every fifth. The
    // separators are not decoded, so only the 40 frames plus the final unterminated PDU count,
    // giving 41.
    std::string text;
    for (int i = 0; i < 40; ++i) {
        FrameContents desc;
        desc.source = i % 8;
        desc.pduType = i % 2 == 0 ? 9 : 0;
        desc.values = {{17, i}, {30, i % 7}};
        AppendTextDump(text, BuildFrameImage(desc));
        if (i % 5 == 0)
            text += "pdu_length = 6\r\n0000: 00 00 0C 00 00 00\r\n" + kClose + "\r\n";
    }
    // This PDU is closed only by text after the last LF, so it is decoded only when the rest of
    // the text is read at the end.
    text += "pdu_length = 30\n0000: 01 02\n" + kClose; // the last line has no LF
    DecoderState whole;
    Decode(whole, text);
    ASSERT_EQ(whole.frameCount, 41);

    // A fixed seed keeps the cut points repeatable. Rounds 0 to 9 feed blocks of 0 to 6 bytes,
    // empty feeds included, and later rounds feed blocks of up to 299.
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        DecoderState state;
        TextDumpDecoder decoder(state);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min<std::size_t>(text.size() - at, rng() % (round < 10 ? 7 : 300));
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n));
            at += n;
        }
        // finish reads the text left after the last LF; without it the final PDU would be lost.
        decoder.finish();
        ASSERT_EQ(state.frameCount, whole.frameCount);
        EXPECT_EQ(FrameLogListing(state), FrameLogListing(whole));
        EXPECT_EQ(state.epsCount, whole.epsCount);
        EXPECT_EQ(state.adcsCount, whole.adcsCount);
    }
}

// Lines longer than any line of a dump, wherever blocks cut them: skipped,
// counted, and the frames around them decoded as without them.
TEST(TextDump, OverlongLinesAreSkippedAndNamedInAnyBlocks)
{
    std::string plain;
    for (int i = 0; i < 6; ++i) {
        FrameContents desc;
        desc.source = i % 8;
        desc.values = {{17, i}};
        AppendTextDump(plain, BuildFrameImage(desc));
    }
    DecoderState expected;
    Decode(expected, plain);
    // A long line first, one in the middle (with a closing run in it), and
    // one of exactly the bound, which is read as a line.
    const std::string longLine = std::string(kTextDumpMaxLineBytes + 1, 'x') + "\n";
    // The closing run sits inside an overlong line, so skipping the line must also keep that run
    // from closing a PDU.
    const std::string middle = std::string(3 * kTextDumpMaxLineBytes, '0') + kClose + "\n";
    const std::string atBound = std::string(kTextDumpMaxLineBytes, 'y') + "\n";
    const std::string half = plain.substr(0, plain.size() / 2);
    // Splits at the last LF in the first half, so the inserted lines fall between whole lines of
    // the dump.
    const std::size_t cut = half.rfind('\n') + 1;
    const std::string text = longLine + plain.substr(0, cut) + middle + atBound + plain.substr(cut);
    std::mt19937 rng(3);
    for (int round = 0; round < 6; ++round) {
        DecoderState state;
        TextDumpDecoder decoder(state);
        for (std::size_t at = 0; at < text.size();) {
            // Round 0 feeds everything at once, and later rounds feed blocks of 1 to 5000 bytes,
            // so cuts land inside the long lines.
            const std::size_t n =
                round == 0 ? text.size() : std::min<std::size_t>(text.size() - at, 1 + rng() % 5000);
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n));
            at += n;
        }
        decoder.finish();
        EXPECT_EQ(FrameLogListing(state), FrameLogListing(expected));
        EXPECT_EQ(decoder.skippedLinesText(),
                  "2 lines longer than 4096 bytes were skipped, the first line 1");
    }
    // With a single skipped line the message changes form and names that line. Its number is the
    // count of LFs in plain plus one, because the long line follows them.
    DecoderState state;
    TextDumpDecoder decoder(state);
    const std::string one = plain + longLine;
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(one.data()), one.size()));
    decoder.finish();
    EXPECT_EQ(decoder.skippedLinesText(),
              "line " + std::to_string(std::count(plain.begin(), plain.end(), '\n') + 1) +
                  " is longer than 4096 bytes and was skipped");
}

struct DumpCase {
    const char* name;
    std::string text;
    std::vector<std::string> hexRows; // decoded frames, in order
};

TEST(TextDump, ClosingLinesDecode)
{
    // The separator is six bytes, 00 00 0C 00 00 00, with length 6, and it is not decoded. The
    // same bytes with length 7 are decoded.
    const std::string sep = "pdu_length = 6\n0000: 00 00 0C 00 00 00\n" + kClose + "\n";
    // The frame buffer is never cleared between PDUs. A short PDU therefore shows bytes left by
    // the one before, as in "01 0B 00 00" and "03 02", and a second closing line decodes the same
    // buffer again. In "a line may be hex and closing", the asterisk token reads as 0 at index 1.
    const std::vector<DumpCase> cases{
        {"one pdu", "pdu_length = 3\n0000: 01 02 03\n" + kClose + "\n", {"01 02 03 "}},
        {"crlf lines", "pdu_length = 3\r\n0000: 01 02 03\r\n" + kClose + "\r\n", {"01 02 03 "}},
        {"longer run closes too", std::string("pdu_length = 1\n0000: 07\nxx").append(40, '*'), {"07 "}},
        {"32 asterisks do not close", std::string("pdu_length = 1\n0000: 07\n").append(32, '*'), {}},
        {"separator pdu is not decoded", sep, {}},
        {"separator bytes with another length are",
         "pdu_length = 7\n0000: 00 00 0C 00 00 00 00\n" + kClose,
         {"00 00 0C 00 00 00 00 "}},
        {"zero length decodes nothing", "pdu_length = 0\n0000: 01\n" + kClose, {}},
        {"negative length decodes nothing", "pdu_length = -4\n0000: 01\n" + kClose, {}},
        {"length beyond the bytes shows what was left",
         "pdu_length = 2\n0000: 0A 0B\n" + kClose + "\npdu_length = 4\n0000: 01\n" + kClose,
         {"0A 0B ", "01 0B 00 00 "}},
        {"two closing lines decode the buffer twice",
         "pdu_length = 1\n0000: 05\n" + kClose + "\n" + kClose,
         {"05 ", "05 "}},
        {"a pdu without length line uses the last one",
         "pdu_length = 2\n0000: 01 02\n" + kClose + "\n0000: 03\n" + kClose,
         {"01 02 ", "03 02 "}},
        {"length line without number then close", "pdu_length = 2\n0000: 01 02\npdu_length=2\n" + kClose, {}},
        {"a line may be hex and closing", "pdu_length = 2\n0000: 41 " + kClose, {"41 00 "}},
        {"last line without lf is read", "pdu_length = 1\n0000: 09\n" + kClose, {"09 "}},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderState state;
        // Sets the buffer to its initial contents, which the rows with leftover bytes rely on.
        InitialiseDecoder(state);
        Decode(state, c.text);
        // Each row lists the first frameLength bytes, each followed by a space.
        EXPECT_EQ(HexListRows(state), c.hexRows);
        EXPECT_EQ(state.frameCount, static_cast<int>(c.hexRows.size()));
    }
}

// Hex and length lines update the buffer and the length, but only a closing line decodes, so
// nothing is counted here.
TEST(TextDump, LinesBeforeTheFirstClosingLineDecodeNothing)
{
    DecoderState state;
    InitialiseDecoder(state);
    state.FrameBuffer.fill(0x11);
    // Leftover values show that a text dump overwrites them without needing a reset.
    state.frameLength = 100; // as a KISS read may leave them
    Decode(state, "0000: 01 02\npdu_length = 4\nsome text\n");
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_EQ(state.FrameBuffer[0], 0x01);
    EXPECT_EQ(state.frameLength, 4);
}

TEST(TextDump, FramesSpanningSeveralLinesDecodeToTheirValues)
{
    FrameContents desc;
    desc.source = 5;
    desc.pduType = kAdcsPduType;
    desc.rawTime = RawTimeOf(86400);
    desc.values = {{47, 1.5}, {68, -10}};
    const Bytes adcs = BuildFrameImage(desc);
    // The descriptor is reused, so the EPS image keeps the same raw time but gets its own type,
    // source and values.
    desc.pduType = kEpsPduType;
    desc.source = 6;
    desc.values = {{17, 23.5}, {8, 4.1}};
    const Bytes eps = BuildFrameImage(desc);

    DecoderState state;
    InitialiseDecoder(state);
    // CRLF line ends, and frames longer than 16 bytes spread over several hex lines.
    Decode(state, TextDumpPdu(adcs, "\r\n") + TextDumpPdu(eps, "\r\n"));
    ASSERT_EQ(state.adcsCount, 1);
    ASSERT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.AdcsStore[1].source, 5);
    EXPECT_EQ(state.AdcsStore[1].time, 86400);
    // The expected value is decoded from the same image placed in a zeroed frame buffer, so the
    // test does not depend on how parameter 47 is encoded.
    EXPECT_DOUBLE_EQ(state.AdcsStore[1].values[47], DecodeValue(Parameter(47), [&] {
                         FrameBufferBytes b{};
                         std::copy(adcs.begin(), adcs.end(), b.begin());
                         return b;
                     }()));
    EXPECT_NEAR(state.AdcsStore[1].values[68], -10, 1.0 / 355);
    EXPECT_EQ(state.EpsStore[1].source, 6);
    EXPECT_DOUBLE_EQ(state.EpsStore[1].values[17], 23.5);
    EXPECT_NEAR(state.EpsStore[1].values[8], 4.1, 0.001);
}

// handOver is the host call sequence expected after each file is read: wait, type list, close,
// then selecting and drawing parameter 17.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override { InitialiseDecoder(state); }
    ScratchDir dir;
    DecoderState state;
    RecordingHost host;
    const std::vector<std::string> handOver{"wait", "list4", "close", "select:17", "draw:17"};
    // The assertions show that two of these PDUs count as type 9 and as source 2.
    const std::string onePdu = "pdu_length = 30\n0000: 00 00 02\n0010: 00 00 00 00 24\n" + kClose + "\n";
};

// A missing file returns false, but the hand-over still runs, with the error status placed right
// after "wait". The counts stay as they were, and no "list2" call is ever made.
TEST_F(TextFiles, DecodefromFileHandsOverWithoutTouchingList2)
{
    const std::string path = dir.file("a.txt", onePdu + onePdu);
    EXPECT_TRUE(DecodefromFile(state, host, path));
    EXPECT_EQ(host.calls, handOver);
    EXPECT_EQ(host.list4, std::vector<std::string>{"9: 2"});
    EXPECT_EQ(state.SourceCounts[2], 2);

    host.calls.clear();
    EXPECT_FALSE(DecodefromFile(state, host, dir.missing("gone.txt")));
    std::vector<std::string> expected = handOver;
    expected.insert(expected.begin() + 1,
                    "status:" + dir.missing("gone.txt") + ": No such file or directory");
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(state.frameCount, 2);
}

TEST_F(TextFiles, MenuActionZeroesOnlyFrameCountAndReadsEveryFile)
{
    dir.file("a.txt", onePdu);
    dir.file("c.txt", onePdu + onePdu);
    state.frameCount = 40;
    state.TypeHistogram[9] = 40;
    std::vector<std::string> List2;
    // The selection is the directory followed by the file names, each separated by a NUL byte.
    // Each path is the directory joined to a name.
    const std::string selection = dir.dir() + '\0' + "a.txt" + '\0' + "b.txt" + '\0' + "c.txt";
    OpenTextFiles(state, host, List2, DialogOutcome::FilesChosen, selection);

    const std::vector<std::string> paths{JoinPath(dir.dir(), "a.txt"), JoinPath(dir.dir(), "b.txt"),
                                         JoinPath(dir.dir(), "c.txt")};
    EXPECT_EQ(List2, paths);
    EXPECT_EQ(host.list2, paths);
    // Only frameCount is reset before reading, so the histogram grows from 40 to 43 across the
    // three PDUs.
    EXPECT_EQ(state.frameCount, 3);        // from 0, on through both files
    EXPECT_EQ(state.TypeHistogram[9], 43); // not reset
    EXPECT_EQ(state.currentInputPath, paths[2]);
    EXPECT_TRUE(state.currentInputIsTextDump);
    // The missing b.txt is skipped like an unreadable log, hand-over
    // included; the status line names it with the reason when it is read, and
    // again after the last file, so that c.txt's name does not hide it.
    const std::string problem = "status:" + paths[1] + ": No such file or directory";
    std::vector<std::string> expected{"list2"};
    for (const std::string& p : paths) {
        expected.push_back("status:Read from: " + p);
        expected.insert(expected.end(), handOver.begin(), handOver.end());
        if (p == paths[1])
            expected.insert(expected.end() - static_cast<std::ptrdiff_t>(handOver.size()) + 1, problem);
    }
    // The problem is repeated after the last file, so the status line does not end on c.txt.
    expected.push_back(problem);
    EXPECT_EQ(host.calls, expected);
}

TEST_F(TextFiles, CancelAndTooLongChangeNothing)
{
    const std::string first = dir.file("a.txt", onePdu);
    std::vector<std::string> List2;
    OpenTextFiles(state, host, List2, DialogOutcome::FilesChosen, first);
    ASSERT_EQ(state.frameCount, 1);
    // Clearing the flag lets each case below check that a failed open does not set it again.
    state.currentInputIsTextDump = false; // as if a KISS log was read since

    // A selection over the capacity is refused like a too-long outcome from the dialog.
    const std::string tooLong(kSelectionCapacity + 1, 'x');
    const std::vector<std::tuple<DialogOutcome, std::string, std::vector<std::string>>> cases{
        {DialogOutcome::Cancelled, "", {}},
        {DialogOutcome::SelectionTooLong, "", {"message:too many files selected :-("}},
        {DialogOutcome::FilesChosen, tooLong, {"message:too many files selected :-("}},
    };
    for (const auto& [outcome, selection, calls] : cases) {
        host.calls.clear();
        OpenTextFiles(state, host, List2, outcome, selection);
        EXPECT_EQ(host.calls, calls);
        EXPECT_EQ(List2, std::vector<std::string>{first});
        EXPECT_EQ(state.currentInputPath, first);
        EXPECT_FALSE(state.currentInputIsTextDump);
        EXPECT_EQ(state.frameCount, 1);
    }
}

} // namespace
