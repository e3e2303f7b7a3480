// SPDX-License-Identifier: GPL-3.0-or-later
// Long live reception: the stores roll past their 1000th record exactly as a
// full re-parse of the stream gives them, and the alarm watch judges every
// record once, whether or not the store still keeps it, through re-parses
// from the start, file reads and source changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "AlarmEpisodes.h"
#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "KissDeframer.h"
#include "KissLiveReceiver.h"
#include "KissReader.h"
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

LimitsTable TemperatureLimits()
{
    LimitsTable limits;
    limits.set(kBat0Temp, {-10, 0, 40, 60});
    return limits;
}

// What an episode shows, for comparing two watches.
std::vector<std::string> Texts(const AlarmWatch& watch)
{
    std::vector<std::string> texts;
    for (const AlarmEpisode& e : watch.opened())
        texts.push_back(std::to_string(e.parameter) + " s" + std::to_string(e.source) + " " +
                        std::string(LevelName(e.level)) + " t" + std::to_string(e.first) + "-" +
                        std::to_string(e.last) + " #" + std::to_string(e.firstRecord) + "-" +
                        std::to_string(e.lastRecord) + " n" + std::to_string(e.records) +
                        (e.open ? " open" : ""));
    return texts;
}

// Every frame of the pass judged once, in stream order.
void JudgeEveryFrame(const Pass& pass, AlarmWatch& watch)
{
    for (const PassFrame& frame : pass.frames) {
        TelemetryRecord record;
        record.source = static_cast<std::int16_t>(frame.contents.source);
        record.time = MissionTimeFromRaw(frame.contents.rawTime);
        record.values[kBat0Temp] = frame.contents.values.at(kBat0Temp);
        watch.add(frame.contents.pduType == kEpsPduType ? TelemetryKind::Eps : TelemetryKind::Adcs, record);
    }
}

// A raw PDU reception whose records go to an alarm watch.
struct WatchedReception {
    DecoderState state;
    RecordingTncHost host;
    PduLiveReceiver receiver{state, host};
    LimitsTable limits = TemperatureLimits();
    AlarmWatch watch{limits, kAlarmWatchEpisodes};

