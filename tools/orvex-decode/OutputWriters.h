// The listings orvex-decode writes: record CSV, frame log, hex list and
// statistics. Every line ends in LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "Arguments.h"
#include "DecoderState.h"

namespace orvex::decode {

// Collects text and hands it to the file in large blocks.
class OutputSink {
public:
    explicit OutputSink(std::FILE* file, std::size_t blockSize = std::size_t{1} << 20);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(std::string_view text);
    void write(char c);
    // Writes what is pending and flushes the file; false once any write failed.
    bool flush();

private:
    void writeBlock();

    std::FILE* m_file;
    std::size_t m_blockSize;
    std::string m_pending;
    bool m_failed = false;
};

// A CSV field: as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// "record,source,time," then one column per parameter of the kind, named by
// CaptionWithUnit; one row per stored record: record number from 1, source,
// time text, the values in the general number form.
void WriteRecordsCsv(const DecoderState& state, TelemetryKind kind, OutputSink& out);
// The FrameLog lines and the HexFrameList rows, one per line.
void WriteFrameLog(const DecoderState& state, OutputSink& out);
void WriteHexList(const DecoderState& state, OutputSink& out);
// "# types", the TypeStatsList rows, "# sources", the SourceStatsList rows.
void WriteStats(const DecoderState& state, OutputSink& out);

void WriteOutput(OutputKind kind, const DecoderState& state, OutputSink& out);

} // namespace orvex::decode
