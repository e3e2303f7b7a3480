// SPDX-License-Identifier: GPL-3.0-or-later
// Reduced levels, kept in the archive beside the frames and written as frames
// are added. A bucket is a stretch of kLevelGrains seconds of on-board time
// for one kind (EPS, ADCS); per transceiver it holds the number of records,
// their first and last time and, per parameter of the kind, its minimum and
// its maximum (with the earliest time holding each) and its last value. A
// bucket keeps a level row only where the row reduces: when it holds at least
// kLevelRowRecords records. The records of a bucket without a row are read
// from the frames themselves, which costs at most 2 x kLevelRowRecords records
// per pixel column. Counts of every finest bucket, kept in blocks, tell a
// writer when a bucket reaches that size, without reading its frames.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "KeptFrame.h"
#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex::archive {

// The bucket lengths in seconds, finest first; each is twice the one before,
// so that a pixel column of any width spans one or two buckets of some grain.
inline constexpr std::size_t kLevelGrainCount = 14;
inline constexpr std::array<MissionTime, kLevelGrainCount> kLevelGrains{
    10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 10240, 20480, 40960, 81920};

// A bucket keeps a level row from this many records of its kind on (every
// transceiver's together).
inline constexpr std::int64_t kLevelRowRecords = 180;

// The counts of the finest buckets are kept in blocks of this many seconds
// (a grain, so that every bucket up to it lies in one block).
inline constexpr MissionTime kCountBlockSeconds = 2560;
inline constexpr std::size_t kCountBlockBuckets = 256;

// A parameter within one bucket. Raw values: the catalogue's divisors are
// positive, so the order of raw values is the order of values.
struct ParameterExtremes {
    int minRaw = 0;
    MissionTime minTime = 0; // the earliest frame holding minRaw
    int maxRaw = 0;
    MissionTime maxTime = 0;
    int lastRaw = 0; // of the latest frame (of equal times, the last archived)
    friend bool operator==(const ParameterExtremes&, const ParameterExtremes&) = default;
};

// One transceiver's records within a bucket.
struct LevelBucket {
    MissionTime grain = 0;
    MissionTime start = 0; // a multiple of grain
    int source = 0;
    int pduType = 0; // kEpsPduType or kAdcsPduType
    std::int64_t count = 0;
    MissionTime first = 0;
    MissionTime last = 0;
    // The kind's parameters, in catalogue order (KindParameters).
    std::vector<ParameterExtremes> parameters;
    friend bool operator==(const LevelBucket&, const LevelBucket&) = default;
};

// A bucket of one grain, kind and start: its records of every source
// (transceivers outside 0 to 7 are counted but carry no extremes), and each
// transceiver's bucket, ascending by source.
struct LevelRow {
    MissionTime grain = 0;
    int pduType = 0;
    MissionTime start = 0;
    std::int64_t count = 0;
    std::vector<LevelBucket> sources;
    friend bool operator==(const LevelRow&, const LevelRow&) = default;
};

// The catalogue indices of a kind's parameters, in catalogue order.
std::span<const int> KindParameters(TelemetryKind kind);
// The place of a parameter in its kind's list.
int KindSlot(int parameter);
TelemetryKind KindOfPduType(int pduType);
int PduTypeOf(TelemetryKind kind);
// Whether frames of this PDU type have records (EPS or ADCS).
bool HasRecords(int pduType);
// The index of grain in kLevelGrains; nothing for another length.
std::optional<std::size_t> GrainIndex(MissionTime grain);
// t rounded down to a multiple of grain.
MissionTime FloorTo(MissionTime t, MissionTime grain);

// Adds later into into: buckets of one grain, start, source and kind, the
// frames of later archived after those of into.
void MergeBucket(LevelBucket& into, const LevelBucket& later);
// The same for whole rows.
void MergeRow(LevelRow& into, const LevelRow& later);

// The kept form of a row, and back (grain, pduType and start set first);
// false for bytes that are no such row.
std::vector<std::uint8_t> EncodeLevelRow(const LevelRow& row);
bool DecodeLevelRow(LevelRow& row, std::span<const std::uint8_t> bytes);

