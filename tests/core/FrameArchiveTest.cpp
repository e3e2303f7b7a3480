// SPDX-License-Identifier: GPL-3.0-or-later
// The frame archive: bytes and header fields read back as added, across the
// chunks the bytes are kept in, after truncation and without bytes; a frame
// that begins with the newest frame's bytes shares them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameArchive.h"

using namespace orvex;

namespace {

// Builds frames with known bytes and checks a FrameArchive against them. Each add returns the next
// FrameId, and bytes(id) and header(id) read back what was added: across chunks of kChunkBytes,
// after truncate drops the newest, after dropOldest and clear, and with byte keeping off. Byte i
// of FrameBytes(n, seed) is seed * 31 + i modulo 256, so two frames with the same seed share a
// prefix, which the sharing cases rely on. Headers come from ReadFrameHeader when a frame is long
// enough to hold one, and from HeaderOf otherwise. The FrameArchiveSharing suite replays Step
// lists against a plain vector of expected bytes and checks storedBytes, which shows whether a new
// frame reused the newest frame's bytes.
std::vector<std::uint8_t> FrameBytes(std::size_t n, int seed)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return bytes;
}

// Gives a different header for each k with every field in range: time below 2^31, pduType below
// 64, both words below 1024. For example, k = 3 gives {23757, 3, 9, 15}.
FrameHeader HeaderOf(int k)
{
    return {static_cast<MissionTime>(k) * 7919 % 2147483648LL, k % 64, (k * 3) % 1024, (k * 5) % 1024};
}

TEST(FrameArchive, ReadsBackEveryFrameAcrossChunksAndAfterTruncation)
{
    FrameArchive archive;
    // Lengths from 0 to 611: 5000 frames fill more than one chunk of 1 MiB.
    const auto lengthOf = [](int k) { return static_cast<std::size_t>((k * 97) % 612); };
    for (int k = 0; k < 5000; ++k)
        EXPECT_EQ(archive.add(FrameBytes(lengthOf(k), k), HeaderOf(k)), static_cast<FrameId>(k));
    const auto check = [&](int count) {
        ASSERT_EQ(archive.size(), static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const auto bytes = archive.bytes(static_cast<FrameId>(k));
            const auto expected = FrameBytes(lengthOf(k), k);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end())) << k;
            const FrameHeader h = archive.header(static_cast<FrameId>(k));
            const FrameHeader e = HeaderOf(k);
            ASSERT_EQ(std::tie(h.time, h.pduType, h.headerWordA, h.headerWordB),
                      std::tie(e.time, e.pduType, e.headerWordA, e.headerWordB))
                << k;
        }
    };
    check(5000);
    // truncate(3100) keeps frames 0..3099; frames 3100..3999 are added again with the same bytes
    // and must get the same ids.
    archive.truncate(3100);
    for (int k = 3100; k < 4000; ++k)
        archive.add(FrameBytes(lengthOf(k), k), HeaderOf(k));
    check(4000);
    // Frame 0 has length (0 * 97) % 612 = 0, so its dump is empty; frame 1 has 97 bytes.
    EXPECT_EQ(archive.hexDump(0), "");
    EXPECT_EQ(archive.hexDump(1), HexDumpText(FrameBytes(97, 1)));
    // clear empties the archive and starts ids at 0 again.
    archive.clear();
    EXPECT_EQ(archive.size(), 0u);
    archive.add(FrameBytes(3, 9), HeaderOf(9));
    EXPECT_EQ(archive.hexDump(0), HexDumpText(FrameBytes(3, 9)));
}

TEST(FrameArchive, WithoutBytesKeepsTheHeaderFields)
{
    FrameArchive archive;
    // With byte keeping off, the bytes read back empty, but the header alone still gives the log
    // line, whose byte column is left empty.
    archive.setKeepBytes(false);
    archive.add(FrameBytes(84, 1), {571000000, 9, 201, 7});
    EXPECT_TRUE(archive.bytes(0).empty());
    EXPECT_EQ(archive.logLine(0), "03.02.2018 19:06:40 | 9 | 201 | 7 | ");
}

