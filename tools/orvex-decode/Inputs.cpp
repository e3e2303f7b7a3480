#include "Inputs.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "AlarmEpisodes.h"
#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "TextDumpReader.h"
#include "TncReceiver.h"

namespace orvex::decode {

namespace {

class QuietTncHost : public TncHost {};

void WriteAlarms(const std::vector<AlarmEpisode>& episodes, const DecodeOptions& options, OutputSink& out,
                 DecodeResult& result)
{
    WriteAlarmsCsv(episodes, options.csv, out);
    result.worstAlarm = WorstLevel(episodes);
}

// All files joined into one receive buffer, delivered as one receive event or
// as events of options.chunk bytes each; then the listing of the state.
DecodeResult DecodeTncStream(const DecodeOptions& options, const LimitsTable& limits, DecoderState& state,
                             OutputSink& out)
{
    DecodeResult result;
    std::vector<std::uint8_t> stream;
    for (const std::string& path : options.files) {
        const std::size_t before = stream.size();
        std::string reason;
        const bool read = ForEachFileBlock(
            path,
            [&](std::span<const std::uint8_t> block) {
                stream.insert(stream.end(), block.begin(), block.end());
            },
            &reason);
        if (!read)
            stream.resize(before); // a file counts whole or not at all
        if (!reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }

    QuietTncHost host;
    TncReceiver receiver(state, host);
    receiver.startReceiving();
    const std::span<const std::uint8_t> all(stream);
    if (!options.chunk) {
        receiver.OnComm(kCommEventReceive, all);
    } else {
        for (std::size_t at = 0; at < all.size(); at += *options.chunk)
            receiver.OnComm(kCommEventReceive, all.subspan(at, std::min(*options.chunk, all.size() - at)));
    }
    if (IsAlarmsOutput(options.output)) {
        WriteAlarms(AlarmEpisodesOf(state, limits), options, out, result);
        return result;
    }
    OutputOptions outputOptions;
    outputOptions.csv = options.csv;
    options.output->writer(state, outputOptions, out);
    return result;
}

// Writes the listing piece by piece while the files are decoded: the CSV
// header first, then per decoded frame its log line, its hex row or its
// record's row. Listings of the whole state (stats, tlm) are written at the
// end, and so are the alarm episodes: with --all-records they are judged as
// the records come, so that every record counts, not only the stored ones.
class StreamingListing {
public:
    static constexpr std::size_t kFramesKept = 4096;

    StreamingListing(const DecodeOptions& options, const LimitsTable& limits, DecoderState& state,
                     OutputSink& out)
        : m_options(options), m_limits(limits), m_state(state), m_out(out)
    {
        if (IsAlarmsOutput(m_options.output) && m_options.allRecords)
            m_alarms.emplace(m_limits);
        if (m_options.output->name == "eps")
            m_kind = TelemetryKind::Eps;
        else if (m_options.output->name == "adcs")
            m_kind = TelemetryKind::Adcs;
        else if (m_options.output->name == "log")
            m_log = true;
        else if (m_options.output->name == "hex")
            m_hex = true;
        if (m_kind)
            WriteCsvHeader(*m_kind, m_options.csv, m_out);
        // Frame bytes are kept only for the listings that print them.
        m_state.frames.setKeepBytes(m_log || m_hex);
    }

    // After DecodeFrame made frame id (the newest in the archive).
    void frameDecoded(FrameId id, ReceivedTime received)
    {
        if (m_log)
            WriteFrameLogLine(m_state, id, m_out);
        if (m_hex)
            WriteHexRow(m_state, id, m_out);
        if (m_kind)
            recordRow(id, received);
        if (m_alarms)
            judgeNewRecords();
        // Nothing is listed from the archive later: the frames go, a batch
        // at a time.
        if (m_state.frames.size() >= kFramesKept) {
            m_state.frames.clear();
            m_state.FrameLog.clear();
            m_state.HexFrameList.clear();
        }
    }

    long long finish(DecodeResult& result)
    {
        if (IsAlarmsOutput(m_options.output)) {
            WriteAlarms(m_alarms ? m_alarms->episodes() : AlarmEpisodesOf(m_state, m_limits), m_options,
                        m_out, result);
        } else if (!m_kind && !m_log && !m_hex) {
            OutputOptions outputOptions;
            outputOptions.csv = m_options.csv;
            m_options.output->writer(m_state, outputOptions, m_out);
        }
        return m_dispatched - m_rows;
    }

private:
    void recordRow(FrameId id, ReceivedTime received)
    {
        const int pduType = *m_kind == TelemetryKind::Eps ? kEpsPduType : kAdcsPduType;
        if (m_state.frames.header(id).pduType == pduType && PassesSourceFilter(m_state, m_state.frameSource))
            ++m_dispatched;
        std::int16_t& count = *m_kind == TelemetryKind::Eps ? m_state.epsCount : m_state.adcsCount;
        if (count == m_lastCount)
            return; // no record: another kind, filtered out, or the store is full
        ++m_rows;
        WriteCsvRow(m_state, *m_kind, count, static_cast<int>(m_rows), m_options.csv, received, m_out);
        // Every record is exported: the store only passes records through
        // and starts again at slot 1 before it can fill.
        if (m_options.allRecords && count == kStoreCapacity)
            count = 0;
        m_lastCount = count;
    }

    // Hands a record that the frame just made, of either kind, to the
    // episodes; the stores only pass records through, as for the CSVs.
    void judgeNewRecords()
    {
        for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
            const std::size_t k = kind == TelemetryKind::Eps ? 0 : 1;
            std::int16_t& count = kind == TelemetryKind::Eps ? m_state.epsCount : m_state.adcsCount;
            if (count == m_alarmCounts[k])
                continue;
            m_alarms->add(kind, StoreOf(m_state, kind)[static_cast<std::size_t>(count)], ++m_alarmRecords[k]);
            if (count == kStoreCapacity)
                count = 0;
            m_alarmCounts[k] = count;
        }
    }

    const DecodeOptions& m_options;
    const LimitsTable& m_limits;
    DecoderState& m_state;
    OutputSink& m_out;
    std::optional<TelemetryKind> m_kind;
    bool m_log = false;
    bool m_hex = false;
    std::int16_t m_lastCount = 0;
    long long m_rows = 0;
    long long m_dispatched = 0; // frames handed to the kind's decoder
    std::optional<AlarmEpisodeBuilder> m_alarms;
    std::array<std::int16_t, 2> m_alarmCounts{};
    std::array<long long, 2> m_alarmRecords{};
};

bool DecodeKissLog(const std::string& path, DecoderState& state, StreamingListing& listing,
                   std::string& reason)
{
    // A reception-time frame (command byte 9) is passed over like any such
    // frame; its time belongs to the frame right after it.
    ReceivedTime pending;
    return ForEachKissFrameInFile(
        path,
        [&](const KissFrameView& frame) {
            const ReceivedTime received = ReceptionTimeOf(frame);
            const bool decoded = DecodeKissFrame(state, frame);
            if (received) {
                pending = received;
                return;
            }
            const ReceivedTime own = std::exchange(pending, std::nullopt);
            if (decoded)
                listing.frameDecoded(static_cast<FrameId>(state.frames.size() - 1), own);
        },
        &reason);
}

} // namespace

DecodeResult DecodeAndWrite(const DecodeOptions& options, const LimitsTable& limits, DecoderState& state,
                            OutputSink& out)
{
    InitialiseDecoder(state);
    state.SourceFilter = options.sourceFilter;
    if (options.format == TelemetryFormat::Tnc)
        return DecodeTncStream(options, limits, state, out);

    DecodeResult result;
    StreamingListing listing(options, limits, state, out);
    for (const std::string& path : options.files) {
        const bool textDump =
            options.format ? *options.format == TelemetryFormat::TextDump : HasTextDumpName(path);
        std::string reason;
        const bool read =
            textDump ? DecodeTextDumpFile(
                           state, path, [&](FrameId id) { listing.frameDecoded(id, std::nullopt); }, &reason)
                     : DecodeKissLog(path, state, listing, reason);
        if (!read || !reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }
    const long long leftOut = listing.finish(result);
    if (!options.allRecords)
        result.recordsLeftOut = leftOut;
    return result;
}

} // namespace orvex::decode
