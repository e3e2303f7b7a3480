// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a listing of the output table piece by piece while frames are
// decoded: the CSV header first, then per decoded frame its log line, its hex
// row, its record's row or its record's line protocol line. Listings of the whole state (stats, tlm) are
// written at the end, and so are the alarm episodes: with allRecords they are
// judged as the records come, so that every record counts, not only the
// stored ones. orvex-decode and orvex-archive write through it, so
// both write the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "AlarmEpisodes.h"
#include "DecoderState.h"
#include "Limits.h"
#include "OutputWriters.h"

namespace orvex {

class StreamingListing {
public:
    // Frames kept in the state's archive before they are dropped.
    static constexpr std::size_t kFramesKept = 4096;

    // allRecords: eps, adcs, influx and alarms take every record, past the
    // store's capacity. limits judge the records for the alarms output (none: no
    // episodes); they must outlive the listing.
    StreamingListing(const OutputWriter& output, const CsvOptions& csv, bool allRecords, DecoderState& state,
                     OutputSink& out, const LimitsTable* limits = nullptr);

    // After DecodeFrame made frame id (the newest in the state's archive).
    void frameDecoded(FrameId id, ReceivedTime received);

    // Writes a listing of the whole state; returns the records that the full
    // stores left out (0 with allRecords).
    long long finish();

    // After finish: the worst level of the episodes written (alarms output).
    std::optional<LimitLevel> worstAlarm() const { return m_worstAlarm; }

private:
    void recordRows(FrameId id, ReceivedTime received);
    void judgeNewRecords();

    const OutputWriter& m_output;
    CsvOptions m_csv;
    bool m_allRecords;
    DecoderState& m_state;
    OutputSink& m_out;
    // The kinds whose records are listed: one for eps and adcs (CSV rows),
    // both for influx (lines).
    std::vector<TelemetryKind> m_kinds;
    bool m_influx = false;
    bool m_log = false;
    bool m_hex = false;
    std::array<std::int16_t, 2> m_lastCounts{};
    long long m_rows = 0;
    long long m_dispatched = 0; // frames handed to the listed kinds' decoders
    LimitsTable m_noLimits;     // judges nothing: no limits given
    const LimitsTable& m_limits;
    bool m_alarmsOutput = false;
    std::optional<AlarmWatch> m_alarms;
    std::array<std::int16_t, 2> m_alarmCounts{};
    std::array<long long, 2> m_alarmRecords{};
    std::optional<LimitLevel> m_worstAlarm;
};

} // namespace orvex
