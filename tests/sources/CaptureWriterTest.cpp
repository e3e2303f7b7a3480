// SPDX-License-Identifier: GPL-3.0-or-later
// The live capture: file names, the reception-time frame before each data
// frame, no overwriting, the reason when nothing can be written, and which
// PDU pieces reach the capture (once, complete).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "CaptureWriter.h"
#include "DecodeBytes.h"
#include "FrameBuilder.h"
#include "KissReader.h"
#include "PduLiveReceiver.h"
#include "SameRecords.h"
#include "SeparatorPdu.h"
#include "SourcesTestSupport.h"

namespace orvex::test {
namespace {

struct NameCase {
    std::int64_t ms;
    int suffix;
    const char* name;
};

class CaptureNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaptureNameTest, IsUtcTimeWithSuffix)
{
    EXPECT_EQ(CaptureFileName(GetParam().ms, GetParam().suffix), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Times, CaptureNameTest,
                         ::testing::Values(NameCase{0, 1, "orvex-19700101-000000.kss"},
                                           NameCase{1683099536077, 1, "orvex-20230503-073856.kss"},
                                           NameCase{1683099536077, 2, "orvex-20230503-073856-2.kss"},
                                           NameCase{951868799999, 12, "orvex-20000229-235959-12.kss"},
                                           NameCase{4102444800000, 1, "orvex-21000101-000000.kss"}));

TEST(CaptureRecord, TimeFrameThenDataFrameBothEscaped)
{
    // A time whose bytes hold C0 and DB, a frame that holds both too.
    const std::int64_t ms = 0x0000'01C0'DB00'0102;
    const Bytes frame{0x00, 0x11, 0xC0, 0xDB, 0x22};
    EXPECT_EQ(CaptureRecord(frame, ms),
              (Bytes{0xC0, 0x09, 0x00, 0x00, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x00, 0x01, 0x02, 0xC0, //
                     0xC0, 0x00, 0x11, 0xDB, 0xDC, 0xDB, 0xDD, 0x22, 0xC0}));
    const auto frames = KissFramesOf(CaptureRecord(frame, ms));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frame);
}

TEST(KissFrameOfPiece, DropsTheFirstByteAndNeverStartsWithNine)
{
    EXPECT_EQ(KissFrameOfPiece(Bytes{0xAA, 0x00, 0x05, 0x06}), (Bytes{0x00, 0x05, 0x06}));
    EXPECT_EQ(KissFrameOfPiece(Bytes{0xAA, 0x09, 0x05}), (Bytes{0x00, 0x05}));
    EXPECT_EQ(KissFrameOfPiece(Bytes{0xAA}), Bytes{});
}

TEST(CaptureWriter, NeverOverwritesAndAppendsFlushedRecords)
{
    ScratchDir dir;
    const std::int64_t ms = 1683099536077;
    const std::string folder = dir.path("captures/pass");
    std::filesystem::create_directories(folder);
    const std::string taken = folder + "/" + CaptureFileName(ms);
    {
        std::ofstream(taken) << "earlier capture";
    }

    CaptureWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(folder, ms, error)) << error;
    EXPECT_EQ(writer.path(), folder + "/" + CaptureFileName(ms, 2));
    ASSERT_EQ(writer.append(Bytes{0x00, 0x01}, ms, error), CaptureOutcome::Written) << error;
    // Flushed at once: readable while the writer is still open.
    EXPECT_EQ(scratch::ReadBytes(writer.path()), CaptureRecord(Bytes{0x00, 0x01}, ms));
    ASSERT_EQ(writer.append(Bytes{0x00, 0x02}, ms + 1, error), CaptureOutcome::Written);

    CaptureWriter second;
    ASSERT_TRUE(second.open(folder, ms, error));
    EXPECT_EQ(second.path(), folder + "/" + CaptureFileName(ms, 3));
    writer.close();
    second.close();
    EXPECT_EQ(scratch::ReadText(taken), "earlier capture");
    EXPECT_EQ(scratch::ReadBytes(folder + "/" + CaptureFileName(ms, 2)).size(),
              CaptureRecord(Bytes{0x00, 0x01}, ms).size() * 2);
    EXPECT_TRUE(scratch::ReadBytes(folder + "/" + CaptureFileName(ms, 3)).empty());
}

