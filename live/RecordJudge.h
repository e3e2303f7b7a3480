// SPDX-License-Identifier: GPL-3.0-or-later
// Judging live records one at a time, as they arrive, against the limits:
// what each record did to the alarm episodes (AlarmEpisodes.h gives the
// definition: consecutive records of one parameter and source outside the
// warning range; critical when any of them is). A record opens an episode,
// worsens it (from warning to critical) or closes it (back inside the
// range). Only the open episodes are held, so a reception that runs for
// months keeps a bounded memory.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "AlarmEpisodes.h"
#include "DecoderState.h"
#include "Limits.h"

namespace orvex {

class RecordJudge {
public:
    explicit RecordJudge(LimitsTable limits = {});

    // The changes one record made, in catalogue order of the parameters.
    std::vector<EpisodeEvent> judge(TelemetryKind kind, const TelemetryRecord& record);

    // New limits for the records to come (limits.ini read again): the open
    // episodes of parameters left without limits close now.
    std::vector<EpisodeEvent> setLimits(LimitsTable limits);
    const LimitsTable& limits() const { return m_limits; }

    // The episodes open now, by parameter and source.
    const std::map<std::pair<int, int>, AlarmEpisode>& open() const { return m_open; }

private:
    LimitsTable m_limits;
    std::map<std::pair<int, int>, AlarmEpisode> m_open;
    long long m_numbers[2] = {0, 0}; // records of each kind so far
};

} // namespace orvex
