#include "ReaderSteps.h"

#include "CounterQuietObserver.h"
#include "SafeFiles.h"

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
                     StatsLists lists, std::string* problem)
{
    host.showWaitWindow();
    const InputRead read = ReadInputFile(path);
    const auto& bytes = read.bytes;
    if (bytes)
        DecodeWithQuietCounter(state, decode, *bytes);
    const std::string problemText = InputProblemText(path, read);
    if (problem)
        *problem = problemText;
    if (!problemText.empty())
        host.setStatusText(problemText);
    host.setTypeStatsList(TypeStatsList(state));
    if (lists == StatsLists::TypesAndSources)
        host.setList2(SourceStatsList(state));
    host.closeWaitWindow();
    host.selectParameter(kChartedParameter);
    host.drawParameterChart(kChartedParameter);
    return bytes.has_value();
}

void ReportInputProblems(ReaderHost& host, const std::vector<std::string>& problems)
{
    std::string text;
    int count = 0;
    for (const std::string& problem : problems) {
        if (problem.empty())
            continue;
        text += (text.empty() ? "" : "; ") + problem;
        ++count;
    }
    // One problem with the last file is on the status line already.
    if (count > 1 || (count == 1 && problems.back().empty()))
        host.setStatusText(text);
}

} // namespace orvex
