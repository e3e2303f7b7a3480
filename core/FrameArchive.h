// Decoded frames kept once: their dumped bytes and header fields. Log lines
// and hex dumps are rendered from here only when shown or written.
//
// Compact for logs of millions of frames: bytes go into fixed chunks (no
// reallocation copies the bytes kept so far, no allocation per frame), and an
// entry takes 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "MissionTime.h"

namespace orvex {

using FrameId = std::uint32_t;

struct FrameHeader {
    MissionTime time = 0; // 0 to 2^32 - 1 are kept; others read back as 0
    int pduType = 0;      // 0 to 63
    int headerWordA = 0;  // 0 to 1023
    int headerWordB = 0;  // 0 to 1023
};

class FrameArchive {
public:
    // Bytes of one frame: the frame buffer's 611 at most.
    static constexpr std::size_t kMaxFrameBytes = 611;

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

private:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    struct Entry {
        std::uint32_t chunk;
        std::uint32_t offsetAndLength; // offset in the chunk << 10 | length
        std::uint32_t time;
        std::uint32_t fields; // pduType << 20 | headerWordA << 10 | headerWordB
    };
    static_assert(sizeof(Entry) == 16);

    std::vector<std::unique_ptr<std::uint8_t[]>> m_chunks;
    std::size_t m_used = 0; // bytes used in the last chunk
    std::deque<Entry> m_entries;
    bool m_keepBytes = true;
};

// The hex dump text of bytes: HexByte and one space for each.
std::string HexDumpText(std::span<const std::uint8_t> bytes);

} // namespace orvex
