// The TNC receive logic: the input is cut into receive events at positions
// the input itself chooses, and after every event the incremental re-parse
// must give the state that re-parsing the whole buffer from its start gives.
//
// Layout: byte 0 = number of cut bytes k (mod 16); bytes 1..k = event sizes
// (each 1 + byte); the rest is the stream. Sizes are used in turn, cycling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FuzzState.h"
#include "TncReceiver.h"

namespace {

class QuietHost : public orvex::TncHost {
public:
    std::string lastCount() const override { return m_count; }
    void setLastCount(const std::string& count) override { m_count = count; }
    std::string m_count;
};

void Check(bool same, const char* what)
{
    if (!same) {
        std::fprintf(stderr, "incremental and full re-parse differ: %s\n", what);
        std::abort();
    }
}

void ExpectSameState(const orvex::DecoderState& a, const orvex::DecoderState& b)
{
    Check(a.frameCount == b.frameCount, "frameCount");
    Check(a.epsCount == b.epsCount, "epsCount");
    Check(a.adcsCount == b.adcsCount, "adcsCount");
    Check(a.TypeHistogram == b.TypeHistogram, "TypeHistogram");
    Check(a.SourceCounts == b.SourceCounts, "SourceCounts");
    Check(a.FrameBuffer == b.FrameBuffer, "FrameBuffer");
    Check(a.frameLength == b.frameLength, "frameLength");
    Check(a.frameSource == b.frameSource, "frameSource");
    Check(a.frameTime == b.frameTime, "frameTime");
    Check(a.FrameLog.size() == b.FrameLog.size(), "FrameLog size");
    if (!a.FrameLog.empty())
        Check(orvex::FrameLogLine(a, a.FrameLog.size() - 1) == orvex::FrameLogLine(b, b.FrameLog.size() - 1),
              "FrameLog line");
    for (std::size_t row = 0; row < a.FrameLog.size(); ++row) {
        const auto x = a.frames.bytes(a.FrameLog[row]);
        const auto y = b.frames.bytes(b.FrameLog[row]);
        Check(x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin()), "FrameLog bytes");
    }
    for (int i = 1; i <= a.epsCount; ++i) {
        const auto& x = a.EpsStore[static_cast<std::size_t>(i)];
        const auto& y = b.EpsStore[static_cast<std::size_t>(i)];
        Check(x.source == y.source && x.time == y.time && x.values == y.values, "EPS record");
    }
    for (int i = 1; i <= a.adcsCount; ++i) {
        const auto& x = a.AdcsStore[static_cast<std::size_t>(i)];
        const auto& y = b.AdcsStore[static_cast<std::size_t>(i)];
        Check(x.source == y.source && x.time == y.time && x.values == y.values, "ADCS record");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cuts = data[0] % 16;
    if (size < 1 + cuts)
        return 0;
    const std::span<const std::uint8_t> sizes(data + 1, cuts);
    const std::span<const std::uint8_t> stream(data + 1 + cuts, size - 1 - cuts);

    static orvex::DecoderState* reference = new orvex::DecoderState();
    orvex::fuzz::ResetForInput(*reference);
    orvex::DecoderState& live = orvex::fuzz::SharedState();

    QuietHost host;
    orvex::TncReceiver receiver(live, host);
    receiver.startReceiving();
    std::size_t at = 0;
    for (std::size_t event = 0; at < stream.size(); ++event) {
        const std::size_t want = cuts == 0 ? stream.size() : 1 + sizes[event % cuts];
        const std::size_t n = std::min(want, stream.size() - at);
        const auto bytes = stream.subspan(at, n);
        at += n;
        receiver.OnComm(orvex::kCommEventReceive, bytes);
        reference->ReceiveBuffer.insert(reference->ReceiveBuffer.end(), bytes.begin(), bytes.end());
        const int separators = orvex::FullReparseReceiveBuffer(*reference);
        ExpectSameState(live, *reference);
        Check(host.m_count == std::to_string(separators), "separator count");
    }
    return 0;
}
