// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecoderState.h"

#include <algorithm>
#include <utility>

#include "IndexError.h"

namespace orvex {

namespace {

// Drops the rows before the first that shows `first` or a newer frame (rows
// show frames in the order they were decoded).
void DropRowsBefore(FrameIdList& rows, FrameId first)
{
    // A lower-bound binary search over ascending ids, which leaves low at the first row not older
    // than first. For example, rows {3, 5, 8} with first 6 end at low 2, so rows 3 and 5 go.
    std::size_t low = 0;
    std::size_t high = rows.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (rows[mid] < first)
            low = mid + 1;
        else
            high = mid;
    }
    rows.dropFront(low);
}

} // namespace

bool KeepNewestFrames(DecoderState& state, std::size_t frames, std::size_t bytes)
{
    FrameIdList& log = state.FrameLog;
    FrameIdList& hex = state.HexFrameList;
    // The work is skipped only when both lists are within the row limit and the archive within the
    // byte limit. Otherwise both ceilings apply in turn.
    const bool overFrames = log.size() > frames || hex.size() > frames;
    if (!overFrames && state.frames.keptBytes() <= bytes)
        return false;
    // The std::min keeps the subtraction from wrapping when a list has fewer rows than frames. For
    // example, 1200 rows with frames 1000 drops the 200 oldest.
    log.dropFront(log.size() - std::min(log.size(), frames));
    hex.dropFront(hex.size() - std::min(hex.size(), frames));
    // Rows showing frames older than this id would push the kept span over bytes, so both lists
    // lose them as well.
    const FrameId within = state.frames.firstIdWithin(bytes);
    DropRowsBefore(log, within);
    DropRowsBefore(hex, within);
    // Starting at size(), the next id, means two empty lists make dropOldest drop every frame
    // kept.
    FrameId oldest = state.frames.size();
    if (!log.empty())
        oldest = std::min(oldest, log.front());
    if (!hex.empty())
        oldest = std::min(oldest, hex.front());
    // Frames older than the oldest row of either list are freed. Frames between rows stay, because
    // the archive keeps one contiguous run of ids.
    state.frames.dropOldest(oldest);
    return true;
}

void ResetDecoder(DecoderState& state)
{
    state.frameCount = 0;
    state.adcsCount = 0;
    state.epsCount = 0;
    state.SourceCounts.fill(0);
    state.TypeHistogram.fill(0);
    state.epsFullReported = false;
    state.adcsFullReported = false;
    state.epsLeft = 0;
    state.adcsLeft = 0;
    // Raised so that a reader resuming work sees the counters were reset under it.
    ++state.revision;
}

void DecoderState::clear()
{
    ReceiveBuffer.clear();
    FrameLog.clear();
    HexFrameList.clear();
    frames.clear();
    EpsStore = {};
    AdcsStore = {};
    SourceFilter = kFilterNone;
    currentParameter = 0;
    currentInputPath.clear();
    currentInputIsTextDump = false;
    // Called last, after the stores are emptied: it reloads the source names and zeroes the counts
    // and left totals to match the empty stores.
    InitialiseDecoder(*this);
}

void InitialiseDecoder(DecoderState& state)
{
    for (int i = 0; i < kSourceCount; ++i)
        state.SourceNameTable[static_cast<std::size_t>(i)] =
            std::string(kSourceNames[static_cast<std::size_t>(i)]);
    ResetDecoder(state);
}

std::vector<std::string> TypeStatsList(const DecoderState& state)
{
    std::vector<std::string> rows;
    for (int t = 0; t < kPduTypeCount; ++t) {
        const auto count = state.TypeHistogram[static_cast<std::size_t>(t)];
        // Types never seen are skipped, and the rows come out in ascending type order.
        if (count >= 1)
            rows.push_back(std::to_string(t) + ": " + std::to_string(count));
    }
    return rows;
}

std::vector<std::string> SourceStatsList(const DecoderState& state)
{
    std::vector<std::string> rows;
    for (int s = 0; s < kSourceCount; ++s)
        rows.push_back(std::to_string(s) + ": " +
                       std::to_string(state.SourceCounts[static_cast<std::size_t>(s)]));
    return rows;
}

std::string FrameLogLine(const DecoderState& state, std::size_t row)
{
    // at() throws std::out_of_range for a row past the list's end.
    return state.frames.logLine(state.FrameLog.at(row));
}

std::string HexFrameListRow(const DecoderState& state, std::size_t row)
{
    return state.frames.hexDump(state.HexFrameList.at(row));
}

bool PassesSourceFilter(const DecoderState& state, int source)
{
    // Only 0 to 7 select one source. kFilterNone (-1) and kFilterAllSats (8) both fall through and
    // pass every source.
    if (state.SourceFilter >= 0 && state.SourceFilter <= 7)
        return source == state.SourceFilter;
    return true;
}

int RecordCount(const DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.epsCount : state.adcsCount;
}

std::uint64_t RecordsLeft(const DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.epsLeft : state.adcsLeft;
}

const TelemetryRecord& RecordAt(const DecoderState& state, TelemetryKind kind, int n)
{
    // 0 is accepted because it names the slot before record 1.
    if (n < 0 || n > kStoreCapacity)
        throw IndexError("record number", n, 0, kStoreCapacity);
    // The ring of kStoreCapacity + 1 slots: record 0, the slot before record
    // 1, is the one the next record takes when the store is full.
    constexpr std::uint64_t kSlots = kStoreCapacity + 1;
    // Reducing the left total first keeps the sum from overflowing. For example, with 2500 left:
    // 2500 % 1001 = 498, so record 1 is slot 499 and record 1000 is slot 497. With none left,
    // record n is slot n.
    const std::uint64_t slot = (RecordsLeft(state, kind) % kSlots + static_cast<std::uint64_t>(n)) % kSlots;
    return StoreOf(state, kind)[static_cast<std::size_t>(slot)];
}

TelemetryRecord& RecordAt(DecoderState& state, TelemetryKind kind, int n)
{
    // The non-const overload reuses the const lookup. The reference points into the store of the
    // state it was given non-const.
    return const_cast<TelemetryRecord&>(RecordAt(std::as_const(state), kind, n));
}

const TelemetryRecord* NewestRecord(const DecoderState& state, TelemetryKind kind)
{
    // The count is capped at the capacity, and the newest record is record number count.
    const int count = std::min(RecordCount(state, kind), kStoreCapacity);
    return count >= 1 ? &RecordAt(state, kind, count) : nullptr;
}

const RecordStore& StoreOf(const DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.EpsStore : state.AdcsStore;
}

RecordStore& StoreOf(DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.EpsStore : state.AdcsStore;
}

} // namespace orvex
