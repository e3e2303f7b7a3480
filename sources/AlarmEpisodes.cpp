// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmEpisodes.h"

#include <algorithm>

#include "NumberText.h"
#include "OutputWriters.h"

namespace orvex {

namespace {

constexpr int kByteSources = 256;

} // namespace

AlarmEpisodeBuilder::AlarmEpisodeBuilder(const LimitsTable& limits)
    : m_limits(limits), m_open(static_cast<std::size_t>((kParameterCount + 1) * kByteSources))
{
}

std::optional<std::size_t>& AlarmEpisodeBuilder::openOf(int parameter, int source)
{
    if (source >= 0 && source < kByteSources)
        return m_open[static_cast<std::size_t>(parameter * kByteSources + source)];
    return m_openElsewhere[{parameter, source}];
}

void AlarmEpisodeBuilder::add(TelemetryKind kind, const TelemetryRecord& record, long long number)
{
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        const ParameterLimits* limits = m_limits.of(param.index);
        if (!limits)
            continue;
        const double value = record.values[static_cast<std::size_t>(param.index)];
        const LimitJudgement judgement = JudgeValue(*limits, value);
        std::optional<std::size_t>& open = openOf(param.index, record.source);
        if (judgement.level == LimitLevel::Nominal) {
            open.reset();
            continue;
        }
        if (!open) {
            open = m_episodes.size();
            AlarmEpisode episode;
            episode.parameter = param.index;
            episode.source = record.source;
            episode.level = judgement.level;
            episode.first = record.time;
            episode.firstRecord = number;
            episode.worst = value;
            episode.worstExcess = judgement.excess;
            m_episodes.push_back(episode);
        }
        AlarmEpisode& episode = m_episodes[*open];
        episode.level = std::max(episode.level, judgement.level);
        episode.last = record.time;
        episode.lastRecord = number;
        ++episode.records;
        if (judgement.excess > episode.worstExcess) {
            episode.worst = value;
            episode.worstExcess = judgement.excess;
        }
    }
}

std::vector<AlarmEpisode> AlarmEpisodeBuilder::episodes() const
{
    std::vector<AlarmEpisode> sorted = m_episodes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const AlarmEpisode& a, const AlarmEpisode& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.parameter != b.parameter)
            return a.parameter < b.parameter;
        return a.source < b.source;
    });
    return sorted;
}

std::vector<AlarmEpisode> AlarmEpisodesOf(const DecoderState& state, const LimitsTable& limits)
{
    AlarmEpisodeBuilder builder(limits);
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        const int count = std::clamp(RecordCount(state, kind), 0, kStoreCapacity);
        for (int n = 1; n <= count; ++n)
            builder.add(kind, RecordAt(state, kind, n), n);
    }
    return builder.episodes();
}

std::optional<LimitLevel> WorstLevel(const std::vector<AlarmEpisode>& episodes)
{
    std::optional<LimitLevel> worst;
    for (const AlarmEpisode& episode : episodes)
        if (!worst || episode.level > *worst)
            worst = episode.level;
    return worst;
}

void WriteAlarmsCsv(const std::vector<AlarmEpisode>& episodes, const CsvOptions& options, OutputSink& out)
{
    out.write("parameter,source,level,first,last,records,worst\n");
    for (const AlarmEpisode& episode : episodes) {
        out.writeCsvField(Parameter(episode.parameter).caption);
        out.write(',');
        out.write(std::to_string(episode.source));
        out.write(',');
        out.write(LevelName(episode.level));
        out.write(',');
        out.write(CsvTimeText(episode.first, options.time));
        out.write(',');
        out.write(CsvTimeText(episode.last, options.time));
        out.write(',');
        out.write(std::to_string(episode.records));
        out.write(',');
        out.write(GeneralNumberText(episode.worst));
        out.write('\n');
    }
}

} // namespace orvex
