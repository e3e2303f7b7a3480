// SPDX-License-Identifier: GPL-3.0-or-later
// Frames kept in blocks: the blocks a run settles into read back every frame
// and reception in archive order, a block that is cut short or altered is
// refused rather than read past its end, and an archive keeps each frame once
// in archive order whatever the order and batches its frames come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "ArchiveTestSupport.h"
#include "FrameBlocks.h"
#include "FrameHeader.h"

namespace orvex::archivetest {
namespace {

using archive::BlockKey;
using archive::BlockReader;
using archive::FrameRun;
using archive::KeptBlock;
using archive::Reception;

struct HeldFrame {
    MissionTime time;
    Bytes bytes;
    std::vector<Reception> receptions;
};

// Frames of given seconds, each with one to three receptions; size bytes each.
std::vector<HeldFrame> BlockFramesOf(const std::vector<std::pair<MissionTime, int>>& seconds,
                                     std::size_t size)
{
    std::vector<HeldFrame> frames;
    std::uint32_t number = 0;
    for (const auto& [time, count] : seconds)
        for (int i = 0; i < count; ++i, ++number) {
            HeldFrame frame{time, Bytes(size, 0), {}};
            for (std::size_t b = 0; b < 4 && b < size; ++b)
                frame.bytes[b] = static_cast<std::uint8_t>(number >> (8 * b));
            for (std::uint32_t r = 0; r <= number % 3; ++r)
                frame.receptions.push_back({1 + r, 7, r == 1 ? 0 : 1'800'000'000'000 + number * 500 - r});
            frames.push_back(frame);
        }
    return frames;
}

// The frames and receptions of blocks, read in key order.
std::vector<HeldFrame> ReadBack(const std::map<BlockKey, KeptBlock>& blocks)
{
    std::vector<HeldFrame> frames;
    for (const auto& [key, block] : blocks) {
        BlockReader reader(key, block.data);
        std::int64_t count = 0;
        while (reader.next()) {
            if (count++ == 0) {
                EXPECT_EQ(reader.time(), key.time) << "a block's key is its first frame's time";
            }
            frames.push_back(
                {reader.time(), Bytes(reader.bytes().begin(), reader.bytes().end()),
                 std::vector<Reception>(reader.receptions().begin(), reader.receptions().end())});
        }
        EXPECT_FALSE(reader.corrupt());
        EXPECT_EQ(count, block.frames);
        EXPECT_FALSE(block.replaces);
    }
    return frames;
}

struct RunCase {
    const char* name;
    std::vector<std::pair<MissionTime, int>> seconds; // on-board second, frames in it
    std::size_t size;                                 // bytes of each frame
};

class SettledRun : public ::testing::TestWithParam<RunCase> {};

// A run settles into blocks that hold every frame and reception in order;
// frames of a second t lie only in the last block before (t, 0) and in the
// blocks (t, n), which is where a batch looks for them.
TEST_P(SettledRun, ReadsBackEveryFrameWhereABatchLooksForIt)
{
    const std::vector<HeldFrame> frames = BlockFramesOf(GetParam().seconds, GetParam().size);
    FrameRun run;
    ASSERT_TRUE(run.load(0, {}, std::nullopt));
    for (const HeldFrame& frame : frames)
        for (const Reception& reception : frame.receptions)
            EXPECT_NE(run.add(frame.time, frame.bytes, reception), FrameRun::Added::Known);
    // The same receptions again are known.
    for (const HeldFrame& frame : frames)
        EXPECT_EQ(run.add(frame.time, frame.bytes, frame.receptions.back()), FrameRun::Added::Known);
    std::map<BlockKey, KeptBlock> blocks;
    EXPECT_TRUE(run.settle([&](KeptBlock&& block) {
                       EXPECT_TRUE(blocks.emplace(block.key, std::move(block)).second);
                   })
                    .empty());
    const std::vector<HeldFrame> read = ReadBack(blocks);
    ASSERT_EQ(read.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(read[i].time, frames[i].time) << i;
        EXPECT_EQ(read[i].bytes, frames[i].bytes) << i;
        EXPECT_EQ(read[i].receptions, frames[i].receptions) << i;
    }
    for (const auto& [key, block] : blocks) {
        BlockReader reader(key, block.data);
        while (reader.next()) {
            const BlockKey firstOfSecond{reader.time(), 0};
            EXPECT_TRUE(key.time == reader.time() ||
                        std::prev(blocks.lower_bound(firstOfSecond))->first == key)
                << "a frame of " << reader.time() << " in block (" << key.time << ", " << key.seq << ")";
        }
    }
    // Settled again with nothing new: nothing to write.
    EXPECT_TRUE(run.settle([](KeptBlock&&) { ADD_FAILURE() << "an unchanged block written"; }).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Archive, SettledRun,
    ::testing::Values(
        RunCase{"OneFrame", {{5, 1}}, 84},
        RunCase{"ManySecondsFewFrames", {{0, 1}, {1, 3}, {7, 2}, {8, 1}, {1000, 5}, {1'000'000, 1}}, 84},
        RunCase{"SecondsOfAFullBlockEach", {{10, 512}, {11, 512}, {12, 1}, {13, 513}}, 20},
        // Past four blocks' worth in one second, blocks end within it.
        RunCase{"OneSecondOfManyBlocks", {{3, 1}, {4, 5000}, {5, 2}}, 20},
        RunCase{"LargeFrames", {{1, 40}, {2, 40}, {3, 200}}, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

// A block cut short anywhere, or with a count that promises more frames, is
// refused by its reader; nothing past its end is read.
TEST(FrameBlocks, BlocksCutShortOrAlteredAreRefused)
{
    FrameRun run;
    ASSERT_TRUE(run.load(0, {}, std::nullopt));
    const std::vector<HeldFrame> frames = BlockFramesOf({{100, 3}, {101, 2}}, 30);
    for (const HeldFrame& frame : frames)
        for (const Reception& reception : frame.receptions)
            run.add(frame.time, frame.bytes, reception);
    std::vector<KeptBlock> blocks;
    run.settle([&](KeptBlock&& block) { blocks.push_back(std::move(block)); });
    ASSERT_EQ(blocks.size(), 1u);
    const KeptBlock& block = blocks.front();
    for (std::size_t size = 0; size < block.data.size(); ++size) {
        const std::vector<std::uint8_t> cut(block.data.begin(), block.data.begin() + static_cast<long>(size));
        BlockReader reader(block.key, cut);
        int frames = 0;
        while (reader.next())
            ++frames;
        EXPECT_TRUE(reader.corrupt()) << "cut to " << size << " bytes";
        EXPECT_LT(frames, 5);
    }
    std::vector<std::uint8_t> more = block.data;
    ++more.front(); // six frames promised, five there
    BlockReader reader(block.key, more);
    while (reader.next()) {
    }
    EXPECT_TRUE(reader.corrupt());
    // A frame whose time passes the last time kept.
    std::vector<std::uint8_t> far;
    archive::PackedWriter writer(far);
    writer.varint(1);
    writer.varint(std::uint64_t{1} << 62);
    writer.varint(1);
    writer.byte(0xC0);
    writer.varint(1);
    writer.varint(1);
    writer.varint(1);
    writer.signedVarint(std::numeric_limits<std::int64_t>::min());
    BlockReader beyond(block.key, far);
    EXPECT_FALSE(beyond.next());
    EXPECT_TRUE(beyond.corrupt());
    std::vector<std::uint8_t> trailing = block.data;
    trailing.push_back(0);
    BlockReader after(block.key, trailing);
    while (after.next()) {
    }
    EXPECT_TRUE(after.corrupt());
}

struct OrderCase {
    const char* name;
    bool postgres;
    std::size_t batch; // frames a batch
    int order;         // 0 in time, 1 reversed, 2 shuffled
};

class ArchiveBlocks : public ::testing::TestWithParam<OrderCase> {};

// Frames added in any order and any batches come back once each, ordered by
// on-board time and, of one time, as first archived, with every reception:
// a second of 2 600 frames among sparse ones, then a second station's
// receptions of every third frame.
TEST_P(ArchiveBlocks, KeepArchiveOrderWhateverTheOrderFramesComeIn)
{
    const OrderCase& c = GetParam();
    ScratchDir dir;
    std::optional<PgDatabase> database;
    if (c.postgres)
        database.emplace("blocks");
    const std::string location = c.postgres ? database->uri() : dir.path("a.sqlite");
    const MissionTime start = *MissionTimeFromDate({2026, 12, 31, 23, 59, 0});
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 400; ++i)
        frames.push_back(
            MadeFrame(i % 2 ? kEpsPduType : kAdcsPduType, static_cast<int>(i % 8), start + 5 * (i / 3), i));
    for (std::uint32_t i = 0; i < 2600; ++i)
        frames.push_back(MadeFrame(kEpsPduType, static_cast<int>(i % 8), start + 61, 1000 + i));
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (c.order == 1)
        std::reverse(order.begin(), order.end());
    if (c.order == 2)
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
    // The order a frame was first archived in: the position of its first
    // reception.
    const auto archive = archive::OpenArchive(location);
    const auto add = [&](const std::vector<std::size_t>& which, const std::string& station) {
        for (std::size_t from = 0; from < which.size(); from += c.batch) {
            std::vector<archive::IncomingFrame> batch;
            for (std::size_t i = from; i < std::min(which.size(), from + c.batch); ++i)
                batch.push_back({frames[which[i]], 1'800'000'000'000 + which[i]});
            archive->addFrames(batch, {station, station + ".kss"});
        }
    };
    add(order, "S1");
    std::vector<std::size_t> third;
    for (std::size_t i = 0; i < order.size(); i += 3)
        third.push_back(order[i]);
    add(third, "S2");
    add(order, "S1"); // again: nothing new

    std::vector<std::size_t> expected = order;
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return archive::FrameKeyOf(frames[a]).time < archive::FrameKeyOf(frames[b]).time;
    });
    std::vector<Bytes> kept;
    archive->forEachFrame(
        {}, [&](const archive::StoredFrame& f) { kept.emplace_back(f.bytes.begin(), f.bytes.end()); });
    ASSERT_EQ(kept.size(), frames.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], frames[expected[i]]) << "frame " << i;
    archive::FrameQuery ofS2;
    ofS2.station = "S2";
    ofS2.withReceived = true;
    std::size_t s2 = 0;
    archive->forEachFrame(ofS2, [&](const archive::StoredFrame&) { ++s2; });
    EXPECT_EQ(s2, third.size());
    const archive::ArchiveInfo info = archive->info();
    ASSERT_EQ(info.stations.size(), 2u);
    EXPECT_EQ(info.stations[0].receptions, static_cast<std::int64_t>(frames.size()));
    EXPECT_EQ(info.stations[1].receptions, static_cast<std::int64_t>(third.size()));
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveBlocks,
                         ::testing::Values(OrderCase{"InTimeOneBatchSqlite", false, 10000, 0},
                                           OrderCase{"ReversedSmallBatchesSqlite", false, 97, 1},
                                           OrderCase{"ShuffledSmallBatchesSqlite", false, 97, 2},
                                           OrderCase{"ShuffledSmallBatchesPostgres", true, 97, 2},
                                           OrderCase{"ReversedOneBatchPostgres", true, 10000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class TwoWriters : public ::testing::TestWithParam<bool> {};

// Two writers of one archive taking turns, batch by batch, with the same
// frames: the blocks one kept from its batch before are read again once the
// other wrote, so each frame is kept once with the receptions of both.
TEST_P(TwoWriters, TakingTurnsKeepEachFrameOnceWithBothReceptions)
{
    ScratchDir dir;
    std::optional<PgDatabase> database;
    if (GetParam())
        database.emplace("turns");
    const std::string location = GetParam() ? database->uri() : dir.path("a.sqlite");
    const MissionTime start = *MissionTimeFromDate({2026, 12, 14, 8, 0, 0});
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 3000; ++i)
        frames.push_back(
            MadeFrame(i % 2 ? kEpsPduType : kAdcsPduType, static_cast<int>(i % 8), start + i / 16, i));
    const auto first = archive::OpenArchive(location);
    const auto second = archive::OpenArchive(location);
    std::size_t added = 0;
    for (std::size_t from = 0; from < frames.size(); from += 250) {
        std::vector<archive::IncomingFrame> batch;
        for (std::size_t i = from; i < std::min(frames.size(), from + 250); ++i)
            batch.push_back({frames[i], 1'800'000'000'000 + i});
        added += first->addFrames(batch, {"S1", "one.kss"}).added;
        added += second->addFrames(batch, {"S2", "two.kss"}).added;
    }
    EXPECT_EQ(added, frames.size());
    std::size_t kept = 0;
    first->forEachFrame({}, [&](const archive::StoredFrame& f) {
        EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), frames[kept].begin(), frames[kept].end()))
            << kept;
        ++kept;
    });
    EXPECT_EQ(kept, frames.size());
    const archive::ArchiveInfo info = second->info();
    ASSERT_EQ(info.stations.size(), 2u);
    EXPECT_EQ(info.stations[0].receptions, static_cast<std::int64_t>(frames.size()));
    EXPECT_EQ(info.stations[1].receptions, static_cast<std::int64_t>(frames.size()));
}

INSTANTIATE_TEST_SUITE_P(Archive, TwoWriters, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

} // namespace
} // namespace orvex::archivetest
