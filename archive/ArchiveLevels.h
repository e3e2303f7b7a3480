// SPDX-License-Identifier: GPL-3.0-or-later
// Reduced levels, kept in the archive beside the frames and written as frames
// are added: for every bucket of kLevelGrains seconds of on-board time, every
// source and every kind (EPS, ADCS), the number of frames, their first and
// last time and, per parameter of the kind, its minimum and its maximum (with
// the earliest time holding each) and its last value. Values are read from the
// kept bytes as the export reads them, so a range of whole buckets is summed
// up and drawn from a few rows in place of every frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "FrameBuffer.h"
#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex::archive {

// The bucket lengths in seconds, finest first; each divides the next.
inline constexpr std::array<MissionTime, 4> kLevelGrains{10, 60, 600, 3600};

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

// The catalogue indices of a kind's parameters, in catalogue order.
std::span<const int> KindParameters(TelemetryKind kind);
// The place of a parameter in its kind's list.
int KindSlot(int parameter);
TelemetryKind KindOfPduType(int pduType);
int PduTypeOf(TelemetryKind kind);

// Adds later into into: buckets of one grain, start, source and kind, the
// frames of later archived after those of into.
void MergeBucket(LevelBucket& into, const LevelBucket& later);

// The kept form of a bucket's parameters, and back (grain and pduType set
// first); false for bytes of another length.
std::vector<std::uint8_t> EncodeExtremes(const LevelBucket& bucket);
bool DecodeExtremes(LevelBucket& bucket, std::span<const std::uint8_t> bytes);

// Buckets of every grain made from frames handed over in archive order.
class LevelBuilder {
public:
    // A frame as kept (command byte first); other kinds than EPS and ADCS are
    // passed over.
    void add(std::span<const std::uint8_t> kissFrame);
    // Finest buckets held.
    std::size_t size() const { return m_finest.size(); }
    // The buckets of every grain, ordered by grain, kind, start and source;
    // the builder is empty again.
    std::vector<LevelBucket> take();

private:
    std::map<std::tuple<int, MissionTime, int>, LevelBucket> m_finest; // kind, start, source
    std::array<std::array<LevelBucket*, 256>, 2> m_recent{};           // per kind and source
    FrameBufferBytes m_buffer{};
    std::size_t m_kept = 0; // bytes of the frame before, from index 1
};

// Finest buckets held before a writer hands them to the archive.
inline constexpr std::size_t kLevelBucketsPerWrite = 4096;

} // namespace orvex::archive