// A disk that fills during reception: the frame that does not fit is taken
// back whole, and when space comes back the capture goes on in a new file.
TEST(CaptureWriter, FullDiskEndsOnAWholeFrameAndGoesOnInANewFile)
{
    scratch::ScratchDir dir;
    const std::string folder = dir.path("captures");
    const std::int64_t ms = 1683099536077;
    const Bytes frame(40, 0x11);
    const std::size_t record = CaptureRecord(frame, ms).size();
    // The disk: room for two records and a half, until more is made.
    std::size_t room = 2 * record + record / 2;
    CaptureWriter writer;
    writer.setWriteCall([&](int fd, const std::uint8_t* data, std::size_t size) -> long {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, room);
        room -= n;
        return static_cast<long>(::write(fd, data, n));
    });
    std::string error;
    ASSERT_TRUE(writer.open(folder, ms, error)) << error;
    const std::string first = writer.path();
    EXPECT_EQ(writer.append(frame, ms, error), CaptureOutcome::Written);
    EXPECT_EQ(writer.append(frame, ms + 10, error), CaptureOutcome::Written);
    EXPECT_EQ(writer.append(frame, ms + 20, error), CaptureOutcome::NotWritten);
    EXPECT_EQ(error, first + ": No space left on device");
    // Two whole records, nothing of the third.
    EXPECT_EQ(scratch::ReadBytes(first).size(), 2 * record);
    // Still full when a new file is tried: no empty file stays behind.
    EXPECT_EQ(writer.append(frame, ms + 500, error), CaptureOutcome::NotWritten);
    EXPECT_EQ(writer.append(frame, ms + 1500, error), CaptureOutcome::NotWritten);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    room = 10 * record;
    EXPECT_EQ(writer.append(frame, ms + 2000, error), CaptureOutcome::NotWritten); // not due yet
    EXPECT_EQ(writer.append(frame, ms + 2600, error), CaptureOutcome::WrittenAfresh);
    EXPECT_EQ(writer.append(frame, ms + 2700, error), CaptureOutcome::Written);
    EXPECT_NE(writer.path(), first);
    EXPECT_EQ(scratch::ReadBytes(writer.path()).size(), 2 * record);
    EXPECT_EQ(scratch::ReadBytes(first).size(), 2 * record);
    writer.close();
    EXPECT_EQ(writer.append(frame, ms + 9000, error), CaptureOutcome::NotWritten);
}

TEST(CaptureWriter, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    ScratchDir dir;
    const std::string file = dir.file("plain-file", std::string("x"));
    CaptureWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open(file + "/captures", 0, error));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

class QuietHost : public LiveHost {};

Bytes Piece(int pduType, int length, std::uint32_t rawTime)
{
    FrameContents desc;
    desc.pduType = pduType;
    desc.length = length;
    desc.rawTime = rawTime;
    desc.values = {{17, 12.5}};
    return BuildFrameImage(desc);
}

// Pieces reach the capture once, complete, when their separator arrives or
// when reception ends; pieces too short to decode never do.
TEST(PduCapture, EveryDecodedPieceOnceWhenComplete)
{
    DecoderState state;
    InitialiseDecoder(state);
    QuietHost host;
    PduLiveReceiver receiver(state, host);
    std::vector<Bytes> captured;
    receiver.setFrameSink(
        [&](std::span<const std::uint8_t> f) { captured.emplace_back(f.begin(), f.end()); });
    receiver.startReceiving();

    const Bytes first = Piece(kEpsPduType, 600, 2000);
    const Bytes second = Piece(kAdcsPduType, 520, 2002);
    const Bytes last = Piece(kEpsPduType, 560, 2004);
    const Bytes sep(kSeparatorPdu.begin(), kSeparatorPdu.end());
    const Bytes stream = Concat({first, sep, Bytes(40, 0x55), sep, second, sep, last});

    // In events of 97 bytes: the first piece is decoded (and listed) while
    // still arriving, but captured only once its separator came.
    for (std::size_t at = 0; at < stream.size(); at += 97) {
        receiver.receive(std::span(stream).subspan(at, std::min<std::size_t>(97, stream.size() - at)));
        if (at + 97 < 600) {
            EXPECT_TRUE(captured.empty());
        }
    }
    // A file read in between makes the next re-parse start over: nothing is
    // captured twice.
    ++state.revision;
    receiver.receive(Bytes{});
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0], KissFrameOfPiece(first));
    EXPECT_EQ(captured[1], KissFrameOfPiece(second));

    receiver.finishReceiving();
    receiver.finishReceiving();
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[2], KissFrameOfPiece(last));

    // Read back as a KISS log, the pieces give the same records.
    Bytes log;
    for (const Bytes& f : captured) {
        const Bytes record = CaptureRecord(f, 1683099536077);
        log.insert(log.end(), record.begin(), record.end());
    }
    DecoderState again;
    InitialiseDecoder(again);
    EXPECT_EQ(DecodeKissStream(again, log), 3);
    ExpectSameRecords(again, state);
}

} // namespace
} // namespace orvex::test
