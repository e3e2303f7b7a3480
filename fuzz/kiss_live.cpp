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

class QuietHost : public orvex::TncHost {};

} // namespace

constexpr std::size_t kMaxEvents = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cuts = data[0] % 16;
    if (size < 1 + cuts)
        return 0;
    const std::span<const std::uint8_t> sizes(data + 1, cuts);
    const std::span<const std::uint8_t> stream(data + 1 + cuts, size - 1 - cuts);

    static orvex::DecoderState* file = new orvex::DecoderState();
    orvex::fuzz::ResetForInput(*file);
    orvex::DecodeKissBytes(*file, stream);

    orvex::DecoderState& live = orvex::fuzz::SharedState();
    QuietHost host;
    orvex::KissLiveReceiver receiver(live, host);
    receiver.startReceiving();
    std::size_t at = 0;
    for (std::size_t event = 0; at < stream.size(); ++event) {
        // At most kMaxEvents events: the last one takes the rest, so that an
        // input costs little however it is cut.
        const std::size_t want =
            cuts == 0 || event + 1 == kMaxEvents ? stream.size() : 1 + sizes[event % cuts];
        const std::size_t n = std::min(want, stream.size() - at);
        receiver.receive(stream.subspan(at, n));
        at += n;
    }
    orvex::fuzz::ExpectSameState(live, *file);
    return 0;
}
