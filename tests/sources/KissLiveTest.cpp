// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS live path: the status line and lists of each receive event, a
// frame split over many events decoded once, bounded memory for an endless
// frame, and the differential test: random KISS streams cut at random event
// boundaries decode to exactly the state that reading the same bytes as a
// KISS log file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "DecodeBytes.h"
#include "FrameBuilder.h"
#include "KissLiveReceiver.h"
#include "KissReader.h"
#include "SourcesTestSupport.h"

namespace orvex::test {
namespace {

class LiveRecordingHost : public LiveHost {
public:
    std::string lastCount() const override { return count; }
    void setLastCount(const std::string& c) override { count = c; }
    void setStatusText(const std::string& text) override { status = text; }
    void setTypeStatsList(const std::vector<std::string>& rows) override { types = rows; }
    void showTimeSpan() override { ++timeSpans; }

    std::string count = "Text6";
    std::string status;
    std::vector<std::string> types;
    int timeSpans = 0;
};

Bytes Image(int pduType, std::uint32_t rawTime, int source = 0, int length = 84)
{
    FrameContents desc;
    desc.pduType = pduType;
    desc.rawTime = rawTime;
    desc.source = source;
    desc.length = length;
    desc.values = {{17, 23.5}, {47, -1.25}};
    Bytes image = BuildFrameImage(desc);
    image.erase(image.begin()); // a KISS frame is the image from index 1
    return image;
}

class KissLiveTest : public ::testing::Test {
protected:
    KissLiveTest() : receiver(state, host)
    {
        InitialiseDecoder(state);
        receiver.startReceiving();
    }
    void receive(const Bytes& bytes) { receiver.receive(bytes); }

    DecoderState state;
    LiveRecordingHost host;
    KissLiveReceiver receiver;
};

TEST_F(KissLiveTest, EachEventShowsBytesFramesTypesAndTimeSpan)
{
    const Bytes stream =
        Concat({KissFrame(Image(kEpsPduType, 2000)), KissFrame(Bytes{9, 1, 2, 3, 4, 5, 6, 7, 8}),
                KissFrame(Image(kAdcsPduType, 2002))});
    receive(Bytes(stream.begin(), stream.begin() + 50));
    EXPECT_EQ(host.status, "50 Bytes received  Readbuffer: 50  (Text6)");
    EXPECT_EQ(host.count, "0");
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_EQ(host.timeSpans, 1);

    receive(Bytes(stream.begin() + 50, stream.end()));
    const std::string total = std::to_string(stream.size());
    EXPECT_EQ(host.status, total + " Bytes received  Readbuffer: " + total + "  (0)");
    // The reception-time frame counts as received, not as decoded.
    EXPECT_EQ(host.count, "3");
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.epsCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(host.types, TypeStatsList(state));
    EXPECT_EQ(host.timeSpans, 2);

    // Ticking again: Readbuffer counts from 0, the total goes on.
    receiver.startReceiving();
    EXPECT_EQ(state.frameCount, 0);
    receive(Bytes{0xC0});
    EXPECT_EQ(host.status, std::to_string(stream.size() + 1) + " Bytes received  Readbuffer: 1  (3)");
}

TEST_F(KissLiveTest, FrameSplitOverManyEventsIsDecodedOnceWhenItsFendArrives)
{
    const Bytes frame = KissFrame(Image(kEpsPduType, 4000, 3, 300));
    std::vector<Bytes> captured;
    receiver.setFrameSink(
        [&](std::span<const std::uint8_t> f) { captured.emplace_back(f.begin(), f.end()); });
    for (std::size_t at = 0; at + 1 < frame.size(); ++at) {
        receive(Bytes{frame[at]});
        ASSERT_EQ(state.frameCount, 0) << at;
    }
    receive(Bytes{frame.back()});
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.EpsStore[1].time, 2000);
    EXPECT_EQ(state.FrameLog.size(), 1u);
    EXPECT_EQ(state.HexFrameList.size(), 1u);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], Image(kEpsPduType, 4000, 3, 300));
}

TEST_F(KissLiveTest, EndlessFrameUsesBoundedMemoryAndDecodesAsTheFileReaderDoes)
{
    Bytes image = Image(kEpsPduType, 6000, 1, 610);
    image.resize(5'000'000, 0x41);
    std::vector<Bytes> captured;
    receiver.setFrameSink(
        [&](std::span<const std::uint8_t> f) { captured.emplace_back(f.begin(), f.end()); });
    const Bytes stream = Concat({Bytes{0xC0}, image, Bytes{0xC0}});
    for (std::size_t at = 0; at < stream.size(); at += 65536)
        receive(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 65536)));
    // Nothing of the stream is kept but the frame buffer's worth.
    EXPECT_TRUE(state.ReceiveBuffer.empty());
    EXPECT_EQ(state.frameLength, 5'000'000);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], Bytes(image.begin(), image.begin() + kKissKeptBytes));

    DecoderState file;
    InitialiseDecoder(file);
    DecodeKissStream(file, stream);
    EXPECT_EQ(file.FrameBuffer, state.FrameBuffer);
    EXPECT_EQ(file.frameLength, state.frameLength);
    EXPECT_EQ(file.EpsStore[1].values, state.EpsStore[1].values);
}

