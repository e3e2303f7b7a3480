#include "FrameArchive.h"

#include <algorithm>
#include <stdexcept>

#include "FrameBuffer.h"

namespace orvex {

FrameId FrameArchive::add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header)
{
    const std::size_t length = std::min(dumpedBytes.size(), kBlockBytes);
    if (m_end % kBlockBytes + length > kBlockBytes)
        m_end = (m_end / kBlockBytes + 1) * kBlockBytes; // the rest of this block stays unused
    const std::size_t block = m_end / kBlockBytes;
    while (m_blocks.size() <= block)
        m_blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes));
    std::copy_n(dumpedBytes.begin(), length, m_blocks[block].get() + m_end % kBlockBytes);
    m_entries.push_back(Entry{m_end, static_cast<std::uint32_t>(length), header});
    m_end += length;
    return static_cast<FrameId>(m_entries.size() - 1);
}

std::span<const std::uint8_t> FrameArchive::bytes(FrameId id) const
{
    const Entry& entry = m_entries.at(id);
    return {m_blocks[entry.offset / kBlockBytes].get() + entry.offset % kBlockBytes, entry.length};
}

std::string FrameArchive::hexDump(FrameId id) const
{
    return HexDumpText(bytes(id));
}

std::string FrameArchive::logLine(FrameId id) const
{
    const FrameHeader& h = header(id);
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
    m_end = m_entries[count].offset;
    m_entries.resize(count);
    // Whole blocks past the end go back; the block the end lies in stays.
    m_blocks.resize(std::min(m_blocks.size(), (m_end + kBlockBytes - 1) / kBlockBytes));
}

void FrameArchive::clear()
{
    m_blocks.resize(std::min<std::size_t>(m_blocks.size(), 1)); // kept for the next frames
    m_end = 0;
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
