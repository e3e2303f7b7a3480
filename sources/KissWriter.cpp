#include "KissWriter.h"

namespace orvex {

std::vector<std::uint8_t> KissEscape(std::span<const std::uint8_t> frame)
{
    std::vector<std::uint8_t> out;
    out.reserve(frame.size() + frame.size() / 8);
    for (const std::uint8_t b : frame) {
        if (b == kKissFend) {
            out.push_back(kKissFesc);
            out.push_back(kKissTfend);
        } else if (b == kKissFesc) {
            out.push_back(kKissFesc);
            out.push_back(kKissTfesc);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame)
{
    out.push_back(kKissFend);
    const auto escaped = KissEscape(frame);
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(kKissFend);
}

}  // namespace orvex