// The records of every finest bucket of one block and kind.
struct CountBlock {
    int pduType = 0;
    MissionTime start = 0; // a multiple of kCountBlockSeconds
    std::array<std::int64_t, kCountBlockBuckets> counts{};
};
std::vector<std::uint8_t> EncodeCountBlock(const CountBlock& block);
bool DecodeCountBlock(CountBlock& block, std::span<const std::uint8_t> bytes);

// Rows of the grains [firstGrain, lastGrain] (indices into kLevelGrains)
// made from frames handed over in archive order.
class LevelBuilder {
public:
    explicit LevelBuilder(std::size_t firstGrain = 0, std::size_t lastGrain = kLevelGrainCount - 1);
    // A frame as kept (command byte first); other kinds than EPS and ADCS are
    // passed over.
    void add(std::span<const std::uint8_t> kissFrame);
    // Frames taken into the buckets held, and the finest buckets.
    std::size_t frames() const { return m_frames; }
    std::size_t rows() const { return m_finest.size(); }
    // The rows of every grain, ordered by kind, grain and start; the builder
    // is empty again.
    std::vector<LevelRow> take();

private:
    std::size_t m_firstGrain;
    std::size_t m_lastGrain;
    // The finest buckets by kind and start.
    std::map<std::pair<int, MissionTime>, LevelRow> m_finest;
    // The last row of each kind: frames of one bucket come together.
    std::array<LevelRow*, 2> m_recent{};
    KeptFrameBuffer m_buffer;
    std::size_t m_frames = 0;
};

// The new frames of a batch (EPS and ADCS), in archive order until their
// levels are written: their counts decide which buckets get or keep a row,
// and only those rows are made. The frames' bytes are the caller's, and stay
// where they are until then.
class LevelBatch {
public:
    void add(std::span<const std::uint8_t> kissFrame);
    std::size_t frames() const { return m_frames.size(); }
    void clear() { m_frames.clear(); }

    struct Held {
        std::span<const std::uint8_t> bytes;
        MissionTime time;
    };
    // The frames of a kind, ordered by time (of equal times, as archived).
    std::vector<Held> ofKind(int pduType) const;

private:
    std::vector<std::pair<int, Held>> m_frames; // kind, frame
};

// Frames a batch holds before its levels go to the archive: the memory of a
// batch's levels stays small however many frames it has.
inline constexpr std::size_t kLevelBatchFrames = 10000;

// What the levels are kept in: the statements of a back end.
class LevelStore {
public:
    virtual ~LevelStore() = default;
    // The count blocks of these starts that exist (ascending starts).
    virtual void readCountBlocks(int pduType, std::span<const MissionTime> starts,
                                 const std::function<void(CountBlock&&)>& onBlock) = 0;
    virtual void writeCountBlocks(std::span<const CountBlock> blocks) = 0;
    // The rows of one kind that exist of these grains and starts.
    virtual void readLevelRows(int pduType, std::span<const std::pair<MissionTime, MissionTime>> grainStarts,
                               const std::function<void(LevelRow&&)>& onRow) = 0;
    // Writes the rows, replacing those of the same grain, kind and start.
    virtual void writeLevelRows(std::span<const LevelRow> rows) = 0;
    // Every kept frame of a kind with an on-board time in [from, to], in
    // archive order, that the levels counted before the batch being counted
    // (none of the new frames of a writer's batch that are not counted yet).
    virtual void forEachKeptFrame(int pduType, MissionTime from, MissionTime to,
                                  const std::function<void(std::span<const std::uint8_t>)>& onFrame) = 0;
};

// Counts the frames of batch, new to the archive, into its levels and
// empties it: only the buckets they fall in are read and written. A bucket
// that reaches kLevelRowRecords is made from the frames counted before and
// the batch's. When levels are built from every frame kept, in time order,
// batchFrom is where the batch's frames begin: those before are counted.
void UpdateLevels(LevelStore& store, LevelBatch& batch, std::optional<MissionTime> batchFrom = std::nullopt);

} // namespace orvex::archive
