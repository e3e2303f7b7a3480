// Decoded frames kept once: their dumped bytes and header fields. Log lines
// and hex dumps are rendered from here only when shown or written. The
// storage grows in fixed blocks, never by copying what it holds: live
// reception adds frames for hours, and the window must answer meanwhile.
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
    MissionTime time = 0;
    int pduType = 0;
    int headerWordA = 0;
    int headerWordB = 0;
};

class FrameArchive {
public:
    // Keeps the dumped bytes (buffer indices 0 to frameLength - 1 that exist).
    FrameId add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header);

    std::size_t size() const { return m_entries.size(); }
    std::span<const std::uint8_t> bytes(FrameId id) const;
    const FrameHeader& header(FrameId id) const { return m_entries.at(id).header; }

    // HexByte and one space per byte: "00 12 7F ".
    std::string hexDump(FrameId id) const;
    // "DD.MM.YYYY HH:MM:SS | type | wordA | wordB | <hex dump>", no line end.
    std::string logLine(FrameId id) const;

    void clear();
    // Drops the frames from id count on, the newest ones; their ids are given
    // out again. Only for frames nothing refers to any more.
    void truncate(std::size_t count);

private:
    struct Entry {
        std::size_t offset; // block * kBlockBytes + position in the block
        std::uint32_t length;
        FrameHeader header;
    };
    // A frame's bytes never span two blocks.
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_blocks;
    std::size_t m_end = 0; // offset of the next byte
    std::deque<Entry> m_entries;
};

// The hex dump text of bytes: HexByte and one space for each.
std::string HexDumpText(std::span<const std::uint8_t> bytes);

} // namespace orvex
