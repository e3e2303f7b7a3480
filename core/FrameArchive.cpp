#include "FrameArchive.h"

#include <stdexcept>

#include "FrameBuffer.h"

namespace orvex {

FrameId FrameArchive::add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header)
{
    const Entry entry{m_bytes.size(), static_cast<std::uint32_t>(dumpedBytes.size()), header};
    m_bytes.insert(m_bytes.end(), dumpedBytes.begin(), dumpedBytes.end());
    m_entries.push_back(entry);
    return static_cast<FrameId>(m_entries.size() - 1);
}

std::span<const std::uint8_t> FrameArchive::bytes(FrameId id) const
{
    const Entry& entry = m_entries.at(id);
    return {m_bytes.data() + entry.offset, entry.length};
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
    m_bytes.resize(m_entries[count].offset);
    m_entries.resize(count);
}

void FrameArchive::clear()
{
    m_bytes.clear();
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
