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

namespace {

// A header as a frame image holds it, in 8 bytes: the raw time's 32 bits,
// then the type's 6 and each word's 10.
void PackHeader(std::uint8_t* to, const FrameHeader& h)
{
    const std::uint64_t time = h.time >= 0 && h.time <= 0xFFFFFFFF ? static_cast<std::uint64_t>(h.time) : 0;
    const std::uint64_t packed = time | static_cast<std::uint64_t>(h.pduType & 0x3F) << 32 |
                                 static_cast<std::uint64_t>(h.headerWordA & 0x3FF) << 38 |
                                 static_cast<std::uint64_t>(h.headerWordB & 0x3FF) << 48;
    std::memcpy(to, &packed, sizeof packed);
}

FrameHeader UnpackHeader(const std::uint8_t* from)
{
    std::uint64_t packed = 0;
    std::memcpy(&packed, from, sizeof packed);
    return FrameHeader{static_cast<MissionTime>(packed & 0xFFFFFFFF), static_cast<int>(packed >> 32 & 0x3F),
                       static_cast<int>(packed >> 38 & 0x3FF), static_cast<int>(packed >> 48 & 0x3FF)};
}

} // namespace

FrameId FrameArchive::add(std::span<const std::uint8_t> dumpedBytes, const FrameHeader& header)
{
    const std::size_t length = m_keepBytes ? std::min(dumpedBytes.size(), kMaxFrameBytes) : 0;
    const auto fromBytes = ReadFrameHeader(dumpedBytes.first(length));
    const bool aside = !fromBytes || *fromBytes != header;
    const std::size_t needed = length + (aside ? kPackedHeaderBytes : 0);
    // A piece still arriving is decoded and listed with its first bytes, and
    // again once complete. When the newest frame's bytes end the last chunk
    // and begin these bytes, only the rest is stored, right after them; when
    // these bytes begin the newest frame's bytes (the piece ended in bytes
    // that turned out to be the separator's), nothing is stored. Either way
    // both frames start at the same offset. A frame whose header is kept
    // aside shares nothing: the header follows its own bytes.
    std::size_t offset = m_used;
    std::size_t shared = 0;
    if (length > 0 && !aside && !m_entries.empty() && !m_chunks.empty()) {
        const Entry& newest = m_entries.back();
        const std::size_t newestLength = lengthOf(newest);
        const std::size_t newestOffset = offsetOf(newest);
        const std::size_t common = std::min(newestLength, length);
        const std::uint8_t* last = m_chunks.back().get();
        if (newestLength > 0 && newest.chunk == lastChunk() && endOf(newest) == m_used &&
            (length <= newestLength || newestOffset + length <= kChunkBytes) &&
            // Frames of one source share their first bytes: the last common
            // byte turns most of them away first.
            last[newestOffset + common - 1] == dumpedBytes[common - 1] &&
            std::memcmp(last + newestOffset, dumpedBytes.data(), common) == 0) {
            offset = newestOffset;
            shared = common;
        }
    }
    // A full chunk is followed by a new one even for a frame without bytes:
    // every entry then records the write position before it, which is where
    // truncate goes back to.
    if (shared == 0 && (m_chunks.empty() || m_used + needed > kChunkBytes || m_used == kChunkBytes)) {
        m_chunks.push_back(newChunk());
        m_used = 0;
        offset = 0;
    }
    std::uint8_t* const chunk = m_chunks.back().get();
    if (length > shared)
        CopyFrameBytes(chunk + offset + shared, dumpedBytes.data() + shared, length - shared);
    if (aside)
        PackHeader(chunk + offset + length, header);
    const FrameId id = size();
    m_entries.push_back(
        Entry{lastChunk(), (aside ? kHeaderAside : 0) | static_cast<std::uint32_t>(offset << 10 | length)});
    m_used = std::max(m_used, offset + needed);
    return id;
}

const FrameArchive::Entry& FrameArchive::entry(FrameId id) const
{
    // An id before the oldest kept wraps to a position past the end.
    return m_entries.at(static_cast<std::size_t>(id - m_first));
}

std::span<const std::uint8_t> FrameArchive::bytes(FrameId id) const
{
    const Entry& e = entry(id);
    return {chunkData(e.chunk) + offsetOf(e), lengthOf(e)};
}

FrameHeader FrameArchive::header(FrameId id) const
{
    const Entry& e = entry(id);
    if (e.offsetAndLength & kHeaderAside)
        return UnpackHeader(chunkData(e.chunk) + offsetOf(e) + lengthOf(e));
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
    count = std::max<std::size_t>(count, m_first);
    if (count >= size())
        return;
    // Back to the write position before the first dropped frame: its own
    // offset, or the end of the frame before it when it shares that frame's
    // bytes (the write position never lies behind a kept frame's end).
    const std::size_t at = count - m_first;
    const Entry first = m_entries[at];
    m_chunks.resize(first.chunk - m_chunkBase + std::size_t{1});
    m_used = offsetOf(first);
    if (at > 0) {
        const Entry& kept = m_entries[at - 1];
        if (kept.chunk == first.chunk)
            m_used = std::max(m_used, endOf(kept));
    }
    m_entries.resize(at);
}

void FrameArchive::dropOldest(FrameId before)
{
    before = std::min<FrameId>(before, size());
    if (before <= m_first)
        return;
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(before - m_first));
    m_first = before;
    // The chunks before the oldest kept frame's go; the last one stays for
    // the next frames.
    const std::size_t keepFrom = m_entries.empty() ? lastChunk() : m_entries.front().chunk;
    while (m_chunkBase < keepFrom) {
        m_chunks.pop_front();
        ++m_chunkBase;
    }
}

std::size_t FrameArchive::keptBytes() const
{
    return m_entries.empty() ? 0 : writePosition() - positionOf(m_entries.front());
}

FrameId FrameArchive::firstIdWithin(std::size_t bytes) const
{
    // Entries lie in the order of their positions (one that shares the
    // newest frame's bytes starts where it does).
    const std::size_t end = writePosition();
    const auto first = std::partition_point(m_entries.begin(), m_entries.end(),
                                            [&](const Entry& e) { return end - positionOf(e) > bytes; });
    return m_first + static_cast<FrameId>(first - m_entries.begin());
}

void FrameArchive::clear()
{
    // The newest chunk stays for the next frames: clearing often costs nothing.
    while (m_chunks.size() > 1)
        m_chunks.pop_front();
    m_chunkBase = 0;
    m_used = 0;
    m_entries.clear();
    m_first = 0;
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
