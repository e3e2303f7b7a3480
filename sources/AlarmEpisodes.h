// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm episodes: for each parameter and each source, that source's records
// in record order; consecutive records outside the warning range form one
// episode. The window's alarms page, its panel and `--output alarms` all use
// this one definition.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "DecoderState.h"
#include "Limits.h"

namespace orvex {

class OutputSink;
struct CsvOptions;

struct AlarmEpisode {
    int parameter = 0;
    int source = 0;
    // Critical when any of its records is critical.
    LimitLevel level = LimitLevel::Warning;
    MissionTime first = 0;
    MissionTime last = 0;
    // Record numbers of the first and the last record (of the parameter's
    // kind, counted from 1 in the order they were given).
    long long firstRecord = 0;
    long long lastRecord = 0;
    long long records = 0;
    // The value farthest outside the warning range; the first such record
    // wins a tie.
    double worst = 0;
    double worstExcess = 0;
};

// Takes records in record order and keeps the episodes they make.
class AlarmEpisodeBuilder {
public:
    explicit AlarmEpisodeBuilder(const LimitsTable& limits);

    // Record number of the kind's records: judges every parameter of the kind
    // that has limits.
    void add(TelemetryKind kind, const TelemetryRecord& record, long long number);

    // Ordered by first time, then parameter index, then source (record order
    // among the rest).
    std::vector<AlarmEpisode> episodes() const;

private:
    // The open episode of a parameter and source: an index into m_episodes.
    std::optional<std::size_t>& openOf(int parameter, int source);

    const LimitsTable& m_limits;
    std::vector<AlarmEpisode> m_episodes;
    std::vector<std::optional<std::size_t>> m_open; // parameter x source 0..255
    std::map<std::pair<int, int>, std::optional<std::size_t>> m_openElsewhere;
};

// The episodes of the stored records of both kinds (as the window holds them).
std::vector<AlarmEpisode> AlarmEpisodesOf(const DecoderState& state, const LimitsTable& limits);

// The worst level among episodes; nothing when there are none.
std::optional<LimitLevel> WorstLevel(const std::vector<AlarmEpisode>& episodes);

// "parameter,source,level,first,last,records,worst", then one row per
// episode: times as the CSV's time column writes them, the worst value as the
// CSV writes that parameter's values.
void WriteAlarmsCsv(const std::vector<AlarmEpisode>& episodes, const CsvOptions& options, OutputSink& out);

} // namespace orvex
