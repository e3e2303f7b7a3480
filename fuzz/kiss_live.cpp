// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS live path against the KISS file reader: the input is cut into
// receive events at places the input chooses and fed to the live receiver;
// the result must be the state that reading the same bytes as a KISS log gives.
//
// Layout as for the TNC target: byte 0 = number of cut bytes k (mod 16);
// bytes 1..k = event sizes (each 1 + byte, at most 64 events), used in turn; the rest is the
// stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzState.h"
#include "KissLiveReceiver.h"
#include "KissReader.h"
#include "SameState.h"

namespace {

class QuietHost : public orvex::LiveHost {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvex::DecoderState& live = orvex::fuzz::SharedState();
    QuietHost host;
    orvex::KissLiveReceiver receiver(live, host);
    receiver.startReceiving();
    std::span<const std::uint8_t> stream;
    if (!orvex::fuzz::ForEachReceiveEvent(
            data, size, stream, [&](std::span<const std::uint8_t> bytes) { receiver.receive(bytes); }))
        return 0;

    static orvex::DecoderState* file = new orvex::DecoderState();
    orvex::fuzz::ResetForInput(*file);
    orvex::KissDeframer deframer;
    deframer.feed(stream, [&](const orvex::KissFrameView& frame) { orvex::DecodeKissFrame(*file, frame); });
    orvex::fuzz::ExpectSameState(live, *file);
    orvex::fuzz::ExpectSameLogText(live, *file);
    return 0;
}
