// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeFrame: header fields, hex dump and log line, statistics, dispatch by
// the source filter, the record stores and ResetDecoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "IndexError.h"

using namespace orvex;

namespace {

// Observer that records every callback in arrival order, so tests can compare the whole sequence
// of frame counts and store-full notices, not just the last one.
struct Recorder : DecoderObserver {
    std::vector<std::int32_t> counts;
    std::vector<TelemetryKind> full;
    void frameCountChanged(std::int32_t frameCount) override { counts.push_back(frameCount); }
    void storeFull(TelemetryKind kind) override { full.push_back(kind); }
};

// Each test gets a freshly initialised DecoderState with the Recorder attached as its observer;
// FullStoreTest inherits this setup.
class FrameDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitialiseDecoder(*state);
        state->observer = &recorder;
    }

    // Places the frame image at buffer index 0 and decodes it.
    void decode(const FrameContents& desc)
    {
        // The image is copied over the start of FrameBuffer, and frameLength is set to exactly its
        // size, so the hex dump and log line cover the built frame and nothing after it.
        const auto image = BuildFrameImage(desc);
        std::copy(image.begin(), image.end(), state->FrameBuffer.begin());
        state->frameLength = static_cast<std::int32_t>(image.size());
        DecodeFrame(*state);
    }

    // frameLength is set apart from the bytes written, so a test can claim fewer bytes than it
    // wrote, or more. Buffer bytes past bytes.size() keep whatever an earlier frame left there.
    void decodeBytes(const std::vector<std::uint8_t>& bytes, std::int32_t frameLength)
    {
        std::copy(bytes.begin(), bytes.end(), state->FrameBuffer.begin());
        state->frameLength = frameLength;
        DecodeFrame(*state);
    }

    // Sum over all SourceCounts entries; a frame from a source of 8 or above adds nothing here.
    std::int32_t sourceTotal() const
    {
        return std::accumulate(state->SourceCounts.begin(), state->SourceCounts.end(), 0);
    }

    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    Recorder recorder;
};

