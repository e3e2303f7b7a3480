#include "ReaderSteps.h"

#include "CounterQuietObserver.h"

namespace orvex {

namespace {

// The parameter selected and charted after every file.
constexpr int kChartedParameter = 17;

// A file of many frames would redraw the counter for each one: it is told the
// last count once, after the whole file (or when a message comes first).
bool DecodeWithQuietCounter(DecoderState& state, FileDecoder decode, const std::string& path)
{
    CounterQuietObserver quiet(state);
    bool read = false;
    try {
        read = decode(state, path);
    } catch (...) {
        quiet.forwardPending();
        throw;
    }
    quiet.forwardPending();
    return read;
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
    const bool read = DecodeWithQuietCounter(state, decode, path);
    host.setTypeStatsList(TypeStatsList(state));
    if (lists == StatsLists::TypesAndSources)
        host.setSourceStatsList(SourceStatsList(state));
    host.closeWaitWindow();
    host.selectParameter(kChartedParameter);
    host.drawParameterChart(kChartedParameter);
    return read;
}

} // namespace orvex
