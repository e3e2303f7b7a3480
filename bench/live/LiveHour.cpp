// SPDX-License-Identifier: GPL-3.0-or-later
// bench_live_hour: one hour of a 38400-baud line (13.8 MB) arriving in
// receive events of 64 bytes, for both framings: the raw PDU stream through
// the TNC receiver, and KISS frames through the KISS live receiver. Prints, per framing, the time of the
// whole hour and the time per event in the first and in the last tenth of the stream:
//
//   pdu hour_ms first_tenth_us_per_event last_tenth_us_per_event
//   kiss ...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "KissLiveReceiver.h"
#include "KissReader.h"
#include "KissWriter.h"
#include "NetworkFrame.h"
#include "PduLiveReceiver.h"
#include "SeparatorPdu.h"
#include "Sequence.h"
#include "TelemetryWriters.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHourBytes = 3600 * static_cast<std::size_t>(kTncBytesPerSecond);
constexpr std::size_t kEventBytes = 64;

std::vector<std::uint8_t> PduHour()
{
    bench::Sequence sequence{7};
    std::vector<std::uint8_t> out;
    for (int i = 0; out.size() + kSeparatorPdu.size() + kTncDefaultPiece <= kHourBytes; ++i) {
        const auto image = bench::NetworkImage(i, sequence);
        if (!ContainsSeparatorPdu(image))
            AppendTncPiece(out, TncPiece(image));
    }
    return out;
}

std::vector<std::uint8_t> KissHour()
{
    bench::Sequence sequence{7};
    std::vector<std::uint8_t> out;
    for (int i = 0; out.size() < kHourBytes; ++i) {
        const auto image = bench::NetworkImage(i, sequence);
        AppendKissFrame(out, std::span(image).subspan(1));
    }
    return out;
}

struct Figures {
    double hourMs = 0;
    double firstTenthUs = 0;
    double lastTenthUs = 0;
};

// Feeds the stream in events; times every event of the first and the last tenth.
template <typename Receive> Figures Run(const std::vector<std::uint8_t>& stream, Receive&& receive)
{
    const std::span<const std::uint8_t> all(stream);
    const std::size_t events = (all.size() + kEventBytes - 1) / kEventBytes;
    const std::size_t tenth = events / 10;
    Clock::duration first{}, last{};
    const auto start = Clock::now();
    for (std::size_t e = 0; e < events; ++e) {
        const std::size_t at = e * kEventBytes;
        const auto piece = all.subspan(at, std::min(kEventBytes, all.size() - at));
        const auto before = Clock::now();
        receive(piece);
        const auto took = Clock::now() - before;
        if (e < tenth)
            first += took;
        else if (e >= events - tenth)
            last += took;
    }
    const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    return {us(Clock::now() - start) / 1000, us(first) / static_cast<double>(tenth),
            us(last) / static_cast<double>(tenth)};
}

} // namespace

int main()
{
    {
        const auto stream = PduHour();
        auto state = std::make_unique<DecoderState>();
        InitialiseDecoder(*state);
        state->SourceFilter = kFilterAllSats;
        struct QuietHost : LiveHost {
        } host;
        PduLiveReceiver receiver(*state, host);
        receiver.startReceiving();
        const Figures f = Run(
            stream, [&](std::span<const std::uint8_t> piece) { receiver.OnComm(kCommEventReceive, piece); });
        std::printf("pdu %.1f %.3f %.3f\n", f.hourMs, f.firstTenthUs, f.lastTenthUs);
    }
    {
        const auto stream = KissHour();
        auto state = std::make_unique<DecoderState>();
        InitialiseDecoder(*state);
        state->SourceFilter = kFilterAllSats;
        // The window's KISS live path: deframer, decode, status line and type list per event.
        struct QuietHost : LiveHost {
        } host;
        KissLiveReceiver receiver(*state, host);
        receiver.startReceiving();
        const Figures f = Run(stream, [&](std::span<const std::uint8_t> piece) { receiver.receive(piece); });
        std::printf("kiss %.1f %.3f %.3f\n", f.hourMs, f.firstTenthUs, f.lastTenthUs);
    }
    return 0;
}
