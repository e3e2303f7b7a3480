// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's pace: frames appended one by one make the writers'
// streams; due times at the line rate or at the frames' on-board times; and a
// run of orvex-sim --pace real that takes its simulated span.
#include <gtest/gtest.h>

#include <chrono>

#include "Pacing.h"
#include "SimTestSupport.h"

namespace orvex::sim {
namespace {

using namespace std::chrono;

std::vector<std::vector<std::uint8_t>> Images()
{
    // Lengths that need no padding trouble; 0xC0 and 0xDB bytes to escape.
    return {std::vector<std::uint8_t>(40, 0xC0), std::vector<std::uint8_t>(100, 0x11),
            std::vector<std::uint8_t>(60, 0xDB)};
}

TEST(Pacing, FramesAppendedOneByOneMakeTheWrittenStreamInEveryFormat)
{
    for (const TelemetryFormat format :
         {TelemetryFormat::Kiss, TelemetryFormat::TextDump, TelemetryFormat::Tnc}) {
        const auto images = Images();
        std::vector<std::uint8_t> stream;
        for (std::size_t k = 0; k < images.size(); ++k)
            AppendStreamFrame(stream, format, images[k], k == 0);
        EXPECT_EQ(stream, WriteTelemetry(format, images)) << int(format);
    }
}

TEST(Pacing, LineRateOrOnBoardTime)
{
    // Frames of 100 bytes, on board 0 s, 10 s and 10.5 s after the first,
    // told to both pacers as they come.
    Pacer line(Pace::Line);
    Pacer real(Pace::Real);
    const auto frame = [&](std::size_t end, std::uint32_t rawTime) {
        line.frameStarts(end, rawTime);
        real.frameStarts(end, rawTime);
    };
    frame(100, 1000);
    EXPECT_EQ(line.dueOf(0), microseconds(0));
    EXPECT_EQ(line.dueOf(3840), seconds(1));
    EXPECT_EQ(real.dueOf(0), microseconds(0));
    EXPECT_EQ(real.dueOf(99), line.dueOf(99)); // within the first frame: the line rate
    // A slice never runs into the next frame.
    EXPECT_EQ(real.sliceEnd(50, 384), 100u);
    EXPECT_EQ(line.sliceEnd(50, 20), 70u);
    frame(200, 1020);
    EXPECT_EQ(real.dueOf(100), seconds(10));
    EXPECT_EQ(real.sliceEnd(100, 384), 200u);
    frame(300, 1021);
    EXPECT_EQ(real.dueOf(250), milliseconds(10500));
    // A repeat starts one average step after the last frame.
    EXPECT_EQ(line.period(3840), seconds(1));
    EXPECT_EQ(real.period(300), milliseconds(10500 + 5250));
    EXPECT_EQ(PaceOfName("real"), Pace::Real);
    EXPECT_EQ(PaceOfName("line"), Pace::Line);
    EXPECT_EQ(PaceOfName("fast"), std::nullopt);
}

// Four seconds of one transceiver's EPS frames, about one a second: in real
// time the last one goes out its on-board time after the first, at the line
// rate all at once; the bytes are the same.
TEST(Pacing, RealPaceTakesTheSimulatedSpan)
{
    scratch::ScratchDir dir;
    auto run = [&](const char* pace) {
        const std::string out = dir.path(std::string(pace) + ".kss");
        const std::string truth = dir.path(std::string(pace) + ".csv");
        const auto start = steady_clock::now();
        const simtest::RunResult result = simtest::RunProgram(
            simtest::kSimulator, {"--sources", "A0", "--types", "eps", "--cadence", "1", "--duration", "4s",
                                  "--pace", pace, "-o", out, "--truth", truth});
        const auto took = steady_clock::now() - start;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto rows = simtest::ReadTruth(truth);
        EXPECT_GE(rows.size(), 3u);
        const milliseconds span(rows.empty() ? 0 : (rows.back().rawTime - rows.front().rawTime) * 500);
        return std::tuple(took, span, scratch::ReadBytes(out));
    };
    const auto [realTook, span, realBytes] = run("real");
    const auto [lineTook, lineSpan, lineBytes] = run("line");
    EXPECT_EQ(realBytes, lineBytes);
    EXPECT_GE(span, milliseconds(2000));
    EXPECT_GE(realTook, span - milliseconds(50));
    EXPECT_LT(realTook, span + seconds(3));
    EXPECT_LT(lineTook, milliseconds(1500));
}

TEST(Pacing, LoopAndPaceAreChecked)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--pace", "fast", "-o", "-"}, {"--loop", "-o", "-"}}) {
        const simtest::RunResult result = simtest::RunProgram(simtest::kSimulator, args);
        EXPECT_EQ(result.exitCode, 2) << args[0];
    }
}

} // namespace
} // namespace orvex::sim
