// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputWriters.h"

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "AlarmEpisodes.h"
#include "IsoTime.h"
#include "MissionTime.h"
#include "NumberText.h"
#include "SourceNames.h"

namespace orvex {

OutputSink::OutputSink(std::FILE* file, std::size_t blockSize) : m_file(file), m_blockSize(blockSize)
{
    m_pending.reserve(m_blockSize + 4096);
}

// A string sink appends each block to target and never touches a file, so flush has nothing to
// fflush and cannot fail.
OutputSink::OutputSink(std::string& target) : m_target(&target), m_blockSize(std::size_t{1} << 16) {}

// The result of flush is dropped here; a caller that must know whether the output reached the file
// calls flush() itself first.
OutputSink::~OutputSink()
{
    flush();
}

void OutputSink::writeBlock()
{
    if (m_pending.empty())
        return;
    // Once a write has failed, later blocks are cleared unwritten, so m_error keeps the first
    // error; pending is cleared in every case.
    if (m_target)
        m_target->append(m_pending);
    else if (!m_failed && std::fwrite(m_pending.data(), 1, m_pending.size(), m_file) != m_pending.size())
        failed();
    m_pending.clear();
}

void OutputSink::failed()
{
    m_failed = true;
    // fwrite need not set errno, so EIO is recorded when errno is 0, keeping m_error nonzero after
    // any failure.
    m_error = errno != 0 ? errno : EIO;
}

void OutputSink::writeCsvField(std::string_view text)
{
    // The same test as CsvField, made here so a plain field is written without building a string.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        write(text);
    else
        write(CsvField(text));
}

bool OutputSink::flush()
{
    writeBlock();
    if (m_file && !m_failed && std::fflush(m_file) != 0)
        failed();
    return !m_failed;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    // A field with a comma, quote, CR or LF is quoted and each quote doubled: a"b,c becomes
    // "a""b,c".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

void WriteLines(const std::vector<std::string>& rows, OutputSink& out)
{
    for (const std::string& row : rows) {
        out.write(row);
        out.write('\n');
    }
}

// Counts characters, not bytes: "°C" (C2 B0 43) counts 2, which PadRight needs so columns line up
// with non-ASCII units.
std::size_t CharacterCount(std::string_view text)
{
    // UTF-8: every byte that does not continue a character starts one.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void WriteEps(const DecoderState& state, const OutputOptions& options, OutputSink& out)
{
    WriteRecordsCsv(state, TelemetryKind::Eps, options, out);
}

void WriteAdcs(const DecoderState& state, const OutputOptions& options, OutputSink& out)
{
    WriteRecordsCsv(state, TelemetryKind::Adcs, options, out);
}

void WriteLog(const DecoderState& state, const OutputOptions&, OutputSink& out)
{
    WriteFrameLog(state, out);
}

void WriteHex(const DecoderState& state, const OutputOptions&, OutputSink& out)
{
    WriteHexList(state, out);
}

void WriteStatistics(const DecoderState& state, const OutputOptions&, OutputSink& out)
{
    WriteStats(state, out);
}

void WriteTlm(const DecoderState& state, const OutputOptions& options, OutputSink& out)
{
    // A panel handed in through options is written as it is; only without one are the cells taken
    // from stored record tlmRecord.
    out.write(TlmText(options.panel.empty() ? PanelCells(state, options.tlmRecord) : options.panel));
}

void WriteAlarms(const DecoderState& state, const OutputOptions& options, OutputSink& out)
{
    // Without limits the episodes are judged against an empty table, whose judge gives nominal for
    // every parameter.
    const LimitsTable none;
    WriteAlarmsCsv(AlarmEpisodesOf(state, options.limits ? *options.limits : none), options.csv, out);
}

void WriteInflux(const DecoderState& state, const OutputOptions&, OutputSink& out)
{
    WriteInfluxLines(state, out);
}

} // namespace

// FindOutputWriter looks writers up here by name, so each name is what selects its writer; a name
// not listed gives nullptr.
const std::array<OutputWriter, 8> kOutputWriters{{
    {"eps", "CSV of the stored EPS records, one column per parameter", &WriteEps},
    {"adcs", "CSV of the stored ADCS records, one column per parameter", &WriteAdcs},
    {"log", "the frame log, one line per decoded frame", &WriteLog},
    {"hex", "the hex list, one hex dump per decoded frame", &WriteHex},
    {"stats", "the PDU type and source counts", &WriteStatistics},
    {"tlm", "the TLM listing of the parameter panel for record 1", &WriteTlm},
    {"alarms", "CSV of the alarm episodes of the stored records, judged by the limits", &WriteAlarms},
    {"influx", "line protocol for time-series databases: a line per stored record", &WriteInflux},
}};

const OutputWriter* FindOutputWriter(std::string_view name)
{
    const auto it = std::find_if(kOutputWriters.begin(), kOutputWriters.end(),
                                 [&](const OutputWriter& w) { return w.name == name; });
    return it == kOutputWriters.end() ? nullptr : &*it;
}

std::string CsvTimeText(MissionTime t, CsvTime form)
{
    return form == CsvTime::Mission ? TimestampText(t) : IsoTimeText(t);
}

void WriteCsvHeader(TelemetryKind kind, const CsvOptions& options, OutputSink& out)
{
    // The columns after time follow catalogue order filtered by kind, the same order ColumnsOf
    // gives WriteRow, so header and rows line up.
    out.write("record,source,time");
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        out.write(',');
        out.write(CsvField(CaptionWithUnit(param)));
    }
    if (options.received)
        out.write(",received");
    out.write('\n');
}

namespace {

// The value indices of a kind's parameters, in catalogue order.
struct KindColumns {
    std::array<std::uint16_t, kParameterCount + 1> index{};
    std::size_t count = 0;
};

const KindColumns& ColumnsOf(TelemetryKind kind)
{
    // Both tables are function-local statics built once on first use; any kind other than Eps gets
    // the ADCS columns.
    static const auto make = [](TelemetryKind k) {
        KindColumns columns;
        for (const ParameterRow& param : ParameterCatalogue)
            if (param.kind == k)
                columns.index[columns.count++] = static_cast<std::uint16_t>(param.index);
        return columns;
    };
    static const KindColumns eps = make(TelemetryKind::Eps);
    static const KindColumns adcs = make(TelemetryKind::Adcs);
    return kind == TelemetryKind::Eps ? eps : adcs;
}

// Texts of the values written last, by the value's bits. Decoded values are
// raw 16-bit counts over fixed divisors, so a long listing repeats the same
// values over and over; a text found here is copied, not made again.
class NumberTexts {
public:
    char* write(char* out, double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Multiplying by the 64-bit golden-ratio constant and keeping the top kBits bits picks one
        // of 4096 slots; a value landing on a taken slot replaces its entry.
        Entry& entry = m_entries[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
        // size 0 marks a slot never filled: a fresh slot has bits 0, the bits of +0.0, so without
        // this test 0.0 would copy an empty text. -0.0 has other bits and its own slot.
        if (entry.size == 0 || entry.bits != bits) {
            entry.bits = bits;
            entry.size = static_cast<std::uint8_t>(WriteGeneralNumber(entry.text, value) - entry.text);
        }
        // The whole text array is copied whatever the size, so out needs kGeneralNumberMaxSize
        // bytes of room; the row and number buffers are sized for that.
        std::memcpy(out, entry.text, sizeof entry.text);
        return out + entry.size;
    }

private:
    static constexpr int kBits = 12;
    struct Entry {
        std::uint64_t bits = 0;
        std::uint8_t size = 0;
        char text[kGeneralNumberMaxSize];
    };
    std::array<Entry, std::size_t{1} << kBits> m_entries{};
};

// A row is built in one buffer on the stack and written at once. None of its
// fields needs CSV quotes: numbers, the time (digits, '.', ':', ' ', 'T',
// '-', 'Z') and the received time.
void WriteRow(int number, const TelemetryRecord& record, TelemetryKind kind, const CsvOptions& options,
              ReceivedTime received, OutputSink& out)
{
    // Fixed part: up to 16 chars of record number, 8 of source, 32 of time and 32 of received
    // time, each with its comma or the newline; each column adds a comma and one full number text.
    constexpr std::size_t kFixedSize = 16 + 1 + 8 + 1 + 32 + 1 + 32 + 1;
    char row[kFixedSize + (kParameterCount + 1) * (kGeneralNumberMaxSize + 1)];
    char* at = std::to_chars(row, row + 16, number).ptr;
    *at++ = ',';
    at = std::to_chars(at, at + 8, record.source).ptr;
    *at++ = ',';
    if (options.time == CsvTime::Mission) {
        at = WriteTimestampText(at, record.time);
    } else {
        const std::string iso = IsoTimeText(record.time);
        // The ISO time is cut to its 32 reserved bytes.
        std::memcpy(at, iso.data(), std::min<std::size_t>(iso.size(), 32));
        at += std::min<std::size_t>(iso.size(), 32);
    }
    const KindColumns& columns = ColumnsOf(kind);
    // One cache per thread, kept across rows and calls.
    thread_local NumberTexts texts;
    for (std::size_t i = 0; i < columns.count; ++i) {
        *at++ = ',';
        at = texts.write(at, record.values[columns.index[i]]);
    }
    if (options.received) {
        *at++ = ',';
        // Without a received time the field stays empty but its comma is written, so every row has
        // the header's column count.
        if (received) {
            const std::string iso = IsoMillisecondsText(*received);
            std::memcpy(at, iso.data(), std::min<std::size_t>(iso.size(), 32));
            at += std::min<std::size_t>(iso.size(), 32);
        }
    }
    *at++ = '\n';
    out.write(std::string_view(row, static_cast<std::size_t>(at - row)));
}

} // namespace

namespace {

// The line's start and the keys of its fields, escaped once per kind.
struct InfluxKeys {
    std::string measurement;
    std::array<std::string, kParameterCount + 1> field{};
    // flag marks parameters shown as true/false; WriteInfluxLine writes them as booleans, true for
    // any nonzero value.
    std::array<bool, kParameterCount + 1> flag{};
};

const InfluxKeys& InfluxKeysOf(TelemetryKind kind)
{
    static const auto make = [](TelemetryKind k) {
        InfluxKeys keys;
        keys.measurement = k == TelemetryKind::Eps ? "orvex_eps" : "orvex_adcs";
        // Keys are made for every catalogue parameter whatever its kind; only the kind's own
        // columns are ever read.
        for (const ParameterRow& param : ParameterCatalogue) {
            const auto i = static_cast<std::size_t>(param.index);
            keys.field[i] = InfluxKey(param.caption);
            keys.flag[i] = param.display == DisplayRule::TrueFalse;
        }
        return keys;
    };
    static const InfluxKeys eps = make(TelemetryKind::Eps);
    static const InfluxKeys adcs = make(TelemetryKind::Adcs);
    return kind == TelemetryKind::Eps ? eps : adcs;
}

} // namespace

std::string InfluxKey(std::string_view key)
{
    std::string escaped;
    escaped.reserve(key.size() + 4);
    for (const char c : key) {
        if (c == ',' || c == '=' || c == ' ')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void WriteInfluxLine(const TelemetryRecord& record, TelemetryKind kind, OutputSink& out)
{
    const InfluxKeys& keys = InfluxKeysOf(kind);
    out.write(keys.measurement);
    // A source outside 0 to kSourceCount - 1 has no satellite or transceiver name and is tagged
    // with its number instead.
    if (record.source >= 0 && record.source < kSourceCount) {
        out.write(",satellite=");
        out.write(SatelliteLetter(record.source));
        out.write(",transceiver=");
        out.write(TransceiverName(record.source));
    } else {
        out.write(",source=");
        out.write(std::to_string(record.source));
    }
    const KindColumns& columns = ColumnsOf(kind);
    thread_local NumberTexts texts;
    // The first field follows a space, which ends the tags; the rest follow commas.
    char separator = ' ';
    for (std::size_t i = 0; i < columns.count; ++i) {
        const std::size_t index = columns.index[i];
        const double value = record.values[index];
        out.write(separator);
        separator = ',';
        out.write(keys.field[index]);
        out.write('=');
        if (keys.flag[index]) {
            out.write(value != 0 ? std::string_view("true") : std::string_view("false"));
        } else {
            char number[kGeneralNumberMaxSize];
            out.write(
                std::string_view(number, static_cast<std::size_t>(texts.write(number, value) - number)));
        }
    }
    char time[24];
    // Mission seconds become Unix seconds, then nanoseconds, the line protocol's default
    // precision; 24 chars hold any int64 text.
    const std::int64_t ns = (record.time + kUnixSecondsAtMissionEpoch) * 1'000'000'000;
    out.write(' ');
    out.write(std::string_view(
        time, static_cast<std::size_t>(std::to_chars(time, time + sizeof time, ns).ptr - time)));
    out.write('\n');
}

void WriteInfluxLines(const DecoderState& state, OutputSink& out)
{
    // All EPS records come first, then all ADCS records, each numbered from 1 up.
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        const int count = RecordCount(state, kind);
        for (int n = 1; n <= count; ++n)
            WriteInfluxLine(RecordAt(state, kind, n), kind, out);
    }
}

void WriteCsvRow(const DecoderState& state, TelemetryKind kind, int record, int number,
                 const CsvOptions& options, ReceivedTime received, OutputSink& out)
{
    // record picks the stored record; number is only what the first column shows, so a caller can
    // renumber the rows it selects.
    WriteRow(number, RecordAt(state, kind, record), kind, options, received, out);
}

void WriteRecordsCsv(const DecoderState& state, TelemetryKind kind, const OutputOptions& options,
                     OutputSink& out)
{
    WriteCsvHeader(kind, options.csv, out);
    const int count = RecordCount(state, kind);
    for (int n = 1; n <= count; ++n) {
        // receivedOf is asked only when the received column is wanted and a lookup was given;
        // otherwise the field stays empty.
        const ReceivedTime received =
            options.csv.received && options.receivedOf ? options.receivedOf(kind, n) : ReceivedTime{};
        WriteCsvRow(state, kind, n, n, options.csv, received, out);
    }
}

void WriteFrameLogLine(const DecoderState& state, FrameId id, OutputSink& out)
{
    out.write(state.frames.logLine(id));
    out.write('\n');
}

void WriteHexRow(const DecoderState& state, FrameId id, OutputSink& out)
{
    out.write(state.frames.hexDump(id));
    out.write('\n');
}

void WriteFrameLog(const DecoderState& state, OutputSink& out)
{
    for (const FrameId id : state.FrameLog)
        WriteFrameLogLine(state, id, out);
}

void WriteHexList(const DecoderState& state, OutputSink& out)
{
    for (const FrameId id : state.HexFrameList)
        WriteHexRow(state, id, out);
}

void WriteStats(const DecoderState& state, OutputSink& out)
{
    out.write("# types\n");
    WriteLines(TypeStatsList(state), out);
    out.write("# sources\n");
    WriteLines(SourceStatsList(state), out);
}

std::string PadRight(std::string_view text, std::size_t width)
{
    std::string padded(text);
    const std::size_t length = CharacterCount(text);
    // Text longer than width is kept whole, pushing the rest of the line right rather than being
    // cut.
    if (length < width)
        padded.append(width - length, ' ');
    return padded;
}

std::string TlmText(const std::vector<TlmCell>& cells)
{
    constexpr std::size_t kLineWidth = 55;
    // Every line, title and rule included, ends in CR LF whatever the platform.
    constexpr std::string_view kLineEnd = "\r\n";
    std::string text;
    text += PadRight("ORVEX Telemetry Decoder - by the ORVEX ground team", kLineWidth);
    text += kLineEnd;
    text.append(kLineWidth, '=');
    text += kLineEnd;
    text += kLineEnd;
    const TlmCell empty;
    // Cells from index 1 go two to a line, left and right; cell 0 is never written, and when the
    // cells after it are odd in number the last line has an empty right half.
    for (std::size_t i = 1; i < cells.size(); i += 2) {
        const TlmCell& left = cells[i];
        const TlmCell& right = i + 1 < cells.size() ? cells[i + 1] : empty;
        text += PadRight(left.caption, 32) + PadRight(left.value, 10) + PadRight(left.unit, 10) + " |  " +
                PadRight(right.caption, 32) + PadRight(right.value, 10) + PadRight(right.unit, 8);
        text += kLineEnd;
    }
    return text;
}

std::string TlmOutputPath(std::string_view inputPath)
{
    // Split at the last separator of either kind so that a "." in a folder
    // name never cuts the path.
    const std::size_t slash = inputPath.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // The extension starts at the first '.' of the file name: "logs/run.2.kss" gives
    // "logs/run.tlm", and "a.b/run" gives "a.b/run.tlm".
    const std::size_t dot = inputPath.find('.', nameStart);
    return std::string(inputPath.substr(0, dot)) + ".tlm";
}

std::vector<TlmCell> PanelCells(const DecoderState& state, int n)
{
    std::vector<TlmCell> cells(kParameterCount + 1);
    // n outside 1 to kStoreCapacity leaves every value empty while captions and units are still
    // filled.
    const bool inStore = n >= 1 && n <= kStoreCapacity;
    for (const ParameterRow& param : ParameterCatalogue) {
        TlmCell& cell = cells[static_cast<std::size_t>(param.index)];
        cell.caption = param.caption;
        cell.unit = param.unit;
        if (!inStore)
            continue;
        const double value = RecordAt(state, param.kind, n).values[static_cast<std::size_t>(param.index)];
        // Values are shown with '.' as the decimal point.
        cell.value = DisplayText(param.display, value, '.');
    }
    return cells;
}

} // namespace orvex
