#include "Inputs.h"

#include <algorithm>
#include <span>
#include <utility>

#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "SeparatorPdu.h"
#include "TextDumpReader.h"
#include "TncReceiver.h"

namespace orvex::decode {

namespace {

class QuietTncHost : public TncHost {};

// All files joined into one stream, delivered as receive events of
// options.chunk bytes each, or, without a chunk size, as it is read: in events
// that end after a separator, so that every piece arrives whole, as in one
// event with everything. Decoded pieces leave the receive buffer, so memory
// holds the open piece and the frames, never the files. Then the listing of
// the state.
DecodeResult DecodeTncStream(const DecodeOptions& options, DecoderState& state, OutputSink& out)
{
    DecodeResult result;
    QuietTncHost host;
    TncReceiver receiver(state, host);
    receiver.setDropDecodedPieces(true);
    receiver.startReceiving();
    std::vector<std::uint8_t> pending; // bytes not yet delivered
    const auto deliver = [&](std::size_t count) {
        receiver.OnComm(kCommEventReceive, std::span(pending).first(count));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    };
    for (const std::string& path : options.files) {
        std::string reason;
        ForEachFileBlock(
            path,
            [&](std::span<const std::uint8_t> block) {
                pending.insert(pending.end(), block.begin(), block.end());
                if (options.chunk) {
                    while (pending.size() >= *options.chunk)
                        deliver(*options.chunk);
                    return;
                }
                // Up to the end of the last separator that has come whole.
                std::size_t end = 0;
                for (std::size_t at = 0;;) {
                    const std::size_t found = FindSeparatorPdu(pending, at);
                    if (found == kSeparatorNotFound)
                        break;
                    end = found + kSeparatorPdu.size();
                    at = end;
                }
                // A piece longer than any frame is delivered in parts, so that
                // a stream without separators is not held whole either.
                constexpr std::size_t kLongestHeld = std::size_t{1} << 20;
                if (end == 0 && pending.size() > kLongestHeld)
                    end = pending.size() - (kSeparatorPdu.size() - 1);
                if (end > 0)
                    deliver(end);
            },
            &reason);
        if (!reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }
    if (!pending.empty())
        deliver(pending.size());
    OutputOptions outputOptions;
    outputOptions.csv = options.csv;
    options.output->writer(state, outputOptions, out);
    return result;
}

// Writes the listing piece by piece while the files are decoded: the CSV
// header first, then per decoded frame its log line, its hex row or its
// record's row. Listings of the whole state (stats, tlm) are written at the
// end.
class StreamingListing {
public:
    static constexpr std::size_t kFramesKept = 4096;

    StreamingListing(const DecodeOptions& options, DecoderState& state, OutputSink& out)
        : m_options(options), m_state(state), m_out(out)
    {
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
        // Nothing is listed from the archive later: the frames go, a batch
        // at a time.
        if (m_state.frames.size() >= kFramesKept) {
            m_state.frames.clear();
            m_state.FrameLog.clear();
            m_state.HexFrameList.clear();
        }
    }

    long long finish()
    {
        if (!m_kind && !m_log && !m_hex) {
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

    const DecodeOptions& m_options;
    DecoderState& m_state;
    OutputSink& m_out;
    std::optional<TelemetryKind> m_kind;
    bool m_log = false;
    bool m_hex = false;
    std::int16_t m_lastCount = 0;
    long long m_rows = 0;
    long long m_dispatched = 0; // frames handed to the kind's decoder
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

DecodeResult DecodeAndWrite(const DecodeOptions& options, DecoderState& state, OutputSink& out)
{
    InitialiseDecoder(state);
    state.SourceFilter = options.sourceFilter;
    if (options.format == TelemetryFormat::Tnc)
        return DecodeTncStream(options, state, out);

    DecodeResult result;
    StreamingListing listing(options, state, out);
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
    const long long leftOut = listing.finish();
    if (!options.allRecords)
        result.recordsLeftOut = leftOut;
    return result;
}

} // namespace orvex::decode
