// The frame archive: bytes and header fields read back as added, across the
// chunks the bytes are kept in, after truncation and without bytes.
#include <gtest/gtest.h>

#include <vector>

#include "FrameArchive.h"

using namespace orvex;

namespace {

std::vector<std::uint8_t> FrameBytes(std::size_t n, int seed)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return bytes;
}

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
    archive.truncate(3100);
    for (int k = 3100; k < 4000; ++k)
        archive.add(FrameBytes(lengthOf(k), k), HeaderOf(k));
    check(4000);
    EXPECT_EQ(archive.hexDump(0), "");
    EXPECT_EQ(archive.hexDump(1), HexDumpText(FrameBytes(97, 1)));
    archive.clear();
    EXPECT_EQ(archive.size(), 0u);
    archive.add(FrameBytes(3, 9), HeaderOf(9));
    EXPECT_EQ(archive.hexDump(0), HexDumpText(FrameBytes(3, 9)));
}

TEST(FrameArchive, WithoutBytesKeepsTheHeaderFields)
{
    FrameArchive archive;
    archive.setKeepBytes(false);
    archive.add(FrameBytes(84, 1), {571000000, 9, 201, 7});
    EXPECT_TRUE(archive.bytes(0).empty());
    EXPECT_EQ(archive.logLine(0), "03.02.2018 19:06:40 | 9 | 201 | 7 | ");
}

} // namespace
