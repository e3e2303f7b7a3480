#include "FrameArchive.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvex {

static_assert(FrameArchive::kMaxFrameBytes < 1024, "the length takes 10 bits");

FrameId FrameArchive::add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header)
{
    const std::size_t length = m_keepBytes ? std::min(dumpedBytes.size(), kMaxFrameBytes) : 0;
    if (m_chunks.empty() || m_used + length > kChunkBytes) {
        if (length > 0 || m_chunks.empty()) {
            m_chunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes));
            m_used = 0;
        }
    }
    if (length > 0)
        std::memcpy(m_chunks.back().get() + m_used, dumpedBytes.data(), length);
    const bool timeFits = header.time >= 0 && header.time <= 0xFFFFFFFF;
    m_entries.push_back(Entry{
        static_cast<std::uint32_t>(m_chunks.size() - 1), static_cast<std::uint32_t>(m_used << 10 | length),
        timeFits ? static_cast<std::uint32_t>(header.time) : 0,
        static_cast<std::uint32_t>((header.pduType & 0x3F) << 20 | (header.headerWordA & 0x3FF) << 10 |
                                   (header.headerWordB & 0x3FF))});
    m_used += length;
    return static_cast<FrameId>(m_entries.size() - 1);
}

std::span<const std::uint8_t> FrameArchive::bytes(FrameId id) const
{
    const Entry& entry = m_entries.at(id);
    return {m_chunks[entry.chunk].get() + (entry.offsetAndLength >> 10), entry.offsetAndLength & 0x3FF};
}

FrameHeader FrameArchive::header(FrameId id) const
{
    const Entry& entry = m_entries.at(id);
    return {static_cast<MissionTime>(entry.time), static_cast<int>(entry.fields >> 20),
            static_cast<int>(entry.fields >> 10 & 0x3FF), static_cast<int>(entry.fields & 0x3FF)};
}

std::string FrameArchive::hexDump(FrameId id) const
{
    return HexDumpText(bytes(id));
}

std::string FrameArchive::logLine(FrameId id) const
{
    const FrameHeader h = header(id);
    std::string line = TimestampText(h.time);
    line += " | ";
    line += std::to_string(h.pduType);
    line += " | ";
    line += std::to_string(h.headerWordA);
    line += " | ";
    line += std::to_string(h.headerWordB);
    line += " | ";
    line += hexDump(id);
    return line;
}

void FrameArchive::truncate(std::size_t count)
{
    if (count >= m_entries.size())
        return;
    const Entry& first = m_entries[count];
    m_chunks.resize(first.chunk + std::size_t{1});
    m_used = first.offsetAndLength >> 10;
    m_entries.resize(count);
}

void FrameArchive::clear()
{
    // The first chunk stays for the next frames: clearing often costs nothing.
    if (m_chunks.size() > 1)
        m_chunks.resize(1);
    m_used = 0;
    m_entries.clear();
}

std::string HexDumpText(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
        text += ' ';
    }
    return text;
}

} // namespace orvex
