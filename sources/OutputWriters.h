// SPDX-License-Identifier: GPL-3.0-or-later
// Every listing the decoder writes, in one table: the record CSVs (EPS,
// ADCS), the frame log, the hex list, the statistics, the TLM listing, the
// alarm episodes and the records in line protocol for time-series databases.
// orvex-decode takes its --output names and help from the table, the window
// its export writers. The pieces the writers are built of (CSV header and
// row, log line, hex row) are public too, so a tool that streams writes
// exactly the same bytes piece by piece.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DecoderState.h"

namespace orvex {

// Collects text and hands it on in large blocks: to a file, or appended to a
// string that the caller saves.
class OutputSink {
public:
    explicit OutputSink(std::FILE* file, std::size_t blockSize = std::size_t{1} << 20);
    explicit OutputSink(std::string& target);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(std::string_view text)
    {
        // Most pieces are a few characters: copied here, not through a call.
        if (text.size() <= 16 && m_pending.capacity() - m_pending.size() >= 16) {
            const std::size_t at = m_pending.size();
            m_pending.resize(at + text.size());
            for (std::size_t i = 0; i < text.size(); ++i)
                m_pending[at + i] = text[i];
        } else {
            m_pending.append(text);
        }
        if (m_pending.size() >= m_blockSize)
            writeBlock();
    }
    void write(char c)
    {
        m_pending.push_back(c);
        if (m_pending.size() >= m_blockSize)
            writeBlock();
    }
    // A CSV field (see CsvField), with nothing allocated when it needs no quotes.
    void writeCsvField(std::string_view text);
    // Writes what is pending and flushes the file; false once any write failed.
    bool flush();
    // The system's error number of the first failed write; 0 while none failed.
    int error() const { return m_error; }

private:
    void writeBlock();
    void failed();

    std::FILE* m_file = nullptr;
    std::string* m_target = nullptr;
    std::size_t m_blockSize = 0;
    std::string m_pending;
    bool m_failed = false;
    int m_error = 0;
};

// How the CSV time column is written: as the panel shows times
// (DD.MM.YYYY HH:MM:SS) or ISO 8601 UTC (2018-02-26T22:42:38Z).
enum class CsvTime { Mission, Iso };

// The reception time of a record (milliseconds since 1970-01-01 UTC), when
// one is known.
using ReceivedTime = std::optional<std::uint64_t>;

struct CsvOptions {
    CsvTime time = CsvTime::Mission;
    // Adds a last column "received": the record's reception time, ISO 8601
    // UTC with milliseconds, empty when there is none.
    bool received = false;
};

class LimitsTable;

// One cell of the parameter panel as shown: caption, value text, unit.
struct TlmCell {
    std::string caption;
    std::string value;
    std::string unit;
};

struct OutputOptions {
    CsvOptions csv;
    // With csv.received: the reception time of record n of a kind.
    std::function<ReceivedTime(TelemetryKind, int)> receivedOf;
    // TLM: the panel's cells as shown (index 0 unused). Empty: the panel of
    // EPS and ADCS record tlmRecord, as the window shows a record.
    std::vector<TlmCell> panel;
    int tlmRecord = 1;
    // alarms: the limits the records are judged by; none gives no episodes.
    const LimitsTable* limits = nullptr;
};

using OutputWriterFunction = void (*)(const DecoderState& state, const OutputOptions& options,
                                      OutputSink& out);

struct OutputWriter {
    std::string_view name;
    std::string_view help;
    OutputWriterFunction writer;
};

extern const std::array<OutputWriter, 8> kOutputWriters;

// The table entry of this name; nullptr when there is none.
const OutputWriter* FindOutputWriter(std::string_view name);

// A CSV field: as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// "record,source,time," then one column per parameter of the kind, named by
// CaptionWithUnit (and "received" when asked).
void WriteCsvHeader(TelemetryKind kind, const CsvOptions& options, OutputSink& out);
// The row of record `record` of the kind's store (RecordAt), numbered
// number: source, time, the values in the general number form.
void WriteCsvRow(const DecoderState& state, TelemetryKind kind, int record, int number,
                 const CsvOptions& options, ReceivedTime received, OutputSink& out);
// The header and one row per stored record, numbered from 1.
void WriteRecordsCsv(const DecoderState& state, TelemetryKind kind, const OutputOptions& options,
                     OutputSink& out);

// Line protocol (InfluxDB's), one line per record:
//   orvex_eps,satellite=A,transceiver=COM0 Bat0\ Temp=21.16,... 1797156000000000000
// the measurement orvex_eps or orvex_adcs; the tags satellite (A to D) and
// transceiver (COM0, COM1), or source=N for a source outside 0 to 7; a field
// per parameter of the kind, keyed by its caption (InfluxKey), its value as
// the CSV writes it, a flag as true or false; the on-board time in
// nanoseconds since 1970 UTC.
void WriteInfluxLine(const TelemetryRecord& record, TelemetryKind kind, OutputSink& out);
// Every stored record as a line: the EPS records, then the ADCS records.
void WriteInfluxLines(const DecoderState& state, OutputSink& out);
// A measurement, tag or field key as line protocol takes it: commas, equals
// signs and spaces escaped with a backslash.
std::string InfluxKey(std::string_view key);

// The log line and the hex list row of a frame, each ended by LF.
void WriteFrameLogLine(const DecoderState& state, FrameId id, OutputSink& out);
void WriteHexRow(const DecoderState& state, FrameId id, OutputSink& out);
// The FrameLog lines and the HexFrameList rows, one per line.
void WriteFrameLog(const DecoderState& state, OutputSink& out);
void WriteHexList(const DecoderState& state, OutputSink& out);
// "# types", the TypeStatsList rows, "# sources", the SourceStatsList rows.
void WriteStats(const DecoderState& state, OutputSink& out);

// TLM listing: lines ended by CR LF; title, rule, empty line, then one row per
// pair (1, 2), (3, 4), ... of cells[1..]; an odd last cell gets an empty
// partner. Widths count characters, not bytes (texts are UTF-8).
std::string TlmText(const std::vector<TlmCell>& cells);
// text followed by spaces up to width characters; a longer text stays whole.
std::string PadRight(std::string_view text, std::size_t width);
// The TLM file of an input: the file name's part before its first "." plus
// ".tlm"; a name without "." gets ".tlm" appended. Folder names are left alone.
std::string TlmOutputPath(std::string_view inputPath);
// The panel's cells for EPS record n and ADCS record n, as the window shows
// them (values with "." as decimal separator).
std::vector<TlmCell> PanelCells(const DecoderState& state, int n);

// A time as the CSV's time column writes it (IsoTimeText for iso).
std::string CsvTimeText(MissionTime t, CsvTime form);

} // namespace orvex