// The expectations fix the layout: type is byte 20 >> 2, word A is (byte 20 & 3) << 8 | byte 21,
// and word B is (byte 22 & 3) << 8 | byte 23. For example, 0x27, 0x10 gives type 9 and word A
// 3*256+16 = 784, and 0x02, 0x01 gives word B 513.
TEST_F(FrameDecoderTest, HeaderFieldsComeFromBytes20To27)
{
    const struct {
        std::uint8_t b20, b21, b22, b23;
        int type, wordA, wordB;
    } cases[] = {
        {0x27, 0x10, 0x00, 0x00, 9, 784, 0},
        {0x24, 0xC9, 0xFC, 0x05, 9, 201, 5}, // upper six bits of byte 22 are not part of word B
        {0x03, 0x00, 0x02, 0x01, 0, 768, 513},
        {0xFF, 0xFF, 0xFF, 0xFF, 63, 1023, 1023},
        {0x00, 0x00, 0x00, 0x00, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 20 = " << int(c.b20) << ", byte 21 = " << int(c.b21));
        std::vector<std::uint8_t> bytes(28, 0);
        bytes[20] = c.b20;
        bytes[21] = c.b21;
        bytes[22] = c.b22;
        bytes[23] = c.b23;
        // The histogram is cleared per case so that index c.type counts only this frame.
        // frameLength 0 makes the dump empty, so the log line ends in "| ", and the all-zero time
        // bytes print as the zero time.
        state->TypeHistogram.fill(0);
        decodeBytes(bytes, 0);
        EXPECT_EQ(state->TypeHistogram[static_cast<std::size_t>(c.type)], 1);
        const std::string expected = "01.01.2000 00:00:00 | " + std::to_string(c.type) + " | " +
                                     std::to_string(c.wordA) + " | " + std::to_string(c.wordB) + " | ";
        // FrameLog keeps growing across cases, so the newest row is the last one.
        EXPECT_EQ(FrameLogLine(*state, state->FrameLog.size() - 1), expected);
    }
}

// Bytes 24 to 27 are read little-endian as an unsigned raw time, and the frame time is raw/2 with
// halves rounded to even. So 3 gives 2, 5 gives 2 and 7 gives 4. 0xFFFFFFFF gives 2147483647.5,
// which rounds to 2147483648.
TEST_F(FrameDecoderTest, FrameTimeIsHalfTheRawTimeRoundedToEven)
{
    const struct {
        std::vector<std::uint8_t> raw; // bytes 24 to 27
        MissionTime expected;
    } cases[] = {
        {{0x02, 0x00, 0x00, 0x00}, 1},
        {{0x03, 0x00, 0x00, 0x00}, 2},
        {{0x05, 0x00, 0x00, 0x00}, 2},
        {{0x07, 0x00, 0x00, 0x00}, 4},
        {{0x00, 0x00, 0x00, 0x80}, 1073741824}, // a raw time of 2^31 or more is not 0
        {{0xFF, 0xFF, 0xFF, 0xFF}, 2147483648LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Byte 20 = 0x24 is type 9, so every case makes an EPS record, and the newest record sits
        // at slot epsCount.
        std::vector<std::uint8_t> bytes(84, 0);
        bytes[20] = 0x24; // EPS
        std::copy(c.raw.begin(), c.raw.end(), bytes.begin() + 24);
        decodeBytes(bytes, 84);
        EXPECT_EQ(state->frameTime, c.expected);
        EXPECT_EQ(state->EpsStore[static_cast<std::size_t>(state->epsCount)].time, c.expected);
    }
}

// Byte 2 is a source of 127, which matches no known transceiver; the frame is still logged and
// dumped.
TEST_F(FrameDecoderTest, LogLineHasTimeTypeWordsAndHexDump)
{
    std::vector<std::uint8_t> bytes(28, 0);
    bytes[0] = 0x00;
    bytes[1] = 0x12;
    bytes[2] = 0x7F; // source 127: not a known transceiver, still logged
    bytes[20] = 0x24;
    bytes[21] = 0xC9;
    // RawTimeOf turns a mission time into its raw form, which is written little-endian into bytes
    // 24 to 27. frameLength 3 limits the dump to bytes 0 to 2, although 28 bytes were written.
    const std::uint32_t raw = RawTimeOf(575150635);
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(24 + k)] = static_cast<std::uint8_t>(raw >> (8 * k));
    decodeBytes(bytes, 3);

    ASSERT_EQ(state->FrameLog.size(), 1u);
    EXPECT_EQ(FrameLogLine(*state, 0), "23.03.2018 20:03:55 | 9 | 201 | 0 | 00 12 7F ");
    EXPECT_EQ(HexFrameListRow(*state, 0), "00 12 7F ");
}

// The dump length is clamped to the range 0 to 611: a negative length dumps nothing, and 612 or
// 40000 dumps 611 bytes. Each byte prints as two uppercase hex digits and a space, so the string
// is three characters per byte.
TEST_F(FrameDecoderTest, HexDumpCoversOnlyTheBytesThatExist)
{
    const struct {
        std::int32_t frameLength;
        std::size_t dumpedBytes;
    } cases[] = {{0, 0}, {1, 1}, {610, 610}, {611, 611}, {612, 611}, {40000, 611}, {-5, 0}};
    // Filling the buffer with 0xAB makes every dumped byte read "AB", and byte 20 = 0x24 makes
    // each of the seven frames EPS.
    state->FrameBuffer.fill(0xAB);
    state->FrameBuffer[20] = 0x24;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameLength);
        state->frameLength = c.frameLength;
        DecodeFrame(*state);
        const std::size_t row = state->HexFrameList.size() - 1;
        const std::string hex = HexFrameListRow(*state, row);
        EXPECT_EQ(hex.size(), c.dumpedBytes * 3);
        if (c.dumpedBytes > 0) {
            EXPECT_EQ(hex.substr(0, 3), "AB ");
            EXPECT_EQ(hex.substr(hex.size() - 3), "AB ");
        }
        const std::string line = FrameLogLine(*state, row);
        // Whatever the length, the log line ends with "| " and then that row's exact hex dump.
        EXPECT_EQ(line.substr(line.size() - hex.size() - 2), "| " + hex);
    }
    // Every frame is still counted and the EPS ones decoded.
    EXPECT_EQ(state->frameCount, 7);
    // Clamping affects only the dump: every frame, even one of length -5 or 40000, is still
    // decoded as an EPS record.
    EXPECT_EQ(state->epsCount, 7);
}

