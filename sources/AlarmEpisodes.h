// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm episodes: for each parameter and each source, that source's records
// in record order; consecutive records outside the warning range form one
// episode. The window's alarms page, its panel and `--output alarms` all use
// this one definition.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "DecoderState.h"
#include "Limits.h"
#include "SourceNames.h"

namespace orvex {

class OutputSink;
struct CsvOptions;

struct AlarmEpisode {
    int parameter = 0;
    int source = 0;
    // Critical when any of its records is critical.
    LimitLevel level = LimitLevel::Warning;
    // The level of its last record.
    LimitLevel latest = LimitLevel::Warning;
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
    // Its parameter and source are still outside the warning range: the
    // last record of that source judged for that parameter made it longer.
    bool open = true;
};

// What a record (or new limits) did to an episode: opened it, worsened it
// (its level rose from warning to critical) or closed it (back inside the
// warning range).
enum class EpisodeChange { Opened, Worsened, Closed };

struct EpisodeEvent {
    EpisodeChange change = EpisodeChange::Opened;
    // As it stands after the record (a closed episode: up to its last
    // record outside the range).
    AlarmEpisode episode;
};

// "opened", "worsened", "closed".
const char* EpisodeChangeName(EpisodeChange change);

// The satellite (0 to 3) of a source, or -1 for a source outside 0 to 7.
int SatelliteOfSource(int source);

// Judges records one at a time, as they are decoded, keeps the episodes
// they make and says what each record judged for good changed: the one rule
// for the window's alarms, the station and MQTT. The episodes are kept in
// the order they opened; past `keep` the oldest go from the list, but one
// still open is held on its own until it closes, so that its next records
// make it longer and it opens once. The window's live watch keeps the newest
// kAlarmWatchEpisodes; the tools keep all of a run's; the station keeps only
// what is open.
inline constexpr std::size_t kAlarmWatchEpisodes = 10'000;
inline constexpr std::size_t kKeepEveryEpisode = static_cast<std::size_t>(-1);

class AlarmWatch {
public:
    // limits must outlive the watch; records are judged by what it holds
    // when they come.
    explicit AlarmWatch(const LimitsTable& limits, std::size_t keep = kKeepEveryEpisode);

    // A record for good: judges every parameter of the kind that has limits
    // and gives what it changed, in catalogue order of the parameters.
    // number: its record number (of its kind, counted from 1 in the order
    // given); the tentative record, if any, is withdrawn first.
    std::vector<EpisodeEvent> add(TelemetryKind kind, const TelemetryRecord& record, long long number);
    // add with the next record number of the kind.
    std::vector<EpisodeEvent> add(TelemetryKind kind, const TelemetryRecord& record);
    // The record of a frame still arriving: judged as add would judge it,
    // standing in for the tentative record before it, until add,
    // withdrawTentative or the next setTentative.
    void setTentative(TelemetryKind kind, const TelemetryRecord& record);
    void withdrawTentative();
    // A live record as a framing's record sink gives it (LiveFraming.h):
    // complete, add, and what it changed; otherwise setTentative, or
    // withdrawTentative for none, and no change is said: a tentative
    // record's changes are said when its record comes for good.
    std::vector<EpisodeEvent> receive(TelemetryKind kind, const TelemetryRecord* record, bool complete);
    // The limits it holds were changed (read again): the open episodes of
    // parameters left without limits close now, and are given.
    std::vector<EpisodeEvent> limitsChanged();
    // Forgets every episode and record number.
    void clear();

    // In the order they opened (the tentative record's included), the
    // newest `keep`. An episode's serial counts the episodes opened before
    // it since the watch was made: opened()[k] has serial firstSerial() + k.
    const std::deque<AlarmEpisode>& opened() const { return m_episodes; }
    std::uint64_t firstSerial() const { return m_firstSerial; }
    // Ordered by first time, then parameter index, then source (record order
    // among the rest).
    std::vector<AlarmEpisode> episodes() const;
    // The worst level of the open episodes' last records, per satellite
    // (those held beyond the list included).
    std::array<LimitLevel, kSatelliteCount> satelliteLevels() const;
    // Raised by every change to the episodes.
    std::uint64_t changes() const { return m_changes; }

private:
    // One change a tentative record made: the open episode of a parameter
    // and source as it was, and the episode it made longer or closed as it
    // was (or that it opened one).
    struct Undo {
        int parameter = 0;
        int source = 0;
        std::optional<std::uint64_t> openBefore;
        bool opened = false;
        std::uint64_t serial = 0;
        std::optional<AlarmEpisode> before;
    };
    // The serial of the open episode of a parameter and source, if any.
    std::optional<std::uint64_t>& openOf(int parameter, int source);
    AlarmEpisode* episodeOf(std::uint64_t serial);
    void judge(TelemetryKind kind, const TelemetryRecord& record, long long number, std::vector<Undo>* undo,
               std::vector<EpisodeEvent>* events);

    const LimitsTable& m_limits;
    std::size_t m_keep;
    std::deque<AlarmEpisode> m_episodes;
    std::uint64_t m_firstSerial = 0;                  // of m_episodes.front()
    std::map<std::uint64_t, AlarmEpisode> m_heldOpen; // open, by serial, gone from m_episodes
    std::vector<std::optional<std::uint64_t>> m_open; // parameter x source 0..255
    std::map<std::pair<int, int>, std::optional<std::uint64_t>> m_openElsewhere;
    std::array<long long, 2> m_numbers{}; // the last record number of each kind
    std::vector<Undo> m_tentative;        // what the tentative record changed, to undo
    bool m_hasTentative = false;
    std::uint64_t m_changes = 0;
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
