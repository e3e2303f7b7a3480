// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <stdexcept>

namespace orvex {

static_assert(FrameArchive::kMaxFrameBytes < 1024, "the length takes 10 bits");

namespace {

// memcpy kept out of line: inlined with the length's bound known, it becomes
// a "rep movs" that costs more than the short frames it copies.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void CopyFrameBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
{
    std::memcpy(to, from, count);
}

} // namespace

void FrameArchive::ChunkFree::operator()(std::uint8_t* chunk) const
{
    std::free(chunk);
}

FrameArchive::Chunk FrameArchive::newChunk()
{
#if defined(__linux__)
    // Aligned to a huge page and marked for huge pages where the system
    // allows them: a log of millions of frames then costs a page fault per
    // 2 MiB rather than per 4 KiB.
    void* chunk = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (chunk)
        ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#else
    void* chunk = std::malloc(kChunkBytes);
#endif
    if (!chunk)
        throw std::bad_alloc();
    return Chunk(static_cast<std::uint8_t*>(chunk));
}

FrameId FrameArchive::add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header)
{
    const std::size_t length = m_keepBytes ? std::min(dumpedBytes.size(), kMaxFrameBytes) : 0;
    // A piece still arriving is decoded and listed with its first bytes, and
    // again once complete. When the newest frame's bytes end the last chunk
    // and begin these bytes, only the rest is stored, right after them; when
    // these bytes begin the newest frame's bytes (the piece ended in bytes
    // that turned out to be the separator's), nothing is stored. Either way
    // both frames start at the same offset.
    std::size_t offset = m_used;
    std::size_t shared = 0;
    if (length > 0 && !m_entries.empty() && !m_chunks.empty()) {
        const Entry& newest = m_entries.back();
        const std::size_t newestLength = newest.offsetAndLength & 0x3FF;
        const std::size_t newestOffset = newest.offsetAndLength >> 10 & 0x1FFFFF;
        const std::size_t common = std::min(newestLength, length);
        if (newestLength > 0 && newest.chunk == m_chunks.size() - 1 &&
            newestOffset + newestLength == m_used &&
            (length <= newestLength || newestOffset + length <= kChunkBytes) &&
            // Frames of one source share their first bytes: the last common
            // byte turns most of them away first.
            m_chunks.back()[newestOffset + common - 1] == dumpedBytes[common - 1] &&
            std::memcmp(m_chunks.back().get() + newestOffset, dumpedBytes.data(), common) == 0) {
            offset = newestOffset;
            shared = common;
        }
    }
    // A full chunk is followed by a new one even for a frame without bytes:
    // every entry then records the write position before it, which is where
    // truncate goes back to.
    if (shared == 0 && (m_chunks.empty() || m_used + length > kChunkBytes || m_used == kChunkBytes)) {
        m_chunks.push_back(newChunk());
        m_used = 0;
        offset = 0;
    }
    if (length > shared)
        CopyFrameBytes(m_chunks.back().get() + offset + shared, dumpedBytes.data() + shared, length - shared);
    const auto fromBytes = ReadFrameHeader(dumpedBytes.first(length));
    const bool aside = !fromBytes || *fromBytes != header;
    const auto id = static_cast<FrameId>(m_entries.size());
    if (aside)
        m_headersAside.emplace_back(id, header);
    m_entries.push_back(
        Entry{static_cast<std::uint32_t>(m_chunks.size() - 1),
              (aside ? kHeaderAside : 0) | static_cast<std::uint32_t>(offset << 10 | length)});
    m_used = std::max(m_used, offset + length);
    return id;
}

std::span<const std::uint8_t> FrameArchive::bytes(FrameId id) const
{
    const Entry& entry = m_entries.at(id);
    return {m_chunks[entry.chunk].get() + (entry.offsetAndLength >> 10 & 0x1FFFFF),
            entry.offsetAndLength & 0x3FF};
}

FrameHeader FrameArchive::header(FrameId id) const
{
    if (m_entries.at(id).offsetAndLength & kHeaderAside) {
        const auto it = std::lower_bound(m_headersAside.begin(), m_headersAside.end(), id,
                                         [](const auto& aside, FrameId key) { return aside.first < key; });
        return it->second;
    }
    return *ReadFrameHeader(bytes(id));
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
    // Back to the write position before the first dropped frame: its own
    // offset, or the end of the frame before it when it shares that frame's
    // bytes (the write position never lies behind a kept frame's end).
    const Entry& first = m_entries[count];
    m_chunks.resize(first.chunk + std::size_t{1});
    m_used = first.offsetAndLength >> 10 & 0x1FFFFF;
    if (count > 0) {
        const Entry& kept = m_entries[count - 1];
        if (kept.chunk == first.chunk)
            m_used = std::max<std::size_t>(m_used, (kept.offsetAndLength >> 10 & 0x1FFFFF) +
                                                       (kept.offsetAndLength & 0x3FF));
    }
    m_entries.resize(count);
    while (!m_headersAside.empty() && m_headersAside.back().first >= count)
        m_headersAside.pop_back();
}

void FrameArchive::clear()
{
    // The first chunk stays for the next frames: clearing often costs nothing.
    if (m_chunks.size() > 1)
        m_chunks.resize(1);
    m_used = 0;
    m_entries.clear();
    m_headersAside.clear();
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
