// SPDX-License-Identifier: GPL-3.0-or-later
// All decoding state of one run: the current frame, counters, record stores,
// source names, the frame log and hex list, and the few shared selections.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FrameArchive.h"
#include "FrameBuffer.h"
#include "FrameIdList.h"
#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex {

inline constexpr int kStoreCapacity = 1000;
inline constexpr int kSourceCount = 8;
inline constexpr int kPduTypeCount = 256;
inline constexpr int kFilterAllSats = 8;
inline constexpr int kFilterNone = -1;

// How the core reports to whatever shows it. Every member has a quiet default,
// so tools and tests override only what they look at.
class DecoderObserver {
public:
    virtual ~DecoderObserver() = default;
    // DecodeFrame counted a frame: the frame counter shows the new frameCount.
    virtual void frameCountChanged(std::int32_t /*frameCount*/) {}
    // A record store is full; said once per kind until the next ResetDecoder.
    virtual void storeFull(TelemetryKind /*kind*/) {}
};

// One decoded EPS or ADCS frame: the frame's source index, its time, and the
// value of each parameter of its kind at that parameter's index (the places
// of the other kind stay 0). The catalogue sizes it.
struct TelemetryRecord {
    std::int16_t source = 0;
    MissionTime time = 0;
    std::array<double, kParameterCount + 1> values{};
};
using EpsRecord = TelemetryRecord;
using AdcsRecord = TelemetryRecord;

// 1001 slots. Until records leave a store (RecordsLeft is 0) slot n holds
// record n and slot 0 is unused; once they do, the slots form a ring, and
// RecordAt finds record n (see StoreRecord in FrameDecoder.cpp).
using RecordStore = std::array<TelemetryRecord, kStoreCapacity + 1>;
using PduTypeCounts = std::array<std::int32_t, kPduTypeCount>;
using SourceFrameCounts = std::array<std::int32_t, kSourceCount>;
using TransceiverNames = std::array<std::string, kSourceCount>;

inline constexpr std::array<std::string_view, kSourceCount> kSourceNames{
    "ORVEX A COM0 (QX7RMA)", "ORVEX A COM1 (QX7RMA)", "ORVEX B COM0 (QX7RMB)", "ORVEX B COM1 (QX7RMB)",
    "ORVEX C COM0 (QX7RMC)", "ORVEX C COM1 (QX7RMC)", "ORVEX D COM0 (QX7RMD)", "ORVEX D COM1 (QX7RMD)"};

// The items of the source selector; item k selects source k, item 8 all.
inline constexpr std::array<std::string_view, kSourceCount + 1> kSourceSelectorItems{
    "ORVEX A COM0", "ORVEX A COM1", "ORVEX B COM0", "ORVEX B COM1", "ORVEX C COM0",
    "ORVEX C COM1", "ORVEX D COM0", "ORVEX D COM1", "all sats"};

// Members with the program's historic names keep them (the tables and
// buffers FrameBuffer, FrameLog, HexFrameList, TypeHistogram,
// SourceCounts, SourceNameTable, EpsStore, AdcsStore, ReceiveBuffer and the
// SourceFilter); their types have names of their own, so that no member is
// named like its type. Every other member is a camelCase noun.
struct DecoderState {
    orvex::FrameBufferBytes FrameBuffer{};
    std::int32_t frameLength = 0;
    std::int32_t frameCount = 0;
    std::int16_t frameSource = 0;
    MissionTime frameTime = 0;

    // Every decoded frame's bytes and header fields, kept once. The log and
    // the hex list refer to them and render their text when asked.
    FrameArchive frames;
    FrameIdList FrameLog;     // one line per decoded frame
    FrameIdList HexFrameList; // one hex dump per decoded frame; emptied by clear() and the live ceiling

    orvex::PduTypeCounts TypeHistogram{};
    orvex::SourceFrameCounts SourceCounts{};
    orvex::TransceiverNames SourceNameTable{};