TEST_F(FrameDecoderTest, EmptyFrameGivesEmptyHexRowAndLogLineEndingInSeparator)
{
    // A zero-length frame still adds one hex row and one log row, and it counts as source 0
    // because the first buffer bytes are zero.
    decodeBytes({}, 0);
    ASSERT_EQ(state->HexFrameList.size(), 1u);
    EXPECT_EQ(HexFrameListRow(*state, 0), "");
    EXPECT_EQ(FrameLogLine(*state, 0), "01.01.2000 00:00:00 | 0 | 0 | 0 | ");
    EXPECT_EQ(state->frameCount, 1);
    EXPECT_EQ(state->SourceCounts[0], 1);
}

// Rows keep their own copy of the bytes. The second frame overwrites byte 0 with FE, and with
// frameLength 1 it dumps only that byte, while row 0 still shows 01 02 03.
TEST_F(FrameDecoderTest, EarlierRowsKeepTheirBytesWhenTheBufferIsOverwritten)
{
    decodeBytes({0x01, 0x02, 0x03}, 3);
    decodeBytes({0xFE}, 1);
    EXPECT_EQ(HexFrameListRow(*state, 0), "01 02 03 ");
    EXPECT_EQ(HexFrameListRow(*state, 1), "FE ");
    EXPECT_EQ(FrameLogLine(*state, 0), "01.01.2000 00:00:00 | 0 | 0 | 0 | 01 02 03 ");
}

// HexListing::Skip leaves the hex list at its single earlier row, but the log line still carries
// the dump "00 00". The FrameLog entry is the FrameId that DecodeFrame returns. epsCount 2 shows
// that the default FrameContents frame also made an EPS record.
TEST_F(FrameDecoderTest, SkippedHexListingStillLogsCountsAndDecodes)
{
    decode({});
    state->FrameBuffer[20] = 0x24;
    state->frameLength = 2;
    const FrameId id = DecodeFrame(*state, HexListing::Skip);
    EXPECT_EQ(state->HexFrameList.size(), 1u);
    ASSERT_EQ(state->FrameLog.size(), 2u);
    EXPECT_EQ(state->FrameLog[1], id);
    EXPECT_EQ(FrameLogLine(*state, 1), "01.01.2000 00:00:00 | 9 | 0 | 0 | 00 00 ");
    EXPECT_EQ(state->frameCount, 2);
    EXPECT_EQ(state->epsCount, 2);
}

// frameCountChanged fires once per decoded frame, with the count after that frame.
TEST_F(FrameDecoderTest, FrameCounterIsShownAfterEveryFrame)
{
    for (int i = 0; i < 3; ++i)
        decode({});
    EXPECT_EQ(recorder.counts, (std::vector<std::int32_t>{1, 2, 3}));
}