TEST(FrameArchive, DroppingTheOldestKeepsTheRestAndFreesTheirChunks)
{
    // Long frames (their own header) and short ones (header aside) mixed,
    // over several chunks.
    FrameArchive archive;
    const auto lengthOf = [](int k) { return k % 3 == 0 ? std::size_t{1} : std::size_t{600}; };
    // ReadFrameHeader gives nothing for the one-byte frames, so value_or supplies HeaderOf(k) for
    // them.
    const auto headerOf = [&](int k) {
        return ReadFrameHeader(FrameBytes(lengthOf(k), k)).value_or(HeaderOf(k));
    };
    // Ids stay as given: firstId rises after dropOldest, while size() still counts up to the
    // newest id plus one.
    const auto check = [&](int from, int to) {
        ASSERT_EQ(archive.firstId(), static_cast<FrameId>(from));
        ASSERT_EQ(archive.size(), static_cast<std::size_t>(to));
        for (int k = from; k < to; ++k) {
            const auto bytes = archive.bytes(static_cast<FrameId>(k));
            const auto expected = FrameBytes(lengthOf(k), k);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end())) << k;
            ASSERT_EQ(archive.header(static_cast<FrameId>(k)), headerOf(k)) << k;
        }
    };
    const int total = 12000; // about 4.8 MB: three chunks
    for (int k = 0; k < total; ++k)
        archive.add(FrameBytes(lengthOf(k), k), headerOf(k));
    const std::size_t chunks = archive.chunkCount();
    ASSERT_GE(chunks, 3u);

    // Ids below 9000 are gone, so reading 8999 throws, and chunks holding only dropped frames are
    // freed, which lowers chunkCount.
    archive.dropOldest(9000);
    check(9000, total);
    EXPECT_LT(archive.chunkCount(), chunks);
    EXPECT_THROW(archive.bytes(8999), std::out_of_range);
    // New frames take the next ids; dropping the newest and the oldest mix.
    for (int k = total; k < total + 100; ++k)
        ASSERT_EQ(archive.add(FrameBytes(lengthOf(k), k), headerOf(k)), static_cast<FrameId>(k));
    // truncate drops the newest frames from id total + 50 on, then dropOldest removes the rest of
    // the first run, leaving total..total + 49.
    archive.truncate(total + 50);
    archive.dropOldest(total);
    check(total, total + 50);
    // Dropping everything keeps one chunk for the next frames.
    archive.dropOldest(total + 50);
    // count() is the number of frames held, which is 0 here even though size() still reaches total
    // + 50.
    EXPECT_EQ(archive.count(), 0u);
    EXPECT_EQ(archive.chunkCount(), 1u);
    // Ids go on counting after dropOldest; only clear starts them again at 0.
    ASSERT_EQ(archive.add(FrameBytes(1, 5), HeaderOf(5)), static_cast<FrameId>(total + 50));
    EXPECT_EQ(archive.header(total + 50), HeaderOf(5));
    archive.clear();
    EXPECT_EQ(archive.add(FrameBytes(1, 5), HeaderOf(5)), 0u);
}