TEST_F(KissLiveTest, ANewConnectionDropsTheUnfinishedFrame)
{
    const Bytes eps = Image(kEpsPduType, 2000);
    receive(Concat({Bytes{0xC0}, Bytes(eps.begin(), eps.begin() + 40)}));
    receiver.streamRestarted();
    receive(KissFrame(Image(kAdcsPduType, 2002)));
    EXPECT_EQ(state.frameCount, 1);
    EXPECT_EQ(state.adcsCount, 1);
    EXPECT_EQ(state.SourceCounts[0], 1);
}

// Random KISS streams: escapes (also cut between two events), reception-time
// frames, empty frames, frames longer than 611 bytes, bytes after the last
// FEND; cut into events of 1 byte to a few kilobytes.
class KissStreams {
public:
    explicit KissStreams(unsigned seed) : m_rng(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    Bytes stream()
    {
        Bytes s;
        if (uniform(0, 3) == 0)
            s.push_back(0x41); // bytes before the first FEND form a frame
        for (int n = uniform(0, 40); n > 0; --n) {
            const int kind = uniform(0, 9);
            Bytes f;
            if (kind == 0) {
                f = {}; // an empty frame: two FENDs in a row
            } else if (kind == 1) {
                f = {9, 0, 0, 1, 0x88, 0xC0, 0xDB, 0, 1};
            } else {
                const int length = kind < 4   ? uniform(1, 40)
                                   : kind < 8 ? uniform(41, 610)
                                              : uniform(611, 2000);
                f = Image(uniform(0, 3) == 0 ? 0 : 9, static_cast<std::uint32_t>(uniform(0, 1 << 30)),
                          uniform(0, 9), std::max(length + 1, 30));
                f.resize(static_cast<std::size_t>(length));
                for (int k = uniform(0, 6); k > 0; --k)
                    f[static_cast<std::size_t>(uniform(0, length - 1))] = uniform(0, 1) ? 0xC0 : 0xDB;
            }
            Bytes k = KissFrame(f);
            if (uniform(0, 9) == 0)
                k.insert(k.begin() + uniform(0, static_cast<int>(k.size()) - 1), 0xDB); // a stray escape
            s.insert(s.end(), k.begin(), k.end());
        }
        for (int k = uniform(0, 3); k > 0; --k)
            s.push_back(static_cast<std::uint8_t>(uniform(0, 255))); // after the last FEND
        return s;
    }

    std::size_t eventSize()
    {
        const int r = uniform(0, 9);
        return static_cast<std::size_t>(r < 4 ? uniform(1, 3) : r < 8 ? uniform(1, 200) : uniform(200, 4000));
    }

private:
    std::mt19937 m_rng;
};

void ExpectSameState(const DecoderState& a, const DecoderState& b)
{
    ExpectSameCountsLogAndRecords(a, b);
    ASSERT_EQ(HexListRows(a), HexListRows(b));
}

TEST(KissLiveDifferential, RandomStreamsInRandomEventsEqualTheFileReader)
{
    ScratchDir dir;
    int decoded = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        KissStreams g(seed);
        const Bytes stream = g.stream();

        DecoderState live;
        InitialiseDecoder(live);
        LiveRecordingHost host;
        KissLiveReceiver receiver(live, host);
        // The capture of the reception, as the window writes it.
        Bytes capture;
        receiver.setFrameSink(CaptureInto(capture));
        receiver.startReceiving();
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min(g.eventSize(), stream.size() - at);
            receiver.receive(std::span(stream).subspan(at, n));
            at += n;
        }

        DecoderState file;
        InitialiseDecoder(file);
        RecordingHost fileHost;
        const std::string path = dir.file("stream-" + std::to_string(seed) + ".kss", stream);
        ASSERT_TRUE(ReadKissFile(file, fileHost, path));
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSameState(live, file);
        EXPECT_EQ(host.types, fileHost.list4);
        decoded += live.frameCount;

        // The capture reads back to the records shown live, short and
        // malformed frames included.
        ExpectCaptureReadsBackTo(live, dir, "capture-" + std::to_string(seed) + ".kss", capture);
    }
    // The streams are not all trivial.
    EXPECT_GT(decoded, 500);
}

} // namespace
} // namespace orvex::test
