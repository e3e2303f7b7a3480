// SPDX-License-Identifier: GPL-3.0-or-later
// limits.ini text: every limit read holds its order, is written back to the
// same limits, and judges values by the level rule; episodes of a few records
// made from the same bytes stay consistent.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "AlarmEpisodes.h"
#include "Limits.h"

namespace {

// Aborts with the line of the failing check, so that libFuzzer keeps the input and the message
// names which property broke.
void CheckAt(bool ok, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "limits_ini.cpp:%d: check failed\n", line);
    std::abort();
}

} // namespace

#define Check(ok) CheckAt((ok), __LINE__)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<LimitsProblem> problems;
    const LimitsTable table = ParseLimitsText(text, &problems);
    for (const LimitsProblem& problem : problems)
        Check(problem.line >= 1 && !problem.reason.empty());

    // Zero, both signs and two extremes; each parameter's own bounds are appended below, so the
    // vector only grows and every later parameter is also judged at the bounds of earlier ones.
    std::vector<double> probes{0, -1, 1, 1e300, -1e300};
    for (const ParameterRow& param : ParameterCatalogue) {
        const ParameterLimits* limits = table.of(param.index);
        if (!limits)
            continue;
        // Round trip: the one line LimitsLine writes for these limits must parse back to limits
        // equal to the ones read.
        const LimitsTable again = ParseLimitsText(LimitsLine(param, *limits));
        Check(again.of(param.index) && *again.of(param.index) == *limits);
        for (const auto& value :
             {limits->criticalLow, limits->warningLow, limits->warningHigh, limits->criticalHigh})
            if (value)
                probes.push_back(*value);
        for (const double v : probes) {
            const LimitJudgement j = JudgeValue(*limits, v);
            Check(std::isfinite(j.excess) && j.excess >= 0);
            // Nominal exactly when there is no excess and no side; any other level needs an excess
            // above zero.
            Check((j.level == LimitLevel::Nominal) == (j.excess == 0));
            Check((j.level == LimitLevel::Nominal) == (j.side == LimitSide::None));
            // Critical only strictly beyond a bound that is set: a value equal to criticalLow is
            // not critical.
            const bool critical = (limits->criticalLow && v < *limits->criticalLow) ||
                                  (limits->criticalHigh && v > *limits->criticalHigh);
            Check(critical == (j.level == LimitLevel::Critical));
        }
    }

    // A few records of every kind, values taken from the probes.
    AlarmWatch builder(table);
    long long number = 0;
    for (std::size_t r = 0; r < 16 && r < size; ++r) {
        TelemetryRecord record;
        // Sources 0, 1 or 2.
        record.source = static_cast<std::int16_t>(data[r] % 3);
        record.time = static_cast<MissionTime>(r);
        for (std::size_t i = 1; i <= kParameterCount; ++i)
            record.values[i] = probes[(data[r] + i) % probes.size()];
        // Odd r gives an Eps record and even r an Adcs one; number goes 1, 2, ... and ends as the
        // count of records added.
        builder.add(r % 2 ? TelemetryKind::Eps : TelemetryKind::Adcs, record, ++number);
    }
    long long records = 0;
    for (const AlarmEpisode& episode : builder.episodes()) {
        Check(episode.records >= 1 && episode.first <= episode.last &&
              episode.firstRecord <= episode.lastRecord);
        records += episode.records;
    }
    // A record counts at most once per parameter, so the episodes' records add up to no more than
    // records times parameters.
    Check(records <= number * kParameterCount);
    return 0;
}
