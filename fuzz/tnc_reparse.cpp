// SPDX-License-Identifier: GPL-3.0-or-later
// The TNC receive logic: the input is cut into receive events at positions
// the input itself chooses, and after every event the incremental re-parse
// must give the state that re-parsing the whole buffer from its start gives.
//
// Layout: byte 0 = number of cut bytes k (mod 16); bytes 1..k = event sizes
// (each 1 + byte, at most 64 events); the rest is the stream. Sizes are used in
// turn, cycling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FuzzState.h"
#include "PduLiveReceiver.h"
#include "SameState.h"

namespace {

class QuietHost : public orvex::LiveHost {
public:
    std::string lastCount() const override { return m_count; }
    void setLastCount(const std::string& count) override { m_count = count; }
    std::string m_count;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static orvex::DecoderState* reference = new orvex::DecoderState();
    orvex::fuzz::ResetForInput(*reference);
    orvex::DecoderState& live = orvex::fuzz::SharedState();

    QuietHost host;
    orvex::PduLiveReceiver receiver(live, host);
    receiver.startReceiving();
    std::span<const std::uint8_t> stream;
    orvex::fuzz::ForEachReceiveEvent(data, size, stream, [&](std::span<const std::uint8_t> bytes) {
        receiver.OnComm(orvex::kCommEventReceive, bytes);
        reference->ReceiveBuffer.insert(reference->ReceiveBuffer.end(), bytes.begin(), bytes.end());
        const int separators = orvex::FullReparseReceiveBuffer(*reference);
        orvex::fuzz::ExpectSameState(live, *reference);
        orvex::fuzz::Check(host.m_count == std::to_string(separators), "separator count");
    });
    orvex::fuzz::ExpectSameLogText(live, *reference);
    return 0;
}