// The bytes kept span the frames from the oldest kept to the newest, and
// firstIdWithin finds the most frames that fit a bound, across chunks.
TEST(FrameArchive, KeptBytesAreWhatTheFramesKeptHoldAndBoundWhatStays)
{
    const auto lengthOf = [](int k) { return k % 3 == 0 ? std::size_t{1} : std::size_t{600}; };
    const auto headerOf = [&](int k) {
        return ReadFrameHeader(FrameBytes(lengthOf(k), k)).value_or(HeaderOf(k));
    };
    const int total = 12000; // three chunks
    const auto filled = [&](FrameArchive& archive) {
        for (int k = 0; k < total; ++k)
            archive.add(FrameBytes(lengthOf(k), k), headerOf(k));
    };
    FrameArchive archive;
    EXPECT_EQ(archive.keptBytes(), 0u);
    EXPECT_EQ(archive.firstIdWithin(0), 0u);
    filled(archive);
    // A short frame keeps its header aside in 8 bytes after its own.
    std::size_t sum = 0;
    for (int k = 0; k < total; ++k)
        sum += lengthOf(k) + (lengthOf(k) == 1 ? 8 : 0);
    // keptBytes is at least the frames' bytes plus 8 for each short frame, and less than that plus
    // one kMaxFrameBytes for each chunk, the slack allowed at each chunk's end.
    EXPECT_GE(archive.keptBytes(), sum);
    EXPECT_LT(archive.keptBytes(), sum + archive.chunkCount() * FrameArchive::kMaxFrameBytes);
    // A bound equal to all the kept bytes keeps every frame, so the first id is 0; a bound of 0
    // keeps none and gives size().
    EXPECT_EQ(archive.firstIdWithin(archive.keptBytes()), 0u);
    EXPECT_EQ(archive.firstIdWithin(0), archive.size());

    // For each bound, dropping up to first must fit it and dropping one frame fewer (up to first -
    // 1) must not, so first is the lowest id that fits. The newest frame stays readable
    // afterwards.
    for (const std::size_t bound : {std::size_t{700}, std::size_t{100'000}, FrameArchive::kChunkBytes,
                                    FrameArchive::kChunkBytes + 12345, 2 * FrameArchive::kChunkBytes + 1}) {
        FrameArchive bounded;
        filled(bounded);
        const FrameId first = bounded.firstIdWithin(bound);
        ASSERT_GT(first, 0u) << bound;
        FrameArchive oneMore;
        filled(oneMore);
        oneMore.dropOldest(first - 1);
        EXPECT_GT(oneMore.keptBytes(), bound) << bound;
        bounded.dropOldest(first);
        EXPECT_LE(bounded.keptBytes(), bound) << bound;
        EXPECT_EQ(bounded.firstIdWithin(bound), first) << bound;
        const auto newest = bounded.bytes(total - 1);
        const auto expected = FrameBytes(lengthOf(total - 1), total - 1);
        EXPECT_TRUE(std::equal(newest.begin(), newest.end(), expected.begin(), expected.end()));
    }
}

// Steps on an archive, checked against a plain list of the frames' bytes.
struct Step {
    // Each Kind uses the fields below in its own way, as the comment explains.
    enum Kind { Add, Fill, Drop, Clear, KeepBytes } kind;
    // Add: FrameBytes(length, seed), its bytes from changeFrom on (unless 0)
    // changed. Fill: length is the room left in the last chunk. Drop: length
    // is the count of newest frames dropped.
    int seed = 0;
    std::size_t length = 0;
    std::size_t changeFrom = 0;
};

// The helpers build steps in the field order seed, length, changeFrom; the Fill and Drop helpers
// carry their count in length.
Step AddFrame(int seed, std::size_t length, std::size_t changeFrom = 0)
{
    return {Step::Add, seed, length, changeFrom};
}
Step FillLeaving(std::size_t room)
{
    return {Step::Fill, 0, room};
}
Step DropNewest(std::size_t count)
{
    return {Step::Drop, 0, count};
}

// The name identifies the case, and stored is the expected storedBytes at the end of the steps.
struct SharingCase {
    std::string name;
    std::vector<Step> steps;
    std::size_t stored; // storedBytes() after the steps: 8 more for each header kept aside
};

// gtest calls this to print a parameter, so failures show the case's name instead of its contents.
void PrintTo(const SharingCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr std::size_t kChunk = FrameArchive::kChunkBytes;

class FrameArchiveSharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(FrameArchiveSharing, EveryFrameReadsBackItsBytes)
{
    FrameArchive archive;
    std::vector<std::vector<std::uint8_t>> expected;
    std::vector<FrameHeader> headers;
    bool keep = true;
    // Expected bytes follow the archive's rule: they are emptied when bytes are not kept, and cut
    // to kMaxFrameBytes otherwise.
    const auto add = [&](std::vector<std::uint8_t> bytes) {
        // As the decoder adds them: a frame that holds a header carries its
        // own; a shorter one (or one whose bytes are not kept) has it aside.
        const FrameHeader header =
            ReadFrameHeader(bytes).value_or(HeaderOf(static_cast<int>(expected.size())));
        const auto id = archive.add(bytes, header);
        // Ids must match the positions in the expected list, so every frame is checked by its own
        // id.
        ASSERT_EQ(id, expected.size());
        if (!keep)
            bytes.clear();
        else if (bytes.size() > FrameArchive::kMaxFrameBytes)
            bytes.resize(FrameArchive::kMaxFrameBytes);
        expected.push_back(std::move(bytes));
        headers.push_back(header);
    };
    const auto check = [&](std::size_t step) {
        ASSERT_EQ(archive.size(), expected.size()) << "after step " << step;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const auto bytes = archive.bytes(static_cast<FrameId>(k));
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), expected[k].begin(), expected[k].end()))
                << "frame " << k << " after step " << step;
            const FrameHeader h = archive.header(static_cast<FrameId>(k));
            const FrameHeader& e = headers[k];
            ASSERT_EQ(std::tie(h.time, h.pduType, h.headerWordA, h.headerWordB),
                      std::tie(e.time, e.pduType, e.headerWordA, e.headerWordB))
                << "frame " << k << " after step " << step;
        }
    };
    int filler = 0;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        switch (step.kind) {
        case Step::Add: {
            auto bytes = FrameBytes(step.length, step.seed);
            for (std::size_t b = step.changeFrom; step.changeFrom > 0 && b < bytes.size(); ++b)
                bytes[b] ^= 0x5A;
            add(std::move(bytes));
            break;
        }
        case Step::Fill:
            // Frames of their own (seeds 100 and 101 begin differently from
            // each other and from the cases' frames) until the last chunk has
            // exactly the room asked for.
            for (;;) {
                const std::size_t stored = archive.storedBytes();
                // A stored total that is a positive multiple of kChunk means the last chunk is
                // full, not empty: stored = kChunk gives inChunk = kChunk and room 0.
                const std::size_t inChunk = stored > 0 && stored % kChunk == 0 ? kChunk : stored % kChunk;
                const std::size_t room = kChunk - inChunk;
                if (room == step.length)
                    break;
                // A filler shorter than a header takes 8 bytes more for it;
                // none leaves a gap only such a frame could fill.
                const std::size_t gap = room > step.length ? room - step.length : 0;
                std::size_t n = FrameArchive::kMaxFrameBytes;
                // A gap of at least a header's length is filled by one frame of up to
                // kMaxFrameBytes, shortened if it would leave a remainder too small for a frame
                // that holds a header. A gap of 8 up to that takes a short frame plus its 8 aside.
                // Otherwise a full frame is added, running into a new chunk, and the loop tries
                // again.
                if (gap >= kFrameHeaderEnd) {
                    n = std::min(gap, FrameArchive::kMaxFrameBytes);
                    if (gap - n > 0 && gap - n < kFrameHeaderEnd)
                        n = gap - kFrameHeaderEnd;
                } else if (gap >= 8) {
                    n = gap - 8;
                }
                add(FrameBytes(n, 100 + filler++ % 2));
            }
            break;
        case Step::Drop:
            // truncate takes the number of frames kept, so dropping n newest keeps size minus n.
            archive.truncate(expected.size() - step.length);
            expected.resize(expected.size() - step.length);
            headers.resize(expected.size());
            break;
        case Step::Clear:
            archive.clear();
            expected.clear();
            headers.clear();
            break;
        case Step::KeepBytes:
            // KeepBytes steps carry their flag in length: 0 turns byte keeping off, anything else
            // on.
            keep = step.length != 0;
            archive.setKeepBytes(keep);
            break;
        }
        check(i);
    }
    // storedBytes counts what the archive holds after any sharing, including the 8 header bytes
    // kept aside for each frame without its own header.
    EXPECT_EQ(archive.storedBytes(), GetParam().stored);
    // Frames added afterwards take none of the kept frames' bytes.
    archive.setKeepBytes(true);
    keep = true;
    add(FrameBytes(611, 7));
    add(FrameBytes(300, 8));
    check(GetParam().steps.size());
}

