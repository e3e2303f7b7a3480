// SPDX-License-Identifier: GPL-3.0-or-later
// A recording TNC host and stream builders for the receiver tests.
#pragma once

#include <string>
#include <vector>

#include "PduLiveReceiver.h"
#include "SeparatorPdu.h"
#include "SourcesTestSupport.h"

namespace orvex::test {

class RecordingTncHost : public LiveHost {
public:
    std::string Text6 = "Text6";
    std::vector<std::string> calls;
    std::vector<std::string> list4;

    std::string lastCount() const override { return Text6; }
    void setLastCount(const std::string& text) override
    {
        Text6 = text;
        calls.push_back("text6:" + text);
    }
    void setStatusText(const std::string& text) override { calls.push_back("status:" + text); }
    void setTypeStatsList(const std::vector<std::string>& rows) override
    {
        list4 = rows;
        calls.push_back("list4");
    }
    void showTimeSpan() override { calls.push_back("timespan"); }
};

inline const Bytes kSep(kSeparatorPdu.begin(), kSeparatorPdu.end());

// A piece of n bytes that holds no separator: a decodable EPS frame from
// source 1 when long enough, its bytes otherwise counting up from seed.
inline Bytes Piece(std::size_t n, std::uint8_t seed = 1)
{
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(seed + i % 200 + 1);
    if (n > 20) {
        p[2] = 1;
        p[20] = 0x24; // type 9
    }
    return p;
}

} // namespace orvex::test
