// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded frames kept once: their dumped bytes and header fields. Log lines
// and hex dumps are rendered from here only when shown or written.
//
// Compact for logs of millions of frames: bytes go into fixed chunks (no
// reallocation copies the bytes kept so far, no allocation per frame), and an
// entry takes 8 bytes. A frame whose bytes begin with the newest frame's
// bytes, or begin them (a piece decoded while still arriving, then complete),
// shares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FrameHeader.h"
#include "MissionTime.h"

namespace orvex {

using FrameId = std::uint32_t;

class FrameArchive {
public:
    // Bytes of one frame: the frame buffer's 611 at most.
    static constexpr std::size_t kMaxFrameBytes = 611;
    // Bytes are kept in chunks of this size.
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

    // Keeps the dumped bytes (buffer indices 0 to frameLength - 1 that exist;
    // at most kMaxFrameBytes are kept) unless bytes are not kept.
    FrameId add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header);

    std::size_t size() const { return m_entries.size(); }
    std::span<const std::uint8_t> bytes(FrameId id) const;
    FrameHeader header(FrameId id) const;

    // HexByte and one space per byte: "00 12 7F ".
    std::string hexDump(FrameId id) const;
    // "DD.MM.YYYY HH:MM:SS | type | wordA | wordB | <hex dump>", no line end.
    std::string logLine(FrameId id) const;

    void clear();
    // Drops the frames from id count on, the newest ones; their ids are given
    // out again. Only for frames nothing refers to any more.
    void truncate(std::size_t count);

    // A tool that never shows a frame's bytes keeps only the header fields:
    // the frames' bytes then read back empty. On by default.
    void setKeepBytes(bool keep) { m_keepBytes = keep; }

    // The chunks' bytes up to the write position, the unused ends of full
    // chunks included.
    std::size_t storedBytes() const
    {
        return m_chunks.empty() ? 0 : (m_chunks.size() - 1) * kChunkBytes + m_used;
    }

private:
    struct ChunkFree {
        void operator()(std::uint8_t* chunk) const;
    };
    using Chunk = std::unique_ptr<std::uint8_t[], ChunkFree>;
    static Chunk newChunk();

    // The header fields are read back from the frame's own bytes
    // (ReadFrameHeader, as DecodeFrame reads them); only a frame whose bytes do not
    // hold them (a short frame, bytes not kept) has its header kept aside.
    static constexpr std::uint32_t kHeaderAside = 0x80000000;
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t offsetAndLength; // kHeaderAside | offset in the chunk << 10 | length
    };
    static_assert(sizeof(Entry) == 8);

    std::vector<Chunk> m_chunks;
    std::size_t m_used = 0; // bytes used in the last chunk
    std::deque<Entry> m_entries;
    std::vector<std::pair<FrameId, FrameHeader>> m_headersAside; // ascending ids
    bool m_keepBytes = true;
};

// The hex dump text of bytes: HexByte and one space for each.
std::string HexDumpText(std::span<const std::uint8_t> bytes);

} // namespace orvex
