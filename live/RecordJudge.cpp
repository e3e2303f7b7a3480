// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordJudge.h"

#include <algorithm>

namespace orvex {

RecordJudge::RecordJudge(LimitsTable limits) : m_limits(std::move(limits)) {}

std::vector<EpisodeEvent> RecordJudge::judge(TelemetryKind kind, const TelemetryRecord& record)
{
    std::vector<EpisodeEvent> events;
    // Numbers count separately for Eps and the other kind; the first record of each kind is number
    // 1.
    const long long number = ++m_numbers[kind == TelemetryKind::Eps ? 0 : 1];
    // Parameters of the other kind, or without limits, are skipped, and so neither open nor close
    // an episode.
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        const ParameterLimits* limits = m_limits.of(param.index);
        if (!limits)
            continue;
        const double value = record.values[static_cast<std::size_t>(param.index)];
        const LimitJudgement judgement = JudgeValue(*limits, value);
        const auto key = std::make_pair(param.index, int(record.source));
        const auto open = m_open.find(key);
        if (judgement.level == LimitLevel::Nominal) {
            if (open != m_open.end()) {
                // The closed episode is reported as it stood after its last out-of-range record;
                // this record is not counted in it.
                events.push_back({EpisodeChange::Closed, open->second});
                m_open.erase(open);
            }
            continue;
        }
        if (open == m_open.end()) {
            AlarmEpisode episode;
            episode.parameter = param.index;
            episode.source = record.source;
            episode.level = judgement.level;
            episode.first = episode.last = record.time;
            episode.firstRecord = episode.lastRecord = number;
            episode.records = 1;
            episode.worst = value;
            episode.worstExcess = judgement.excess;
            events.push_back({EpisodeChange::Opened, episode});
            m_open.emplace(key, episode);
            continue;
        }
        AlarmEpisode& episode = open->second;
        // The level never falls within an episode: critical followed by warning stays critical,
        // and reports nothing.
        const bool worse = judgement.level > episode.level;
        episode.level = std::max(episode.level, judgement.level);
        episode.last = record.time;
        episode.lastRecord = number;
        ++episode.records;
        // A tie in excess keeps the earlier worst value.
        if (judgement.excess > episode.worstExcess) {
            episode.worst = value;
            episode.worstExcess = judgement.excess;
        }
        if (worse)
            events.push_back({EpisodeChange::Worsened, episode});
    }
    return events;
}

// Episodes of parameters that still have limits stay open unchanged; the next record judges them
// against the new limits.
std::vector<EpisodeEvent> RecordJudge::setLimits(LimitsTable limits)
{
    m_limits = std::move(limits);
    std::vector<EpisodeEvent> events;
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (m_limits.of(it->first.first)) {
            ++it;
            continue;
        }
        events.push_back({EpisodeChange::Closed, it->second});
        it = m_open.erase(it);
    }
    return events;
}

} // namespace orvex