// Filter -1 accepts any source, even 200. Filter 8 accepts any source, even 8. A filter of 0 to 7
// accepts only that exact source. Type 9 becomes an EPS record and type 0 an ADCS one; other types
// make no record. Counting, the histogram, the log and the hex list happen whatever the filter
// says.
TEST_F(FrameDecoderTest, SourceFilterDecidesOnlyWhichFramesBecomeRecords)
{
    const struct {
        const char* name;
        std::int16_t filter;
        int source;
        int type;
        int eps;
        int adcs;
    } cases[] = {
        {"nothing chosen, EPS", -1, 3, 9, 1, 0},
        {"all sats, ADCS", 8, 5, 0, 0, 1},
        {"matching source, EPS", 2, 2, 9, 1, 0},
        {"matching source 7, ADCS", 7, 7, 0, 0, 1},
        {"matching source 0, ADCS", 0, 0, 0, 0, 1},
        {"other source, EPS", 2, 3, 9, 0, 0},
        {"other source, ADCS", 0, 1, 0, 0, 0},
        {"other source, filter 7", 7, 6, 0, 0, 0},
        {"other type", -1, 3, 1, 0, 0},
        {"highest type", 8, 3, 63, 0, 0},
        {"unknown source, one source chosen", 2, 200, 9, 0, 0},
        {"unknown source, nothing chosen", -1, 200, 9, 1, 0},
        {"unknown source 8, all sats", 8, 8, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-initialising per case zeroes the counts, so an accepted frame's record lands in slot
        // 1.
        InitialiseDecoder(*state);
        state->SourceFilter = c.filter;
        const std::size_t logRows = state->FrameLog.size();
        const std::size_t hexRows = state->HexFrameList.size();
        decode({.source = c.source, .pduType = c.type, .rawTime = RawTimeOf(1000)});

        EXPECT_EQ(state->frameCount, 1);
        EXPECT_EQ(state->TypeHistogram[static_cast<std::size_t>(c.type)], 1);
        // Only sources 0 to 7 have a SourceCounts entry; a frame from source 8 or 200 counts only
        // in frameCount.
        EXPECT_EQ(sourceTotal(), c.source < 8 ? 1 : 0);
        if (c.source < 8) {
            EXPECT_EQ(state->SourceCounts[static_cast<std::size_t>(c.source)], 1);
        }
        EXPECT_EQ(state->FrameLog.size(), logRows + 1);
        EXPECT_EQ(state->HexFrameList.size(), hexRows + 1);
        EXPECT_EQ(state->epsCount, c.eps);
        EXPECT_EQ(state->adcsCount, c.adcs);
        if (c.eps) {
            EXPECT_EQ(state->EpsStore[1].source, c.source);
            EXPECT_EQ(state->EpsStore[1].time, 1000);
        }
        if (c.adcs) {
            EXPECT_EQ(state->AdcsStore[1].source, c.source);
            EXPECT_EQ(state->AdcsStore[1].time, 1000);
        }
    }
}

// TypeStatsList lists only types with a non-zero count, in ascending order, as "type: count".
// SourceStatsList always lists all eight sources, zeros included, and source 9 appears in neither
// source list.
TEST_F(FrameDecoderTest, StatisticsListRows)
{
    decode({.source = 0, .pduType = 9});
    decode({.source = 3, .pduType = 9});
    decode({.source = 3, .pduType = 0});
    decode({.source = 7, .pduType = 63});
    decode({.source = 9, .pduType = 1});
    EXPECT_EQ(TypeStatsList(*state), (std::vector<std::string>{"0: 1", "1: 1", "9: 2", "63: 1"}));
    EXPECT_EQ(SourceStatsList(*state),
              (std::vector<std::string>{"0: 1", "1: 0", "2: 0", "3: 2", "4: 0", "5: 0", "6: 0", "7: 1"}));

    // Writing index 255 shows the type histogram reaches 255 and that the list includes it once it
    // is non-zero.
    state->TypeHistogram[255] = 4;
    EXPECT_EQ(TypeStatsList(*state).back(), "255: 4");
}

// ResetDecoder zeroes only the counters and histograms. Record contents, the log, the hex list,
// the buffer, the filter, the parameter selection and the source names stay as they were.
TEST_F(FrameDecoderTest, ResetZeroesCountsAndKeepsEverythingElse)
{
    state->SourceFilter = 3;
    state->currentParameter = 17;
    // values are pairs of parameter index and value, stored into the record's values array.
    decode({.source = 3, .pduType = 9, .rawTime = RawTimeOf(77), .values = {{17, 25.0}}});
    decode({.source = 3, .pduType = 0, .rawTime = RawTimeOf(78), .values = {{26, -2}}});
    const auto bufferBefore = state->FrameBuffer;

    ResetDecoder(*state);

    EXPECT_EQ(state->frameCount, 0);
    EXPECT_EQ(state->epsCount, 0);
    EXPECT_EQ(state->adcsCount, 0);
    EXPECT_TRUE(TypeStatsList(*state).empty());
    EXPECT_EQ(SourceStatsList(*state),
              (std::vector<std::string>{"0: 0", "1: 0", "2: 0", "3: 0", "4: 0", "5: 0", "6: 0", "7: 0"}));
    // Slots, log, hex list, buffer and selections stay.
    EXPECT_EQ(state->EpsStore[1].values[17], 25.0);
    EXPECT_EQ(state->EpsStore[1].source, 3);
    EXPECT_EQ(state->AdcsStore[1].values[26], -2.0);
    EXPECT_EQ(state->AdcsStore[1].time, 78);
    EXPECT_EQ(state->FrameLog.size(), 2u);
    EXPECT_EQ(state->HexFrameList.size(), 2u);
    EXPECT_EQ(state->FrameBuffer, bufferBefore);
    EXPECT_EQ(state->SourceFilter, 3);
    EXPECT_EQ(state->currentParameter, 17);
    EXPECT_EQ(state->SourceNameTable[3], "ORVEX B COM1 (QX7RMB)");

    // The next record goes to slot 1 again.
    decode({.source = 3, .pduType = 9, .values = {{17, -10.0}}});
    EXPECT_EQ(state->epsCount, 1);
    EXPECT_EQ(state->EpsStore[1].values[17], -10.0);
}

// clear() empties the stores, the logs, the frames, the receive buffer, the filter, the parameter
// and the input choice. It keeps receivedTotal, imageDirectory, the names and the observer, which
// still reports a count of 1 after the next frame.
TEST_F(FrameDecoderTest, ClearEmptiesWhatWasReadAndKeepsTheRun)
{
    state->SourceFilter = 3;
    state->currentParameter = 17;
    state->currentInputPath = "/logs/pass.txt";
    state->currentInputIsTextDump = true;
    state->imageDirectory = "/shots/";
    state->ReceiveBuffer = {1, 2, 3};
    state->receivedTotal = 3;
    decode({.source = 3, .pduType = 9, .values = {{17, 25.0}}});
    decode({.source = 3, .pduType = 0, .values = {{26, -2}}});

    state->clear();

    EXPECT_EQ(state->frameCount, 0);
    EXPECT_EQ(state->epsCount + state->adcsCount, 0);
    EXPECT_EQ(state->frames.size(), 0u);
    EXPECT_TRUE(state->FrameLog.empty());
    EXPECT_TRUE(state->HexFrameList.empty());
    EXPECT_TRUE(state->ReceiveBuffer.empty());
    EXPECT_EQ(state->EpsStore[1].values[17], 0.0) << "the stores are emptied, not only counted down";
    EXPECT_EQ(state->AdcsStore[1].values[26], 0.0);
    EXPECT_EQ(state->SourceFilter, kFilterNone);
    EXPECT_EQ(state->currentParameter, 0);
    EXPECT_EQ(state->currentInputPath, "");
    EXPECT_FALSE(state->currentInputIsTextDump);
    EXPECT_EQ(sourceTotal(), 0);
    // The run goes on: received total, image directory, names and observer stay.
    EXPECT_EQ(state->receivedTotal, 3);
    EXPECT_EQ(state->imageDirectory, "/shots/");
    EXPECT_EQ(state->SourceNameTable[3], "ORVEX B COM1 (QX7RMB)");
    decode({.source = 3, .pduType = 9, .values = {{17, -10.0}}});
    EXPECT_EQ(recorder.counts.back(), 1);
}

// InitialiseDecoder zeroes the counters and refills SourceNameTable even after the table was
// blanked.
TEST_F(FrameDecoderTest, InitialisationFillsSourceNamesAndResets)
{
    DecoderState& s = *state;
    s.frameCount = 5;
    s.epsCount = 4;
    s.SourceCounts[2] = 3;
    s.SourceNameTable.fill("");
    InitialiseDecoder(s);
    EXPECT_EQ(s.frameCount, 0);
    EXPECT_EQ(s.epsCount, 0);
    EXPECT_EQ(s.SourceCounts[2], 0);
    EXPECT_EQ(s.SourceNameTable[0], "ORVEX A COM0 (QX7RMA)");
    EXPECT_EQ(s.SourceNameTable[7], "ORVEX D COM1 (QX7RMD)");
}

// A full store: frames are still counted, logged and dumped but make no
// record; the count stays at 1000 and "store full" is heard once per kind
// until the next reset.
class FullStoreTest : public FrameDecoderTest {
protected:
    // Frame i carries RawTimeOf(i), so record time equals the frame's number. Source 1 is accepted
    // by the filter InitialiseDecoder sets, so every frame is meant to become a record.
    void fill(int pduType, int frames)
    {
        for (int i = 1; i <= frames; ++i)
            decode(
                {.source = 1, .pduType = pduType, .rawTime = RawTimeOf(i), .values = {{17, 1.0}, {27, 1}}});
    }
};

// The store capacity is 1000 and slots run 1 to 1000. The first frame beyond capacity sends one
// storeFull notice, and frames past that send no more.
TEST_F(FullStoreTest, EpsFramesBeyondTheCapacityMakeNoRecord)
{
    fill(9, 1000);
    EXPECT_EQ(state->epsCount, 1000);
    EXPECT_TRUE(recorder.full.empty());

    fill(9, 5);
    EXPECT_EQ(state->epsCount, 1000);
    EXPECT_EQ(state->frameCount, 1005);
    EXPECT_EQ(state->TypeHistogram[9], 1005);
    EXPECT_EQ(state->SourceCounts[1], 1005);
    EXPECT_EQ(state->FrameLog.size(), 1005u);
    EXPECT_EQ(state->HexFrameList.size(), 1005u);
    // Slot 1000 still holds frame 1000, so frames past capacity neither overwrite records nor
    // shift them.
    EXPECT_EQ(state->EpsStore[1000].time, 1000); // the last record held is frame 1000's
    EXPECT_EQ(recorder.full, std::vector<TelemetryKind>{TelemetryKind::Eps});

    // The other store is independent.
    fill(0, 1001);
    EXPECT_EQ(state->adcsCount, 1000);
    EXPECT_EQ(recorder.full, (std::vector<TelemetryKind>{TelemetryKind::Eps, TelemetryKind::Adcs}));
}

TEST_F(FullStoreTest, StoreFullIsHeardAgainAfterReset)
{
    const struct {
        int pduType;
        TelemetryKind kind;
        // A member pointer picks the counter matching each kind, so one loop body checks both
        // stores.
        const std::int16_t DecoderState::*count;
    } kinds[] = {{9, TelemetryKind::Eps, &DecoderState::epsCount},
                 {0, TelemetryKind::Adcs, &DecoderState::adcsCount}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.pduType);
        recorder.full.clear();
        // This fill sends the kind's one notice. After the reset, 1000 frames send none, and the
        // next overflow sends a second one, so the reset re-arms the notice.
        fill(k.pduType, 1001);
        ResetDecoder(*state);
        EXPECT_EQ((*state).*k.count, 0);
        fill(k.pduType, 1000);
        EXPECT_EQ(recorder.full, std::vector<TelemetryKind>{k.kind});
        fill(k.pduType, 2);
        EXPECT_EQ((*state).*k.count, 1000);
        EXPECT_EQ(recorder.full, (std::vector<TelemetryKind>{k.kind, k.kind}));
        // Resetting at the end leaves zeroed counts for the next kind's loop.
        ResetDecoder(*state);
    }
}

