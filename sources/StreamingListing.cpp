// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamingListing.h"

namespace orvex {

StreamingListing::StreamingListing(const OutputWriter& output, const CsvOptions& csv, bool allRecords,
                                   DecoderState& state, OutputSink& out, const LimitsTable* limits)
    : m_output(output), m_csv(csv), m_allRecords(allRecords), m_state(state), m_out(out),
      m_limits(limits ? *limits : m_noLimits), m_alarmsOutput(output.name == "alarms")
{
    if (m_alarmsOutput && m_allRecords)
        m_alarms.emplace(m_limits);
    if (m_output.name == "eps")
        m_kinds = {TelemetryKind::Eps};
    else if (m_output.name == "adcs")
        m_kinds = {TelemetryKind::Adcs};
    else if (m_output.name == "influx")
        m_kinds = {TelemetryKind::Eps, TelemetryKind::Adcs};
    else if (m_output.name == "log")
        m_log = true;
    else if (m_output.name == "hex")
        m_hex = true;
    m_influx = m_output.name == "influx";
    if (m_kinds.size() == 1)
        WriteCsvHeader(m_kinds.front(), m_csv, m_out);
    // Frame bytes are kept only for the listings that print them.
    m_state.frames.setKeepBytes(m_log || m_hex);
}

void StreamingListing::frameDecoded(FrameId id, ReceivedTime received)
{
    if (m_log)
        WriteFrameLogLine(m_state, id, m_out);
    if (m_hex)
        WriteHexRow(m_state, id, m_out);
    if (!m_kinds.empty())
        recordRows(id, received);
    if (m_alarms)
        judgeNewRecords();
    // Nothing is listed from the archive later: the frames go, a batch at a
    // time.
    if (m_state.frames.size() >= kFramesKept) {
        m_state.frames.clear();
        m_state.FrameLog.clear();
        m_state.HexFrameList.clear();
    }
}

long long StreamingListing::finish()
{
    if (m_alarmsOutput) {
        const std::vector<AlarmEpisode> episodes =
            m_alarms ? m_alarms->episodes() : AlarmEpisodesOf(m_state, m_limits);
        WriteAlarmsCsv(episodes, m_csv, m_out);
        m_worstAlarm = WorstLevel(episodes);
        return 0;
    }
    if (m_kinds.empty() && !m_log && !m_hex) {
        OutputOptions outputOptions;
        outputOptions.csv = m_csv;
        m_output.writer(m_state, outputOptions, m_out);
    }
    return m_allRecords ? 0 : m_dispatched - m_rows;
}

void StreamingListing::recordRows(FrameId id, ReceivedTime received)
{
    for (const TelemetryKind kind : m_kinds) {
        const std::size_t k = kind == TelemetryKind::Eps ? 0 : 1;
        const int pduType = kind == TelemetryKind::Eps ? kEpsPduType : kAdcsPduType;
        if (m_state.frames.header(id).pduType == pduType && PassesSourceFilter(m_state, m_state.frameSource))
            ++m_dispatched;
        std::int16_t& count = kind == TelemetryKind::Eps ? m_state.epsCount : m_state.adcsCount;
        if (count == m_lastCounts[k])
            continue; // no record: another kind, filtered out, or the store is full
        ++m_rows;
        if (m_influx)
            WriteInfluxLine(StoreOf(m_state, kind)[static_cast<std::size_t>(count)], kind, m_out);
        else
            WriteCsvRow(m_state, kind, count, static_cast<int>(m_rows), m_csv, received, m_out);
        // Every record is exported: the store only passes records through and
        // starts again at slot 1 before it can fill.
        if (m_allRecords && count == kStoreCapacity)
            count = 0;
        m_lastCounts[k] = count;
    }
}

void StreamingListing::judgeNewRecords()
{
    // A record that the frame just made, of either kind, goes to the
    // episodes; the stores only pass records through, as for the CSVs.
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        const std::size_t k = kind == TelemetryKind::Eps ? 0 : 1;
        std::int16_t& count = kind == TelemetryKind::Eps ? m_state.epsCount : m_state.adcsCount;
        if (count == m_alarmCounts[k])
            continue;
        m_alarms->add(kind, RecordAt(m_state, kind, count), ++m_alarmRecords[k]);
        if (count == kStoreCapacity)
            count = 0;
        m_alarmCounts[k] = count;
    }
}

} // namespace orvex
