// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmEpisodes.h"

#include <algorithm>

#include "NumberText.h"
#include "OutputWriters.h"

namespace orvex {

namespace {

// Sources 0 to 255 have slots in the flat m_open table; any other source number is looked up in
// m_openElsewhere.
constexpr int kByteSources = 256;

// Eps records count in slot 0 of m_numbers and every other kind in slot 1.
std::size_t KindSlot(TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? 0 : 1;
}

} // namespace

const char* EpisodeChangeName(EpisodeChange change)
{
    switch (change) {
    case EpisodeChange::Opened: return "opened";
    case EpisodeChange::Worsened: return "worsened";
    case EpisodeChange::Closed: return "closed";
    }
    return "";
}

// Two sources share each satellite: source 5 gives satellite 2, and a source outside 0 to
// kSourceCount - 1 gives -1.
int SatelliteOfSource(int source)
{
    return source >= 0 && source < kSourceCount ? source / 2 : -1;
}

// A keep of 0 is raised to 1. m_open holds one row of 256 sources for each parameter index from 0
// to kParameterCount.
AlarmWatch::AlarmWatch(const LimitsTable& limits, std::size_t keep)
    : m_limits(limits), m_keep(std::max<std::size_t>(keep, 1)),
      m_open(static_cast<std::size_t>((kParameterCount + 1) * kByteSources))
{
}

// The reference points either into the table or into a map entry that the lookup creates. A serial
// whose episode has left the list without being held is cleared here, so the next record outside
// the range opens a new episode.
std::optional<std::uint64_t>& AlarmWatch::openOf(int parameter, int source)
{
    std::optional<std::uint64_t>& open =
        source >= 0 && source < kByteSources
            ? m_open[static_cast<std::size_t>(parameter * kByteSources + source)]
            : m_openElsewhere[{parameter, source}];
    // An episode no longer kept is no longer made longer.
    if (open && !episodeOf(*open))
        open.reset();
    return open;
}

// Serials below m_firstSerial can only be held episodes; the rest index the deque. For example,
// with m_firstSerial 100, serial 103 is m_episodes[3], and serial 110 with 5 kept gives nullptr.
AlarmEpisode* AlarmWatch::episodeOf(std::uint64_t serial)
{
    if (serial < m_firstSerial) {
        const auto held = m_heldOpen.find(serial);
        return held == m_heldOpen.end() ? nullptr : &held->second;
    }
    if (serial - m_firstSerial >= m_episodes.size())
        return nullptr;
    return &m_episodes[static_cast<std::size_t>(serial - m_firstSerial)];
}

void AlarmWatch::judge(TelemetryKind kind, const TelemetryRecord& record, long long number,
                       std::vector<Undo>* undo, std::vector<EpisodeEvent>* events)
{
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        const ParameterLimits* limits = m_limits.of(param.index);
        if (!limits)
            continue;
        const double value = record.values[static_cast<std::size_t>(param.index)];
        const LimitJudgement judgement = JudgeValue(*limits, value);
        std::optional<std::uint64_t>& open = openOf(param.index, record.source);
        AlarmEpisode* episode = open ? episodeOf(*open) : nullptr;
        // A nominal value with no open episode changes nothing and leaves no undo entry.
        if (judgement.level == LimitLevel::Nominal && !episode)
            continue;
        // The undo entry keeps the open serial and a copy of the episode before this record, or
        // marks that the record opened one.
        if (undo)
            undo->push_back({param.index, record.source, open, !episode, open.value_or(0),
                             episode ? std::optional<AlarmEpisode>(*episode) : std::nullopt});
        ++m_changes;
        if (judgement.level == LimitLevel::Nominal) {
            episode->open = false;
            if (events)
                events->push_back({EpisodeChange::Closed, *episode});
            // One held beyond the list goes once closed for good (a
            // tentative record's undo needs it until then).
            if (!undo && *open < m_firstSerial)
                m_heldOpen.erase(*open);
            open.reset();
            continue;
        }
        const bool opens = !episode;
        if (opens) {
            // The new serial is one past the newest kept: with m_firstSerial 10 and 3 kept, the
            // serial is 13 at index 3.
            open = m_firstSerial + m_episodes.size();
            AlarmEpisode& added = m_episodes.emplace_back();
            added.parameter = param.index;
            added.source = record.source;
            added.level = judgement.level;
            added.first = record.time;
            added.firstRecord = number;
            added.worst = value;
            added.worstExcess = judgement.excess;
            episode = &added;
        }
        // Only an existing episode can worsen. Because the excess test is strict, the earlier
        // record wins a tie.
        const bool worse = !opens && judgement.level > episode->level;
        episode->level = std::max(episode->level, judgement.level);
        episode->latest = judgement.level;
        episode->last = record.time;
        episode->lastRecord = number;
        ++episode->records;
        if (judgement.excess > episode->worstExcess) {
            episode->worst = value;
            episode->worstExcess = judgement.excess;
        }
        if (events && (opens || worse))
            events->push_back({opens ? EpisodeChange::Opened : EpisodeChange::Worsened, *episode});
    }
}

