// Decoded frames kept once: their dumped bytes and header fields. Log lines
// and hex dumps are rendered from here only when shown or written.
#pragma once

#include <cstddef>
#include <cstdint>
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
        std::size_t offset;
        std::uint32_t length;
        FrameHeader header;
    };
    std::vector<std::uint8_t> m_bytes;
    std::vector<Entry> m_entries;
};

// The hex dump text of bytes: HexByte and one space for each.
std::string HexDumpText(std::span<const std::uint8_t> bytes);

} // namespace orvex