    orvex::RecordStore EpsStore{};
    std::int16_t epsCount = 0; // records kept, at most kStoreCapacity
    orvex::RecordStore AdcsStore{};
    std::int16_t adcsCount = 0;
    bool epsFullReported = false;
    bool adcsFullReported = false;
    // During live reception the stores roll: a full store keeps its newest
    // kStoreCapacity records, the oldest leaving as each new one comes.
    // Off (files), a full store takes no more records. The live framings set
    // it on each receive event, the file readers off before they read.
    bool storesRoll = false;
    // The records that left each store since the last ResetDecoder.
    std::uint64_t epsLeft = 0;
    std::uint64_t adcsLeft = 0;
    // Raised by every record stored (one decoded again included) and never
    // reset: a view can tell that the stores changed although their counts
    // did not.
    std::uint64_t recordsStored = 0;

    std::int16_t SourceFilter = kFilterNone;
    std::int16_t currentParameter = 0;
    std::string currentInputPath;
    // Whether currentInputPath came from "Open Text File", so that reading
    // it again uses the reader that read it first.
    bool currentInputIsTextDump = false;
    std::string imageDirectory;

    std::vector<std::uint8_t> ReceiveBuffer;
    std::int32_t receivedTotal = 0;

    // Raised by every ResetDecoder and DecodeFrame, so a reader that resumes
    // work can tell whether anything else changed the state meanwhile.
    std::uint64_t revision = 0;

    DecoderObserver* observer = nullptr;

    // File → Clear: empties the frames, the log and hex list, the receive
    // buffer and both stores, forgets the source filter, the current
    // parameter and the current input, and initialises the decoder again
    // (InitialiseDecoder). The received total, the image directory and the
    // observer stay.
    void clear();
};

// The live ceiling: the frame log and the hex list keep at most their
// newest `frames` rows, and of the frames they show only those that hold at
// most `bytes` (FrameArchive::keptBytes); the frame archive keeps what either
// still shows. False when nothing went.
bool KeepNewestFrames(DecoderState& state, std::size_t frames, std::size_t bytes);

// frameCount, epsCount, adcsCount, the records left, SourceCounts and
// TypeHistogram to 0; everything else stays.
void ResetDecoder(DecoderState& state);

// The start-up initialisation: source names, then ResetDecoder. (Captions and
// units come straight from the ParameterCatalogue wherever they are shown.)
void InitialiseDecoder(DecoderState& state);

// "t: count" for each PDU type seen, ascending.
std::vector<std::string> TypeStatsList(const DecoderState& state);
// "s: count" for the eight sources, zero counts included.
std::vector<std::string> SourceStatsList(const DecoderState& state);

// The FrameLog line of row (without CR LF) and the hex list row.
std::string FrameLogLine(const DecoderState& state, std::size_t row);
std::string HexFrameListRow(const DecoderState& state, std::size_t row);

// The number of records of kind in its store (epsCount or adcsCount).
int RecordCount(const DecoderState& state, TelemetryKind kind);
// The records of kind that left its store since the last ResetDecoder
// (epsLeft or adcsLeft): record n of the store is the (left + n)-th since.
std::uint64_t RecordsLeft(const DecoderState& state, TelemetryKind kind);
// The store of kind (EpsStore or AdcsStore).
const RecordStore& StoreOf(const DecoderState& state, TelemetryKind kind);
RecordStore& StoreOf(DecoderState& state, TelemetryKind kind);
// Record n (1 to kStoreCapacity, the oldest kept first) of kind's store;
// above the count it is whatever the slot holds. n outside 0 to
// kStoreCapacity throws IndexError.
const TelemetryRecord& RecordAt(const DecoderState& state, TelemetryKind kind, int n);
TelemetryRecord& RecordAt(DecoderState& state, TelemetryKind kind, int n);
// The newest record of kind, or nullptr while its store is empty.
const TelemetryRecord* NewestRecord(const DecoderState& state, TelemetryKind kind);

// Whether the frame source passes the SourceFilter (only records are filtered).
bool PassesSourceFilter(const DecoderState& state, int source);

} // namespace orvex
