// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReaderSteps.h"

#include "CounterQuietObserver.h"
#include "SafeFiles.h"

namespace orvex {

namespace {

// A file of many frames would redraw the counter for each one: it is told the
// last count once, after the whole file (or when a message comes first).
bool DecodeWithQuietCounter(DecoderState& state, ReaderHost& host, FileDecoder decode,
                            const std::string& path, std::string& reason)
{
    CounterQuietObserver quiet(state);
    bool read = false;
    try {
        read = decode(
            state, path, [&host] { host.keepResponding(); }, &reason);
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
                     StatsLists lists, std::optional<ReadError>* problem)
{
    host.showWaitWindow();
    // A file's records fill the stores up to their capacity; they roll only
    // during live reception.
    state.storesRoll = false;
    std::string reason;
    const bool read = DecodeWithQuietCounter(state, host, decode, path, reason);
    const std::optional<ReadError> error =
        reason.empty() ? std::nullopt : std::optional<ReadError>(ReadError{path, reason});
    if (problem)
        *problem = error;
    if (error)
        host.setStatusText(error->text());
    host.setTypeStatsList(TypeStatsList(state));
    if (lists == StatsLists::TypesAndSources)
        host.setSourceStatsList(SourceStatsList(state));
    host.closeWaitWindow();
    host.selectParameter(kDefaultParameter);
    host.drawParameterChart(kDefaultParameter);
    return read;
}

void ReportInputProblems(ReaderHost& host, const std::vector<std::optional<ReadError>>& problems)
{
    std::string text;
    int count = 0;
    for (const std::optional<ReadError>& problem : problems) {
        if (!problem)
            continue;
        text += (text.empty() ? "" : "; ") + problem->text();
        ++count;
    }
    // One problem with the last file is on the status line already.
    if (count > 1 || (count == 1 && !problems.back()))
        host.setStatusText(text);
}

} // namespace orvex
