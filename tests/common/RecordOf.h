// SPDX-License-Identifier: GPL-3.0-or-later
// A telemetry record made by hand: its source, its on-board time and the
// values of the parameters given by catalogue index, the rest 0.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DecoderState.h"

namespace orvex::test {

inline TelemetryRecord RecordOf(int source, MissionTime time,
                                const std::vector<std::pair<int, double>>& values)
{
    TelemetryRecord record;
    record.source = static_cast<std::int16_t>(source);
    record.time = time;
    for (const auto& [index, value] : values)
        record.values[static_cast<std::size_t>(index)] = value;
    return record;
}

} // namespace orvex::test