    explicit WatchedReception(bool drop)
    {
        InitialiseDecoder(state);
        receiver.setDropDecodedPieces(drop);
        receiver.setRecordSink([this](TelemetryKind kind, const TelemetryRecord* record, bool complete) {
            watch.receive(kind, record, complete);
        });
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

// The watch of a reception with file reads and source changes between its
// events (each makes the receiver decode its pieces again from the start)
// holds, after every event, what the watch of an undisturbed reception
// holds; at the end both hold what judging every frame once in stream order
// gives: the episode of satellite B after the 1000th record, whose records
// the stores no longer keep, included.
TEST(LiveWatch, EveryRecordIsJudgedOnceWhateverTheStoreKeeps)
{
    const Pass pass(3000, 5, 1300, 160);
    std::mt19937 rng(11);
    // Disturbed with decoded pieces dropped (the window's way) and kept.
    WatchedReception dropping(true), keeping(false);
    const std::array<WatchedReception*, 2> disturbed{&dropping, &keeping};
    WatchedReception calm(false);
    int disturbances = 0;
    for (std::size_t at = 0; at < pass.stream.size();) {
        if (std::uniform_int_distribution<int>(0, 29)(rng) == 0) {
            ++disturbances;
            for (WatchedReception* r : disturbed) {
                if (disturbances % 2 == 0) {
                    // A KISS file's frame, read between two events.
                    KissDeframer deframer;
                    deframer.feed(KissFrame(Bytes(40, 0x11)),
                                  [&](const KissFrameView& frame) { DecodeKissFrame(r->state, frame); });
                } else {
                    r->state.SourceFilter =
                        static_cast<std::int16_t>(disturbances % 3 == 0 ? 2 : kFilterAllSats);
                    InitialiseDecoder(r->state);
                }
            }
        }
        const std::size_t n = std::min(EventSize(rng), pass.stream.size() - at);
        const auto bytes = std::span(pass.stream).subspan(at, n);
        at += n;
        calm.receiver.OnComm(kCommEventReceive, bytes);
        for (WatchedReception* r : disturbed) {
            r->receiver.OnComm(kCommEventReceive, bytes);
            ASSERT_EQ(Texts(r->watch), Texts(calm.watch)) << "byte " << at;
        }
    }
    EXPECT_GT(disturbances, 10);

    LimitsTable limits = TemperatureLimits();
    AlarmWatch reference(limits);
    JudgeEveryFrame(pass, reference);
    EXPECT_EQ(Texts(calm.watch), Texts(reference));
    // Satellite B's two transceivers, each one critical episode that ended,
    // while 1000 more EPS records came: none of its records is kept.
    const auto texts = Texts(reference);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("17 s2 critical", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind("17 s3 critical", 0), 0u) << texts[1];
    EXPECT_EQ(texts[0].find("open"), std::string::npos) << texts[0];
    const MissionTime hotEnd = MissionTimeFromRaw(pass.frames[1459].contents.rawTime);
    EXPECT_GT(RecordAt(calm.state, TelemetryKind::Eps, 1).time, hotEnd);
    EXPECT_EQ(calm.watch.satelliteLevels(), (std::array<LimitLevel, kSatelliteCount>{}));
}

// The frame still arriving is judged as it stands, in place of what it was
// judged as before: a hot frame that is the last one received shows
// satellite B critical at once, and counts once when its separator comes;
// ending the reception makes the open frame's record complete.
TEST(LiveWatch, TheFrameStillArrivingIsJudgedOnceItIsComplete)
{
    const Pass pass(11, 5, 10, 1, false); // frame 10 (source 2) hot, no separator after it
    WatchedReception r(true);
    const std::size_t frameBytes = 600 + kSep.size();
    // Frame 10 arrives in three events, the first too short to decode.
    r.receiver.OnComm(kCommEventReceive, std::span(pass.stream).first(10 * frameBytes + 200));
    EXPECT_EQ(r.watch.satelliteLevels()[1], LimitLevel::Nominal);
    r.receiver.OnComm(kCommEventReceive, std::span(pass.stream).subspan(10 * frameBytes + 200, 350));
    r.receiver.OnComm(kCommEventReceive, std::span(pass.stream).subspan(10 * frameBytes + 550));
    EXPECT_EQ(r.watch.satelliteLevels()[1], LimitLevel::Critical);
    ASSERT_EQ(Texts(r.watch).size(), 1u);
    EXPECT_NE(Texts(r.watch)[0].find(" n1 open"), std::string::npos) << Texts(r.watch)[0];
    // The separator comes: the same one record, for good.
    r.receiver.OnComm(kCommEventReceive, kSep);
    ASSERT_EQ(Texts(r.watch).size(), 1u);
    EXPECT_NE(Texts(r.watch)[0].find(" n1 open"), std::string::npos);

    // Another reception: the hot frame is still arriving when it ends.
    WatchedReception ended(true);
    ended.receiver.OnComm(kCommEventReceive, pass.stream);
    ended.receiver.finishReceiving();
    EXPECT_EQ(Texts(ended.watch), Texts(r.watch));
}

// KISS: every frame is judged once, when its closing FEND arrives, whatever
// the source filter lets into the stores.
TEST(LiveWatch, KissFramesAreJudgedOnceWhenComplete)
{
    const Pass pass(1200, 5, 600, 100);
    Bytes stream;
    for (const PassFrame& frame : pass.frames) {
        const Bytes kiss = KissFrame(Bytes(frame.image.begin() + 1, frame.image.end()));
        stream.insert(stream.end(), kiss.begin(), kiss.end());
    }
    DecoderState state;
    InitialiseDecoder(state);
    state.SourceFilter = 0; // the stores take satellite A's first transceiver only
    RecordingTncHost host;
    KissLiveReceiver receiver(state, host);
    LimitsTable limits = TemperatureLimits();
    AlarmWatch watch(limits, kAlarmWatchEpisodes);
    receiver.setRecordSink([&](TelemetryKind kind, const TelemetryRecord* record, bool complete) {
        ASSERT_TRUE(complete);
        watch.receive(kind, record, complete);
    });
    receiver.startReceiving();
    std::mt19937 rng(3);
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(EventSize(rng), stream.size() - at);
        receiver.receive(std::span(stream).subspan(at, n));
        at += n;
    }
    AlarmWatch reference(limits);
    JudgeEveryFrame(pass, reference);
    EXPECT_EQ(Texts(watch), Texts(reference));
    EXPECT_EQ(Texts(watch).size(), 2u);
}

} // namespace
