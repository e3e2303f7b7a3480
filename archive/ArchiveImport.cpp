// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveImport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "CaptureWriter.h"
#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "HexDigit.h"
#include "IsoTime.h"
#include "KissDeframer.h"
#include "KissReader.h"
#include "PduLiveReceiver.h"
#include "PduStreamEvents.h"
#include "SafeFiles.h"
#include "TelemetryWriters.h"
#include "TextDumpReader.h"

namespace orvex::archive {

namespace {

std::uint64_t UnixMilliseconds(MissionTime t)
{
    return static_cast<std::uint64_t>(t + kUnixSecondsAtMissionEpoch) * 1000;
}

std::optional<std::vector<std::uint8_t>> HexFrame(std::string_view hex)
{
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t'))
        hex.remove_suffix(1);
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes{0x00}; // the KISS command byte of a data frame
    bytes.reserve(hex.size() / 2 + 1);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        if (bytes.size() < kKissKeptBytes)
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::vector<std::string_view> Split(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        fields.push_back(
            line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return fields;
        start = at + 1;
    }
}

// Collects frames into batches and adds each batch in one transaction,
// whatever the stations of its frames.
class BatchWriter {
public:
    BatchWriter(Archive& archive, std::string file, const ImportOptions& options, ImportResult& result)
        : m_archive(archive), m_file(std::move(file)), m_options(options), m_result(result)
    {
        m_origin.station = options.station;
        m_origin.file = m_file;
    }

    void add(std::span<const std::uint8_t> frame, std::uint64_t received, const std::string& station)
    {
        // The batch's bytes in one buffer: no allocation per frame.
        m_places.push_back({m_bytes.size(), frame.size(), received, stationIndex(station)});
        m_bytes.insert(m_bytes.end(), frame.begin(), frame.end());
        ++m_result.framesRead;
        if (m_places.size() >= m_options.batchFrames)
            flush();
    }

    void flush()
    {
        if (m_places.empty())
            return;
        m_batch.clear();
        for (const Place& place : m_places)
            m_batch.push_back(IncomingFrame{std::span(m_bytes).subspan(place.offset, place.size),
                                            place.received, place.station});
        const AddResult added = m_archive.addFrames(m_batch, m_origin);
        m_result.framesNew += added.added;
        m_places.clear();
        m_bytes.clear();
        m_origin.otherStations.clear();
    }

private:
    int stationIndex(const std::string& station)
    {
        if (station == m_origin.station)
            return -1;
        std::vector<std::string>& others = m_origin.otherStations;
        const auto found = std::find(others.begin(), others.end(), station);
        if (found != others.end())
            return static_cast<int>(found - others.begin());
        others.push_back(station);
        return static_cast<int>(others.size() - 1);
    }

    Archive& m_archive;
    std::string m_file;
    const ImportOptions& m_options;
    ImportResult& m_result;
    ReceptionOrigin m_origin;
    struct Place {
        std::size_t offset;
        std::size_t size;
        std::uint64_t received;
        int station;
    };
    std::vector<Place> m_places;
    std::vector<std::uint8_t> m_bytes;
    std::vector<IncomingFrame> m_batch;
};

// Reports the bytes read of the file after each block.
class Progress {
public:
    Progress(const ImportOptions& options, const std::string& path) : m_options(options)
    {
        std::error_code error;
        m_total = std::filesystem::file_size(path, error);
        if (error)
            m_total = 0;
    }
    void block(std::uint64_t bytes)
    {
        m_done += bytes;
        if (m_options.progress)
            m_options.progress(m_done, m_total);
    }

private:
    const ImportOptions& m_options;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
};

// The file's blocks to onBlock and the length of each hole of a sparse file
// (which reads as zeros) to onHole, with progress; the problem reading it,
// if any.
std::string ReadBlocks(const std::string& path, const ImportOptions& options,
                       const std::function<void(std::span<const std::uint8_t>)>& onBlock,
                       const std::function<void(std::uint64_t zeros)>& onHole)
{
    Progress progress(options, path);
    std::string reason;
    ForEachFileBlock(
        path,
        [&](std::span<const std::uint8_t> block) {
            onBlock(block);
            progress.block(block.size());
        },
        &reason,
        [&](std::uint64_t zeros) {
            onHole(zeros);
            progress.block(zeros);
        });
    return reason;
}

std::string ImportKiss(const std::string& path, BatchWriter& writer, const ImportOptions& options)
{
    std::uint64_t pending = 0; // the reception time of the next data frame
    KissDeframer deframer;
    return ReadBlocks(
        path, options,
        [&](std::span<const std::uint8_t> block) {
            deframer.feed(block, [&](const KissFrameView& frame) {
                if (const auto received = ReceptionTimeOf(frame)) {
                    pending = *received;
                    return;
                }
                if (frame.kept[0] == kReceptionTimeCommand)
                    return; // passed over like any such frame
                writer.add(frame.kept, std::exchange(pending, 0), options.station);
            });
        },
        [&](std::uint64_t zeros) { deframer.feedZeros(zeros); });
}

// A frame the decoder placed from index 0 (a text dump PDU, a TNC piece) as
// the capture keeps it: a KISS data frame.
void AddPiece(const DecoderState& state, FrameId id, BatchWriter& writer, const ImportOptions& options)
{
    std::vector<std::uint8_t> frame = KissFrameOfPiece(state.frames.bytes(id));
    if (!frame.empty())
        writer.add(frame, 0, options.station);
}

std::string ImportTextDump(const std::string& path, BatchWriter& writer, const ImportOptions& options)
{
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    TextDumpDecoder decoder(*state, [&](FrameId id) {
        AddPiece(*state, id, writer, options);
        if (state->frames.size() >= 4096) {
            state->frames.clear();
            state->FrameLog.clear();
            state->HexFrameList.clear();
        }
    });
    std::string problem = ReadBlocks(
        path, options, [&](std::span<const std::uint8_t> block) { decoder.feed(block); },
        [&](std::uint64_t zeros) { decoder.feedZeros(zeros); });
    decoder.finish();
    // Lines too long to hold a frame are named, as orvex-decode names them.
    return problem.empty() ? decoder.skippedLinesText() : problem;
}

class QuietLiveHost : public LiveHost {};

std::string ImportTncStream(const std::string& path, BatchWriter& writer, const ImportOptions& options)
{
    // The stream is cut into pieces as the live receiver cuts it, read in
    // blocks; each piece is added once it is complete, and the frames added
    // are let go, so that memory does not grow with the file.
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    QuietLiveHost host;
    PduLiveReceiver receiver(*state, host);
    receiver.setDropDecodedPieces(true);
    receiver.startReceiving();
    std::size_t added = 0; // the frame log's pieces added so far
    const auto addLogged = [&] {
        for (; added < state->FrameLog.size(); ++added)
            AddPiece(*state, state->FrameLog[added], writer, options);
    };
    // After an event that ended with a separator no piece is open: the log
    // holds complete pieces only, and a new reception from here cuts and
    // decodes the rest of the stream alike.
    PduStreamEvents events(receiver, std::nullopt, [&] {
        if (!state->ReceiveBuffer.empty())
            return;
        addLogged();
        state->frames.clear();
        state->FrameLog.clear();
        state->HexFrameList.clear();
        receiver.startReceiving();
        added = 0;
    });
    std::string problem = ReadBlocks(
        path, options, [&](std::span<const std::uint8_t> block) { events.bytes(block); },
        [&](std::uint64_t zeros) { events.zeros(zeros); });
    // The piece after the last separator is complete at the end.
    events.finish();
    addLogged();
    return problem;
}

std::string ImportFrameExport(const std::string& path, BatchWriter& writer, const ImportOptions& options)
{
    // A frame line is a few kilobytes at most: a line longer than this is no
    // frame line, and is passed over to its end without being kept.
    constexpr std::size_t kLongestLine = std::size_t{1} << 16;
    std::string partial;
    bool tooLong = false; // the open line
    std::uint64_t lineNumber = 0;
    std::string problem;
    auto line = [&](std::string_view text) {
        ++lineNumber;
        const bool longLine = std::exchange(tooLong, false);
        if (!longLine && (text.empty() || text == "\r"))
            return;
        const std::optional<FrameLine> parsed = longLine ? std::nullopt : ParseFrameLine(text);
        if (!parsed) {
            if (problem.empty())
                problem = "line " + std::to_string(lineNumber) + ": not a frame line";
            return;
        }
        writer.add(parsed->bytes, parsed->received,
                   parsed->observer.empty() ? options.station : parsed->observer);
    };
    // Whether the open line, count bytes longer, is still kept.
    auto lengthen = [&](std::uint64_t count) {
        if (!tooLong && partial.size() + count > kLongestLine) {
            tooLong = true;
            partial.clear();
        }
        return !tooLong;
    };
    std::string reason = ReadBlocks(
        path, options,
        [&](std::span<const std::uint8_t> block) {
            std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
            for (;;) {
                const std::size_t lf = text.find('\n');
                const std::string_view head = text.substr(0, lf);
                if (!lengthen(head.size())) {
                    if (lf != std::string_view::npos)
                        line({});
                } else if (lf == std::string_view::npos) {
                    partial.append(head); // the line goes on in the next block
                } else if (partial.empty()) {
                    line(head);
                } else {
                    partial.append(head);
                    line(partial);
                    partial.clear();
                }
                if (lf == std::string_view::npos)
                    return;
                text.remove_prefix(lf + 1);
            }
        },
        [&](std::uint64_t zeros) {
            if (lengthen(zeros))
                partial.append(static_cast<std::size_t>(zeros), '\0');
        });
    if (tooLong || !partial.empty())
        line(partial);
    return reason.empty() ? problem : reason;
}

// Whether the file's first line is a frame export line.
bool LooksLikeFrameExport(const std::string& path)
{
    // Its first line, up to 4097 bytes.
    InputFile file(path);
    std::vector<std::uint8_t> start(4097);
    const std::size_t have = file.readFull(start);
    const std::string_view text(reinterpret_cast<const char*>(start.data()), have);
    return ParseFrameLine(text.substr(0, text.find('\n'))).has_value();
}

} // namespace

std::optional<FrameLine> ParseFrameLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    FrameLine parsed;
    std::optional<MissionTime> time;
    std::optional<std::vector<std::uint8_t>> bytes;
    const std::vector<std::string_view> bars = Split(line, '|');
    if (bars.size() == 2 || bars.size() == 4) {
        // "YYYY-MM-DD HH:MM:SS": the time of day is required.
        if (bars[0].size() != 19 || bars[0][10] != ' ')
            return std::nullopt;
        time = ParseIsoTime(bars[0]);
        bytes = HexFrame(bars[1]);
        if (bars.size() == 4)
            parsed.observer = std::string(bars[3]);
    } else {
        // YYYYMMDDTHH:MM:SSZ,OBSERVER,HEX
        const std::vector<std::string_view> commas = Split(line, ',');
        if (commas.size() != 3 || commas[0].size() != 18 || commas[0][8] != 'T' || commas[0][17] != 'Z')
            return std::nullopt;
        const std::string_view t = commas[0];
        const std::string dashed = std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2)) + "-" +
                                   std::string(t.substr(6, 2)) + " " + std::string(t.substr(9, 8));
        time = ParseIsoTime(dashed);
        parsed.observer = std::string(commas[1]);
        bytes = HexFrame(commas[2]);
    }
    if (!time || !bytes)
        return std::nullopt;
    parsed.bytes = std::move(*bytes);
    parsed.received = UnixMilliseconds(*time);
    return parsed;
}

} // namespace orvex::archive

namespace orvex::archive {

ImportResult ImportFile(Archive& archive, const std::string& path, const ImportOptions& options)
{
    ImportResult result;
    if (const std::optional<std::string> problem = InputPathProblem(path)) {
        result.problem = *problem;
        return result;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string file = error ? path : absolute.lexically_normal().string();
    TelemetryFormat format = options.format ? *options.format : FormatOfFileName(path);
    if (!options.format && format != TelemetryFormat::Tnc && LooksLikeFrameExport(path))
        format = TelemetryFormat::FrameExport;

    BatchWriter writer(archive, file, options, result);
    switch (format) {
    case TelemetryFormat::Kiss: result.problem = ImportKiss(path, writer, options); break;
    case TelemetryFormat::TextDump: result.problem = ImportTextDump(path, writer, options); break;
    case TelemetryFormat::Tnc: result.problem = ImportTncStream(path, writer, options); break;
    case TelemetryFormat::FrameExport: result.problem = ImportFrameExport(path, writer, options); break;
    }
    writer.flush();
    return result;
}

} // namespace orvex::archive
