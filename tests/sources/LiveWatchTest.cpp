// SPDX-License-Identifier: GPL-3.0-or-later
// Long live reception: the stores roll past their 1000th record exactly as a
// full re-parse of the stream gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "SourcesTestSupport.h"
#include "TncStreams.h"

using namespace orvex;
using namespace orvex::test;

namespace {

// Bat0 Temp: a warning above 40, critical above 60.
constexpr int kBat0Temp = 17;

struct PassFrame {
    FrameContents contents;
    Bytes image;
};

// A raw PDU stream of `frames` frames, each 600 bytes and followed by the
// separator (the last one too when `closed`): EPS from the eight
// transceivers in turn, every `adcsEvery`-th frame ADCS. Bat0 Temp is 20 to
// 25, 90 in the EPS frames of satellite B (sources 2 and 3) from frame
// `hotFrom` for `hot` frames.
struct Pass {
    std::vector<PassFrame> frames;
    Bytes stream;

    Pass(int count, int adcsEvery, int hotFrom, int hot, bool closed = true)
    {
        for (int k = 0; k < count; ++k) {
            const int source = k % kSourceCount;
            const bool adcs = k % adcsEvery == adcsEvery - 1;
            const bool hotFrame = !adcs && k >= hotFrom && k < hotFrom + hot && source / 2 == 1;
            FrameContents c;
            c.source = source;
            c.pduType = adcs ? kAdcsPduType : kEpsPduType;
            c.length = 600;
            c.values = {{kBat0Temp, hotFrame ? 90.0 : 20.0 + (k % 11) / 2.0}};
            // A time whose bytes make no separator within the frame.
            for (MissionTime t = 700000000 + 4 * k;; ++t) {
                c.rawTime = RawTimeOf(t);
                const auto image = BuildFrameImage(c);
                if (std::search(image.begin(), image.end(), kSep.begin(), kSep.end()) == image.end())
                    break;
            }
            PassFrame frame{c, BuildFrameImage(c)};
            stream.insert(stream.end(), frame.image.begin(), frame.image.end());
            if (closed || k + 1 < count)
                stream.insert(stream.end(), kSep.begin(), kSep.end());
            frames.push_back(std::move(frame));
        }
    }
};

// A raw PDU reception.
struct WatchedReception {
    DecoderState state;
    RecordingTncHost host;
    PduLiveReceiver receiver{state, host};

    explicit WatchedReception(bool drop)
    {
        InitialiseDecoder(state);
        receiver.setDropDecodedPieces(drop);
        receiver.startReceiving();
    }
};

// Events of 1 to 3000 bytes, many of them small, so that frames arrive in
// pieces and separators split across events.
std::size_t EventSize(std::mt19937& rng)
{
    const int r = std::uniform_int_distribution<int>(0, 9)(rng);
    return static_cast<std::size_t>(std::uniform_int_distribution<int>(1, r < 5   ? 64
                                                                          : r < 9 ? 700
                                                                                  : 3000)(rng));
}

class RollingStores : public ::testing::TestWithParam<bool> {};

// Across the 1000th record of each kind, after every small event: the
// incremental re-parse (decoded pieces dropped or kept) gives what a full
// re-parse of the stream gives, the counts stay at 1000 and the newest
// record is the newest frame's; source changes re-parse from the start.
TEST_P(RollingStores, EqualAFullReparseAcrossThe1000thRecord)
{
    const Pass pass(2100, 2, 0, 0, false);
    const std::size_t frameBytes = 600 + kSep.size();
    // Small events, each compared, around the 1000th record of each kind
    // (frames 1998 and 1999); one event up to there.
    const std::vector<std::pair<std::size_t, std::size_t>> closeUp{{1985 * frameBytes, 2015 * frameBytes}};
    std::mt19937 rng(7);
    WatchedReception a(GetParam());
    DecoderState b;
    InitialiseDecoder(b);
    int sourceChanges = 0;
    for (std::size_t at = 0; at < pass.stream.size();) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::size_t end = pass.stream.size();
        for (const auto& [from, to] : closeUp)
            if (at < from) {
                end = from;
                break;
            } else if (at < to) {
                end = at + EventSize(rng);
                break;
            }
        if (std::uniform_int_distribution<int>(0, 14)(rng) == 0) {
            const auto filter = static_cast<std::int16_t>(sourceChanges++ % 2 == 0 ? 3 : kFilterAllSats);
            a.state.SourceFilter = b.SourceFilter = filter;
            InitialiseDecoder(a.state);
        }
        const auto bytes = std::span(pass.stream).subspan(at, std::min(end, pass.stream.size()) - at);
        at += bytes.size();
        a.receiver.OnComm(kCommEventReceive, bytes);
        b.ReceiveBuffer.insert(b.ReceiveBuffer.end(), bytes.begin(), bytes.end());
        FullReparseReceiveBuffer(b);
        ExpectSameCountsLogAndRecords(a.state, b);
        ASSERT_EQ(a.state.frameSource, b.frameSource);
        ASSERT_EQ(a.state.frameTime, b.frameTime);
    }
    EXPECT_GT(sourceChanges, 1);
    // All sources again: each kind past its capacity, the newest record the
    // last frame's, the oldest kept the 1000th before it.
    a.state.SourceFilter = kFilterAllSats;
    InitialiseDecoder(a.state);
    a.receiver.OnComm(kCommEventReceive, {});
    const auto timeOf = [&](int frame) {
        return MissionTimeFromRaw(pass.frames[std::size_t(frame)].contents.rawTime);
    };
    EXPECT_EQ(a.state.epsCount, kStoreCapacity);
    EXPECT_EQ(a.state.adcsCount, kStoreCapacity);
    EXPECT_EQ(a.state.epsLeft, 1050u - kStoreCapacity);
    EXPECT_EQ(a.state.adcsLeft, 1050u - kStoreCapacity);
    EXPECT_EQ(NewestRecord(a.state, TelemetryKind::Eps)->time, timeOf(2098));
    EXPECT_EQ(NewestRecord(a.state, TelemetryKind::Adcs)->time, timeOf(2099));
    EXPECT_EQ(RecordAt(a.state, TelemetryKind::Eps, 1).time, timeOf(100));
    EXPECT_EQ(RecordAt(a.state, TelemetryKind::Adcs, 1).time, timeOf(101));
}

INSTANTIATE_TEST_SUITE_P(DroppedOrKept, RollingStores, ::testing::Bool());

} // namespace
