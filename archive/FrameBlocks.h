// SPDX-License-Identifier: GPL-3.0-or-later
// Frames kept in blocks. A block holds frames that follow one another in
// archive order (on-board time, then the order they were first archived),
// with every reception of each, packed into one row of some 16 KiB: a row
// per block, not per frame.
//
// A block's key is the on-board time of its first frame and a number among
// the blocks that begin in that second. The blocks that hold frames of
// second t are the last block before (t, 0) and every block (t, n): a batch
// reads those, adds its frames and writes back the blocks that changed.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "MissionTime.h"
#include "PackedBytes.h"

namespace orvex::archive {

struct BlockKey {
    MissionTime time = 0;
    std::int64_t seq = 0;
    friend auto operator<=>(const BlockKey&, const BlockKey&) = default;
};
// Blocks that begin in one second, and the latest on-board time kept.
inline constexpr std::int64_t kBlockSeqs = std::int64_t{1} << 17;
inline constexpr MissionTime kLastFrameTime = (MissionTime{1} << 44) - 1;
// A block ends at a new second once it holds this many bytes of frames or
// this many frames; within a second only at four times as many.
inline constexpr std::size_t kBlockBytes = 16384;
inline constexpr std::size_t kBlockFrames = 512;

// One reception of a frame: the station's and the file's ids and the
// reception time (ms since 1970 UTC, 0 when unknown).
struct Reception {
    std::int64_t station = 0;
    std::int64_t file = 0;
    std::int64_t received = 0;
    friend bool operator==(const Reception&, const Reception&) = default;
};

// A block as kept.
struct KeptBlock {
    BlockKey key;
    std::int64_t frames = 0;
    std::vector<std::uint8_t> data;
    bool replaces = false; // a block of this key is kept, and this one takes its place
};

// Reads a block's frames in order.
class BlockReader {
public:
    BlockReader(const BlockKey& key, std::span<const std::uint8_t> data);
    // The next frame; false at the end, and for a block that cannot be read
    // (corrupt() then).
    bool next();
    bool corrupt() const { return m_corrupt; }
    MissionTime time() const { return m_time; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    // The first reception first.
    std::span<const Reception> receptions() const { return m_receptions; }

private:
    PackedReader m_in;
    std::int64_t m_left = 0;
    MissionTime m_time = 0;
    std::int64_t m_received = 0;
    std::span<const std::uint8_t> m_bytes;
    std::vector<Reception> m_receptions;
    bool m_corrupt = false;
};

// The blocks of a stretch of archive order, decoded, while batches add to
// them: the frames of each second found by the hash of their bytes.
class FrameRun {
public:
    // Empty; covers nothing.
    void reset();
    // Takes the kept blocks in, in key order: the last block before (t, 0)
    // when there is one, every block (t, n), and the key of the first block
    // after them. The run then covers t and every later time before that
    // key's. False for a block that cannot be read.
    bool load(MissionTime t, std::vector<std::pair<BlockKey, std::vector<std::uint8_t>>> blocks,
              std::optional<BlockKey> next);
    // Whether frames of time t can be added: the run holds every block that
    // holds frames of that second.
    bool covers(MissionTime t) const;

    enum class Added { Frame, Reception, Known };
    // A frame's reception. The bytes of a new frame are the caller's until
    // keepTail(), unless copied.
    Added add(MissionTime time, std::span<const std::uint8_t> bytes, const Reception& reception,
              bool copy = false);

    // The blocks as the frames now fall: each new or changed one handed to
    // onWrite; the keys of kept blocks no longer there are returned.
    // Afterwards the run holds them as kept. Throws ArchiveError past
    // kBlockSeqs blocks in a second.
    std::vector<BlockKey> settle(const std::function<void(KeptBlock&&)>& onWrite);
    // Keeps only the blocks that frames at or after the run's last time
    // need, their bytes its own (after settle).
    void keepTail();

private:
    struct Entry {
        MissionTime time;
        const std::uint8_t* bytes;
        std::uint32_t size;
        std::size_t hash;
        Reception first;
        std::int32_t more; // index into m_more, -1 for none
        bool changed;      // new, or a new reception, since the run was kept
    };
    struct More {
        Reception reception;
        std::int32_t next;
    };
    static std::span<const std::uint8_t> bytesOf(const Entry& e) { return {e.bytes, e.size}; }
    void append(MissionTime time, std::span<const std::uint8_t> bytes, std::size_t hash,
                std::span<const Reception> receptions);
    void reindex();
    // Adds a reception at the end of an entry's further ones.
    static void link(Entry& entry, std::vector<More>& more, const Reception& reception);

    bool m_loaded = false;
    MissionTime m_coversFrom = 0;
    std::optional<BlockKey> m_next;
    std::vector<Entry> m_entries;
    // Where the entries' bytes are: the blocks loaded, the run's own copies.
    std::vector<std::vector<std::uint8_t>> m_held;
    std::vector<More> m_more;
    // The entries by hash: open addressing, entry index + 1 (0 for none),
    // at most half full.
    std::vector<std::uint32_t> m_byHash;
    void index(std::uint32_t entry);
    // The kept blocks of the run: key and first entry; the entries up to
    // m_keptEntries are theirs.
    struct Kept {
        BlockKey key;
        std::size_t firstEntry;
    };
    std::vector<Kept> m_kept;
    std::size_t m_keptEntries = 0;
    bool m_sorted = true;
    bool m_changed = false;
};

std::size_t FrameHash(std::span<const std::uint8_t> bytes);

} // namespace orvex::archive
