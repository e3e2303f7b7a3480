// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inputs.h"

#include <algorithm>
#include <span>
#include <utility>

#include "AlarmEpisodes.h"
#include "FileBlocks.h"
#include "FileSelection.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "PduLiveReceiver.h"
#include "PduStreamEvents.h"
#include "StreamingListing.h"
#include "TextDumpReader.h"

namespace orvex::decode {

namespace {

class QuietTncHost : public LiveHost {};

// All files joined into one stream, delivered as receive events (see
// PduStreamEvents; a hole of a sparse file as the zeros it reads as). Decoded
// pieces leave the receive buffer, so memory holds the open piece and the
// frames, never the files. Then the listing of the state.
DecodeResult DecodeTncStream(const DecodeOptions& options, const LimitsTable& limits, DecoderState& state,
                             OutputSink& out)
{
    DecodeResult result;
    QuietTncHost host;
    PduLiveReceiver receiver(state, host);
    receiver.setDropDecodedPieces(true);
    receiver.startReceiving();
    PduStreamEvents events(receiver, options.chunk);
    for (const std::string& path : options.files) {
        std::string reason;
        ForEachFileBlock(
            path, [&](std::span<const std::uint8_t> block) { events.bytes(block); }, &reason,
            [&](std::uint64_t zeros) { events.zeros(zeros); });
        if (!reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }
    events.finish();
    if (IsAlarmsOutput(options.output)) {
        const std::vector<AlarmEpisode> episodes = AlarmEpisodesOf(state, limits);
        WriteAlarmsCsv(episodes, options.csv, out);
        result.worstAlarm = WorstLevel(episodes);
        return result;
    }
    OutputOptions outputOptions;
    outputOptions.csv = options.csv;
    options.output->writer(state, outputOptions, out);
    return result;
}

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
    StreamingListing listing(*options.output, options.csv, options.allRecords, state, out, &limits);
    for (const std::string& path : options.files) {
        const bool textDump =
            options.format ? *options.format == TelemetryFormat::TextDump : IsTextDumpName(path);
        std::string reason;
        const bool read =
            textDump ? DecodeTextDumpFile(
                           state, path, [&](FrameId id) { listing.frameDecoded(id, std::nullopt); }, &reason)
                     : DecodeKissLog(path, state, listing, reason);
        if (!read || !reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }
    result.recordsLeftOut = listing.finish();
    result.worstAlarm = listing.worstAlarm();
    return result;
}

} // namespace orvex::decode
