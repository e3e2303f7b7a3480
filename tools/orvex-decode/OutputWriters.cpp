/*
 * Buffers listing text in OutputSink and turns a decoded DecoderState into record CSVs, the frame
 * log, the hex list or the statistics. Every writer goes through OutputSink::write, which collects
 * text until at least blockSize bytes are pending and then hands them to fwrite. flush writes the
 * rest and calls fflush. The first failure sticks, so later blocks are dropped and flush returns
 * false. WriteOutput picks the writer for an OutputKind.
 */
#include "OutputWriters.h"

#include "MissionTime.h"
#include "NumberText.h"

namespace orvex::decode {

OutputSink::OutputSink(std::FILE* file, std::size_t blockSize) : m_file(file), m_blockSize(blockSize)
{
    // Reserving 4096 bytes past the block size lets a write that crosses the threshold by a short
    // piece land without reallocating; a longer write still grows the buffer.
    m_pending.reserve(m_blockSize + 4096);
}

OutputSink::~OutputSink()
{
    // The result of this flush is lost, so callers that must report a write error call flush
    // themselves before the sink is destroyed.
    flush();
}

void OutputSink::writeBlock()
{
    if (m_pending.empty())
        return;
    // After the first failed fwrite, every later block is discarded instead of written, so the
    // file never continues after a gap; the pending text is cleared either way.
    if (!m_failed && std::fwrite(m_pending.data(), 1, m_pending.size(), m_file) != m_pending.size())
        m_failed = true;
    m_pending.clear();
}

void OutputSink::write(std::string_view text)
{
    m_pending.append(text);
    // The size is checked after appending, so a block can exceed m_blockSize by as much as the
    // last piece written.
    if (m_pending.size() >= m_blockSize)
        writeBlock();
}

void OutputSink::write(char c)
{
    m_pending.push_back(c);
    if (m_pending.size() >= m_blockSize)
        writeBlock();
}

bool OutputSink::flush()
{
    writeBlock();
    if (!m_failed && std::fflush(m_file) != 0)
        m_failed = true;
    return !m_failed;
}

std::string CsvField(std::string_view text)
{
    // Example: the text a"b becomes "a""b" with the inner quote doubled, while 1.5 is returned
    // unchanged.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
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

void WriteCsvHeader(TelemetryKind kind, OutputSink& out)
{
    out.write("record,source,time");
    for (const ParameterSpec& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        out.write(',');
        out.write(CsvField(CaptionWithUnit(param)));
    }
    out.write('\n');
}

void WriteCsvRow(int number, const TelemetryRecord& record, TelemetryKind kind, OutputSink& out)
{
    out.write(std::to_string(number));
    out.write(',');
    out.write(CsvField(std::to_string(record.source)));
    out.write(',');
    out.write(CsvField(TimestampText(record.time)));
    for (const ParameterSpec& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        out.write(',');
        out.write(GeneralNumberText(record.values[static_cast<std::size_t>(param.index)]));
    }
    out.write('\n');
}

} // namespace

void WriteRecordsCsv(const DecoderState& state, TelemetryKind kind, OutputSink& out)
{
    WriteCsvHeader(kind, out);
    const RecordStore& store = StoreOf(state, kind);
    // Records are read from slots 1 to RecordCount inclusive, and the CSV record number is the
    // slot index itself.
    for (int n = 1; n <= RecordCount(state, kind); ++n)
        WriteCsvRow(n, store[static_cast<std::size_t>(n)], kind, out);
}

void WriteFrameLog(const DecoderState& state, OutputSink& out)
{
    for (std::size_t row = 0; row < state.FrameLog.size(); ++row) {
        out.write(FrameLogLine(state, row));
        out.write('\n');
    }
}

void WriteHexList(const DecoderState& state, OutputSink& out)
{
    for (std::size_t row = 0; row < state.HexFrameList.size(); ++row) {
        out.write(HexFrameListRow(state, row));
        out.write('\n');
    }
}

void WriteStats(const DecoderState& state, OutputSink& out)
{
    out.write("# types\n");
    for (const std::string& row : TypeStatsList(state)) {
        out.write(row);
        out.write('\n');
    }
    out.write("# sources\n");
    for (const std::string& row : SourceStatsList(state)) {
        out.write(row);
        out.write('\n');
    }
}

void WriteOutput(OutputKind kind, const DecoderState& state, OutputSink& out)
{
    switch (kind) {
    case OutputKind::Eps: WriteRecordsCsv(state, TelemetryKind::Eps, out); break;
    case OutputKind::Adcs: WriteRecordsCsv(state, TelemetryKind::Adcs, out); break;
    case OutputKind::Log: WriteFrameLog(state, out); break;
    case OutputKind::Hex: WriteHexList(state, out); break;
    case OutputKind::Stats: WriteStats(state, out); break;
    }
}

} // namespace orvex::decode
