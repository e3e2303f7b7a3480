// SPDX-License-Identifier: GPL-3.0-or-later
// bench_live_memory: 24 hours at the line rate (332 MB) through the live
// paths, in receive events of 64 bytes as a 38400-baud line delivers them,
// per framing: the memory the reception holds against the bytes received
// (each framing in its own process). Prints one line per framing,
// "name: value unit (ratio to reference)".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "KissLiveReceiver.h"
#include "NetworkFrame.h"
#include "PduLiveReceiver.h"
#include "Sequence.h"
#include "TelemetryWriters.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHourBytes = 3600 * static_cast<std::size_t>(kTncBytesPerSecond);
constexpr std::size_t kEventBytes = 64;

enum class Framing { Pdu, Kiss };

const char* NameOf(Framing f)
{
    return f == Framing::Pdu ? "pdu" : "kiss";
}

// One hour of the network's telemetry at the line rate in one framing: EPS
// and ADCS frames of all eight transceivers, values from a fixed sequence.
std::vector<std::uint8_t> Hour(Framing framing)
{
    bench::Sequence sequence{11};
    std::vector<std::vector<std::uint8_t>> images;
    std::size_t bytes = 0;
    for (int i = 0; bytes < kHourBytes; ++i) {
        auto image = bench::NetworkImage(i, sequence);
        if (framing == Framing::Pdu && ContainsSeparatorPdu(image))
            continue;
        bytes += framing == Framing::Pdu ? kTncDefaultPiece + 6 : image.size() + 2;
        images.push_back(std::move(image));
    }
    auto out = WriteTelemetry(framing == Framing::Pdu ? TelemetryFormat::Tnc : TelemetryFormat::Kiss, images);
    out.resize(std::min(out.size(), kHourBytes));
    return out;
}

struct QuietHost : LiveHost {};

struct Reception {
    DecoderState state;
    QuietHost host;
    std::unique_ptr<LiveFraming> framing;

    explicit Reception(Framing f)
    {
        InitialiseDecoder(state);
        if (f == Framing::Pdu) {
            // As the window receives: each decoded piece's bytes kept once.
            auto pdu = std::make_unique<PduLiveReceiver>(state, host);
            pdu->setDropDecodedPieces(true);
            framing = std::move(pdu);
        } else
            framing = std::make_unique<KissLiveReceiver>(state, host);
        framing->startReceiving();
    }
    void receive(std::span<const std::uint8_t> bytes)
    {
        for (std::size_t at = 0; at < bytes.size(); at += kEventBytes)
            framing->receive(bytes.subspan(at, std::min(kEventBytes, bytes.size() - at)));
    }
};

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// 24 hours at the line rate (the hour 24 times), in a child process so that
// each framing starts from a fresh heap.
void DayMemory(Framing framing)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const auto hour = Hour(framing);
        auto r = std::make_unique<Reception>(framing);
        const long before = ResidentKb();
        for (int h = 0; h < 24; ++h)
            r->receive(hour);
        const long after = ResidentKb();
        char text[256];
        const double received = 24.0 * double(hour.size());
        const double held = double(after - before) * 1024.0;
        const int n =
            std::snprintf(text, sizeof text,
                          "live %s memory, 24 h at the line rate: %.0f MB for %.0f MB received (%.2fx)\n",
                          NameOf(framing), held / 1e6, received / 1e6, held / received);
        (void)!::write(pipeFds[1], text, static_cast<std::size_t>(n));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char text[256] = {};
    const auto n = ::read(pipeFds[0], text, sizeof text - 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    if (n > 0)
        std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    DayMemory(Framing::Kiss);
    DayMemory(Framing::Pdu);
    return 0;
}