// Live, the stores roll: past the capacity the oldest record leaves for
// each new one, record n is always the n-th oldest kept, the newest is
// record count, and nothing says the store is full. The ring wraps more than
// once; the other kind's store and a file's store (no roll) are untouched.
TEST_F(FullStoreTest, LiveStoresKeepTheNewestRecords)
{
    // With rolling, 2002 frames leave epsLeft 1002, so record 1 is frame 1003 and the newest is
    // frame 2002. With 3500 frames, record 1 is frame 2501. Without rolling, 1001 frames behave
    // like a full store: nothing leaves, the newest is frame 1000, and one notice is sent.
    const struct {
        int frames;
        bool roll;
        int count;
        std::uint64_t left;
        MissionTime oldest; // record 1's time (frame k has time k)
        MissionTime newest; // record count's
    } cases[] = {
        {999, true, 999, 0, 1, 999},          {1000, true, 1000, 0, 1, 1000},
        {1001, true, 1000, 1, 2, 1001},       {2002, true, 1000, 1002, 1003, 2002},
        {3500, true, 1000, 2500, 2501, 3500}, {1001, false, 1000, 0, 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + (c.roll ? " rolling" : " a file"));
        InitialiseDecoder(*state);
        recorder.full.clear();
        state->storesRoll = c.roll;
        // recordsStored is compared as a difference from its value before the fill, so the check
        // does not rely on what initialisation sets it to. It grows by each frame when rolling and
        // by at most 1000 otherwise.
        const std::uint64_t storedBefore = state->recordsStored;
        fill(9, c.frames);
        EXPECT_EQ(state->epsCount, c.count);
        EXPECT_EQ(state->epsLeft, c.left);
        EXPECT_EQ(RecordsLeft(*state, TelemetryKind::Eps), c.left);
        EXPECT_EQ(state->recordsStored - storedBefore,
                  std::uint64_t(std::min(c.frames, c.roll ? c.frames : 1000)));
        EXPECT_EQ(RecordAt(*state, TelemetryKind::Eps, 1).time, c.oldest);
        EXPECT_EQ(NewestRecord(*state, TelemetryKind::Eps)->time, c.newest);
        // Every record kept, in order, with its values and source.
        for (int n = 1; n <= c.count; ++n) {
            const TelemetryRecord& record = RecordAt(*state, TelemetryKind::Eps, n);
            ASSERT_EQ(record.time, c.oldest + n - 1) << n;
            ASSERT_EQ(record.source, 1) << n;
            ASSERT_EQ(record.values[17], 1.0) << n;
        }
        // A storeFull notice is sent only when the store does not roll.
        EXPECT_EQ(recorder.full.empty(), c.roll);
        EXPECT_EQ(state->adcsCount, 0);
        // NewestRecord gives nullptr for an empty store.
        EXPECT_EQ(NewestRecord(*state, TelemetryKind::Adcs), nullptr);
    }
    // After the last case, with 1000 records, index 1001 and index -1 both throw IndexError.
    EXPECT_THROW(RecordAt(*state, TelemetryKind::Eps, 1001), IndexError);
    EXPECT_THROW(RecordAt(*state, TelemetryKind::Eps, -1), IndexError);
    // A reset starts the stores again from their first slots.
    ResetDecoder(*state);
    EXPECT_EQ(state->epsLeft, 0u);
    fill(9, 1);
    // After the reset, record 1 is EpsStore[1] itself again, whatever offset the rolling had
    // reached.
    EXPECT_EQ(&RecordAt(*state, TelemetryKind::Eps, 1), &state->EpsStore[1]);
}

} // namespace