// kKeepNoBytes and kKeepBytes give length 0 and 1, which the KeepBytes step reads as off and on.
const Step kClear{Step::Clear};
const Step kKeepNoBytes{Step::KeepBytes, 0, 0};
const Step kKeepBytes{Step::KeepBytes, 0, 1};

// Some stored totals worked out. PrefixThenComplete: the 611-byte frame begins with the newest 520
// bytes, so 611 in all. DifferentBytes shares nothing: 300 + 611 = 911. EmptyFrameBetween: 300 +
// 611 + 8 for the empty frame's header aside = 919. WithoutBytesAfterPrefix: 300 + 8 for the frame
// kept without bytes = 308.
INSTANTIATE_TEST_SUITE_P(
    PrefixTruncateChunk, FrameArchiveSharing,
    ::testing::Values(
        SharingCase{"PrefixThenComplete", {AddFrame(1, 520), AddFrame(1, 611)}, 611},
        SharingCase{"SameFrameTwice", {AddFrame(1, 611), AddFrame(1, 611)}, 611},
        SharingCase{"PrefixChain", {AddFrame(1, 100), AddFrame(1, 300), AddFrame(1, 611)}, 611},
        SharingCase{"LongerThanKept", {AddFrame(1, 700), AddFrame(1, 900)}, 611},
        SharingCase{"DifferentBytes", {AddFrame(1, 300), AddFrame(2, 611)}, 911},
        SharingCase{"DiffersAfterPrefix", {AddFrame(1, 300), AddFrame(1, 611, 299)}, 911},
        SharingCase{"ShorterThanNewest", {AddFrame(1, 611), AddFrame(1, 300)}, 611},
        SharingCase{"ShorterDiffers", {AddFrame(1, 611), AddFrame(1, 300, 100)}, 911},
        SharingCase{"ShorterThenLonger", {AddFrame(1, 611), AddFrame(1, 300), AddFrame(1, 400)}, 1011},
        SharingCase{"DropShorter", {AddFrame(1, 611), AddFrame(1, 300), DropNewest(1), AddFrame(2, 5)}, 624},
        SharingCase{"DropAfterShorter",
                    {AddFrame(1, 611), AddFrame(1, 300), AddFrame(1, 400), DropNewest(1), AddFrame(2, 5)},
                    624},
        SharingCase{"PrefixOfOlderFrame", {AddFrame(1, 300), AddFrame(2, 100), AddFrame(1, 611)}, 1011},
        SharingCase{"EmptyFrameBetween", {AddFrame(1, 300), AddFrame(1, 0), AddFrame(1, 611)}, 919},
        SharingCase{
            "NewestWithoutBytes", {kKeepNoBytes, AddFrame(1, 300), kKeepBytes, AddFrame(1, 611)}, 619},
        SharingCase{"WithoutBytesAfterPrefix", {AddFrame(1, 300), kKeepNoBytes, AddFrame(1, 611)}, 308},
        SharingCase{"DropCompleteKeepsPrefix", {AddFrame(1, 300), AddFrame(1, 611), DropNewest(1)}, 300},
        SharingCase{"DropThenOtherCompletion",
                    {AddFrame(1, 300), AddFrame(1, 611), DropNewest(1), AddFrame(1, 611, 400)},
                    611},
        SharingCase{
            "DropWholeChain", {AddFrame(5, 50), AddFrame(1, 300), AddFrame(1, 611), DropNewest(2)}, 50},
        SharingCase{"DropMidChain",
                    {AddFrame(1, 100), AddFrame(1, 300), AddFrame(1, 611), DropNewest(2), AddFrame(2, 10)},
                    118},
        SharingCase{
            "DropBehindEmptyFrames", {AddFrame(1, 300), AddFrame(2, 0), AddFrame(2, 0), DropNewest(1)}, 308},
        SharingCase{"DropFramesWithoutBytes",
                    {AddFrame(1, 300), kKeepNoBytes, AddFrame(2, 300), AddFrame(2, 300), DropNewest(1)},
                    308},
        SharingCase{"ClearForgetsNewest", {AddFrame(1, 300), kClear, AddFrame(1, 611)}, 611},
        SharingCase{
            "CompletionPastChunkEnd", {FillLeaving(200), AddFrame(1, 150), AddFrame(1, 611)}, kChunk + 611},
        SharingCase{"CompletionFillsChunk", {FillLeaving(611), AddFrame(1, 300), AddFrame(1, 611)}, kChunk},
        SharingCase{"EmptyFrameAfterFullChunk",
                    {FillLeaving(611), AddFrame(1, 300), AddFrame(1, 611), AddFrame(2, 0), AddFrame(3, 10),
                     DropNewest(2), AddFrame(1, 611)},
                    kChunk + 611},
        SharingCase{"DropAcrossChunks",
                    {FillLeaving(100), AddFrame(1, 100), AddFrame(1, 200), DropNewest(1)},
                    kChunk},
        SharingCase{"DropCompletionInNewChunk",
                    {FillLeaving(200), AddFrame(1, 150), AddFrame(1, 611), DropNewest(1), AddFrame(1, 200)},
                    kChunk + 200}),
    [](const auto& info) { return info.param.name; });

} // namespace