std::vector<EpisodeEvent> AlarmWatch::add(TelemetryKind kind, const TelemetryRecord& record, long long number)
{
    // Trimming runs after judging, so an episode the record opened gets its serial before older
    // ones leave. An open episode that leaves the list moves to m_heldOpen under its serial.
    withdrawTentative();
    std::vector<EpisodeEvent> events;
    judge(kind, record, number, nullptr, &events);
    m_numbers[KindSlot(kind)] = number;
    while (m_episodes.size() > m_keep) {
        if (m_episodes.front().open)
            m_heldOpen.emplace(m_firstSerial, m_episodes.front());
        m_episodes.pop_front();
        ++m_firstSerial;
    }
    return events;
}

std::vector<EpisodeEvent> AlarmWatch::add(TelemetryKind kind, const TelemetryRecord& record)
{
    // Without a number, the record takes one past the last number given for its kind.
    return add(kind, record, m_numbers[KindSlot(kind)] + 1);
}

// The tentative record gets the next number but m_numbers is not advanced, so the same record
// added later gets that same number.
void AlarmWatch::setTentative(TelemetryKind kind, const TelemetryRecord& record)
{
    withdrawTentative();
    m_hasTentative = true;
    judge(kind, record, m_numbers[KindSlot(kind)] + 1, &m_tentative, nullptr);
}

void AlarmWatch::withdrawTentative()
{
    if (!m_hasTentative)
        return;
    m_hasTentative = false;
    // Undo entries are applied newest first. Tentative judging never trims, so each episode it
    // opened is still at the back of the deque to pop.
    for (auto undo = m_tentative.rbegin(); undo != m_tentative.rend(); ++undo) {
        if (undo->opened)
            m_episodes.pop_back();
        else if (AlarmEpisode* episode = episodeOf(undo->serial))
            *episode = *undo->before;
        openOf(undo->parameter, undo->source) = undo->openBefore;
        ++m_changes;
    }
    m_tentative.clear();
}

std::vector<EpisodeEvent> AlarmWatch::receive(TelemetryKind kind, const TelemetryRecord* record,
                                              bool complete)
{
    if (record && complete)
        return add(kind, *record);
    if (record)
        setTentative(kind, *record);
    else
        withdrawTentative();
    return {};
}

std::vector<EpisodeEvent> AlarmWatch::limitsChanged()
{
    // The tentative record comes again with the next receive event.
    withdrawTentative();
    std::vector<EpisodeEvent> events;
    // Only open episodes whose parameter no longer has limits close; parameters that keep limits
    // are left as they are.
    const auto close = [&](AlarmEpisode& episode) {
        if (!episode.open || m_limits.of(episode.parameter))
            return false;
        episode.open = false;
        openOf(episode.parameter, episode.source).reset();
        events.push_back({EpisodeChange::Closed, episode});
        ++m_changes;
        return true;
    };
    // Held episodes are erased once closed, while closed episodes in the deque stay in the list.
    for (auto held = m_heldOpen.begin(); held != m_heldOpen.end();)
        held = close(held->second) ? m_heldOpen.erase(held) : std::next(held);
    for (AlarmEpisode& episode : m_episodes)
        close(episode);
    return events;
}

void AlarmWatch::clear()
{
    // Serials continue counting from where they stood instead of starting again at 0.
    m_firstSerial += m_episodes.size();
    m_episodes.clear();
    m_heldOpen.clear();
    std::fill(m_open.begin(), m_open.end(), std::nullopt);
    m_openElsewhere.clear();
    m_numbers = {};
    m_tentative.clear();
    m_hasTentative = false;
    ++m_changes;
}

std::vector<AlarmEpisode> AlarmWatch::episodes() const
{
    std::vector<AlarmEpisode> sorted(m_episodes.begin(), m_episodes.end());
    // The stable sort keeps opening order among episodes with equal time, parameter and source.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AlarmEpisode& a, const AlarmEpisode& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.parameter != b.parameter)
            return a.parameter < b.parameter;
        return a.source < b.source;
    });
    return sorted;
}

std::array<LimitLevel, kSatelliteCount> AlarmWatch::satelliteLevels() const
{
    std::array<LimitLevel, kSatelliteCount> levels{};
    // A satellite's level comes from each open episode's latest record, not its worst, so an
    // episode that eased from critical counts as a warning.
    const auto count = [&](const AlarmEpisode& episode) {
        const int satellite = SatelliteOfSource(episode.source);
        if (episode.open && satellite >= 0) {
            LimitLevel& level = levels[static_cast<std::size_t>(satellite)];
            level = std::max(level, episode.latest);
        }
    };
    for (const auto& [serial, episode] : m_heldOpen)
        count(episode);
    for (const AlarmEpisode& episode : m_episodes)
        count(episode);
    return levels;
}

std::vector<AlarmEpisode> AlarmEpisodesOf(const DecoderState& state, const LimitsTable& limits)
{
    // The watch keeps every episode. Each kind is numbered from 1 over its stored records, with at
    // most kStoreCapacity of them, Eps before Adcs.
    AlarmWatch watch(limits);
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        const int count = std::clamp(RecordCount(state, kind), 0, kStoreCapacity);
        for (int n = 1; n <= count; ++n)
            watch.add(kind, RecordAt(state, kind, n), n);
    }
    return watch.episodes();
}

std::optional<LimitLevel> WorstLevel(const std::vector<AlarmEpisode>& episodes)
{
    std::optional<LimitLevel> worst;
    for (const AlarmEpisode& episode : episodes)
        if (!worst || episode.level > *worst)
            worst = episode.level;
    return worst;
}

// The caption goes through CSV field quoting; the source and record count are plain integers.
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
