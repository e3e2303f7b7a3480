#include "ReaderSteps.h"

#include "CounterQuietObserver.h"
#include "FileBytes.h"

namespace orvex {

namespace {

// The parameter selected and charted after every file.
constexpr int kChartedParameter = 17;

// A file of many frames would redraw the counter for each one: it is told the
// last count once, after the whole file (or when a message comes first).
void DecodeWithQuietCounter(DecoderState& state, FileDecoder decode, std::span<const std::uint8_t> bytes)
{
    CounterQuietObserver quiet(state);
    try {
        decode(state, bytes);
    } catch (...) {
        quiet.forwardPending();
        throw;
    }
    quiet.forwardPending();
}

} // namespace

bool AcceptSelection(ReaderHost& host, DialogOutcome outcome, const std::string& selection)
{
    if (outcome == DialogOutcome::Cancelled)
        return false; // nothing is read again, reset or cleared
    if (outcome == DialogOutcome::SelectionTooLong || selection.size() > kSelectionCapacity) {
        host.showMessage(kTooManyFilesMessage);
        return false;
    }
    return true;
}

bool ReadAndHandOver(DecoderState& state, ReaderHost& host, const std::string& path, FileDecoder decode,
                     StatsLists lists)
{
    host.showWaitWindow();
    const auto bytes = ReadFileBytes(path);
    if (bytes)
        DecodeWithQuietCounter(state, decode, *bytes);
    host.setTypeStatsList(TypeStatsList(state));
    if (lists == StatsLists::TypesAndSources)
        host.setSourceStatsList(SourceStatsList(state));
    host.closeWaitWindow();
    host.selectParameter(kChartedParameter);
    host.drawParameterChart(kChartedParameter);
    return bytes.has_value();
}

} // namespace orvex
