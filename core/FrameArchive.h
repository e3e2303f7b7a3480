// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded frames kept once: their dumped bytes and header fields. Log lines
// and hex dumps are rendered from here only when shown or written.
//
// Compact for logs of millions of frames: bytes go into fixed chunks (no
// reallocation copies the bytes kept so far, no allocation per frame), and an
// entry takes 8 bytes. A frame too short to hold its header keeps the header
// fields packed in 8 bytes after its own, so a frame costs at most its bytes
// plus 16. A frame whose bytes begin with the newest frame's bytes, or begin
// them (a piece decoded while still arriving, then complete), shares them.
// Live reception drops the oldest frames (dropOldest); their ids are not
// given out again until clear().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "FrameHeader.h"
#include "MissionTime.h"

namespace orvex {

using FrameId = std::uint64_t;

class FrameArchive {
public:
    // Bytes of one frame: the frame buffer's 611 at most.
    static constexpr std::size_t kMaxFrameBytes = 611;
    // Bytes are kept in chunks of this size.
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

    // Keeps the dumped bytes (buffer indices 0 to frameLength - 1 that exist;
    // at most kMaxFrameBytes are kept) unless bytes are not kept. A header
    // the bytes do not hold is kept as a frame image holds it: time 0 to
    // 2^32 - 1 (others read back as 0), type 0 to 63, words 0 to 1023.
    FrameId add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header);

    // The id the next frame gets: one past the newest.
    std::size_t size() const { return m_first + m_entries.size(); }
    // The oldest frame kept (size() when none is).
    FrameId firstId() const { return m_first; }
    // The number of frames kept.
    std::size_t count() const { return m_entries.size(); }
    std::span<const std::uint8_t> bytes(FrameId id) const;
    FrameHeader header(FrameId id) const;

    // HexByte and one space per byte: "00 12 7F ".
    std::string hexDump(FrameId id) const;
    // "DD.MM.YYYY HH:MM:SS | type | wordA | wordB | <hex dump>", no line end.
    std::string logLine(FrameId id) const;

    // Forgets every frame; ids start at 0 again.
    void clear();
    // Drops the frames from id count on, the newest ones; their ids are given
    // out again. Only for frames nothing refers to any more.
    void truncate(std::size_t count);
    // Drops the frames before id `before`, the oldest ones, and frees the
    // chunks only they used. Only for frames nothing refers to any more.
    void dropOldest(FrameId before);

    // A tool that never shows a frame's bytes keeps only the header fields:
    // the frames' bytes then read back empty. On by default.
    void setKeepBytes(bool keep) { m_keepBytes = keep; }

    // The kept chunks' bytes up to the write position, the unused ends of
    // full chunks included.
    std::size_t storedBytes() const
    {
        return m_chunks.empty() ? 0 : (m_chunks.size() - 1) * kChunkBytes + m_used;
    }
    // The chunks held, for memory figures.
    std::size_t chunkCount() const { return m_chunks.size(); }
    // The bytes from the oldest frame kept to the write position, the unused
    // ends of full chunks included: what the frames kept hold (0 when none is).
    std::size_t keptBytes() const;
    // The oldest frame from which on the frames kept hold at most `bytes`
    // (size() when not even the newest does): dropOldest(firstIdWithin(b))
    // leaves keptBytes() <= b.
    FrameId firstIdWithin(std::size_t bytes) const;

private:
    struct ChunkFree {
        void operator()(std::uint8_t* chunk) const;
    };
    using Chunk = std::unique_ptr<std::uint8_t[], ChunkFree>;
    static Chunk newChunk();

    // The header fields are read back from the frame's own bytes
    // (ReadFrameHeader, as DecodeFrame reads them); only a frame whose bytes do not
    // hold them (a short frame, bytes not kept) has its header kept aside, in
    // kPackedHeaderBytes right after its bytes.
    static constexpr std::uint32_t kHeaderAside = 0x80000000;
    static constexpr std::size_t kPackedHeaderBytes = 8;
    struct Entry {
        std::uint32_t chunk;           // counted from the first chunk since clear()
        std::uint32_t offsetAndLength; // kHeaderAside | offset in the chunk << 10 | length
    };
    static_assert(sizeof(Entry) == 8);
    static std::size_t offsetOf(const Entry& e) { return e.offsetAndLength >> 10 & 0x1FFFFF; }
    static std::size_t lengthOf(const Entry& e) { return e.offsetAndLength & 0x3FF; }
    // Where the bytes the entry uses end: its own, and its header kept aside.
    static std::size_t endOf(const Entry& e)
    {
        return offsetOf(e) + lengthOf(e) + (e.offsetAndLength & kHeaderAside ? kPackedHeaderBytes : 0);
    }
    const Entry& entry(FrameId id) const;
    // Where an entry's bytes start, counted over the chunks since clear().
    static std::size_t positionOf(const Entry& e) { return std::size_t{e.chunk} * kChunkBytes + offsetOf(e); }
    std::size_t writePosition() const { return m_chunks.empty() ? 0 : lastChunk() * kChunkBytes + m_used; }
    std::uint8_t* chunkData(std::uint32_t chunk) const { return m_chunks[chunk - m_chunkBase].get(); }
    std::uint32_t lastChunk() const { return static_cast<std::uint32_t>(m_chunkBase + m_chunks.size() - 1); }

    std::deque<Chunk> m_chunks;
    std::size_t m_chunkBase = 0; // the number of m_chunks.front()
    std::size_t m_used = 0;      // bytes used in the last chunk
    std::deque<Entry> m_entries;
    FrameId m_first = 0; // the id of m_entries.front()
    bool m_keepBytes = true;
};

// The hex dump text of bytes: HexByte and one space for each.
std::string HexDumpText(std::span<const std::uint8_t> bytes);

} // namespace orvex
