// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-fed KISS deframing: bytes arrive in any pieces (a file read in blocks,
// a serial or TCP receive event) and every complete frame is handed out once,
// unescaped, when its closing FEND arrives.
//
// Frames are cut at every FEND; the bytes before the first FEND form a frame,
// empty frames (two FENDs in a row) are skipped, and bytes after the last FEND
// wait for more input. Unescaping is one pass left to right: DB DC -> C0,
// DB DD -> DB, any other DB stays as it is and the byte after it is examined
// normally; bytes an escape produced are never examined again. An escape cut
// between two feeds is completed by the next one.
//
// Memory is bounded: a frame keeps its first kKissKeptBytes unescaped bytes
// (all that the frame buffer can hold from index 1 on) and counts the rest,
// so a peer that never sends a FEND costs nothing beyond the fixed buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FrameBuffer.h"
#include "KissFraming.h"

namespace orvex {

// A KISS frame is placed from index 1 on (index 0 is not written), so this
// many of its bytes can ever be used.
inline constexpr std::size_t kKissKeptBytes = kFrameBufferSize - 1;

// One complete frame as handed out by the deframer. Valid only during the
// call that hands it out (it may point into the bytes being fed).
struct KissFrameView {
    std::span<const std::uint8_t> kept; // the first min(length, kKissKeptBytes) bytes
    std::uint64_t length = 0;           // every unescaped byte, the command byte included
};

// The first FEND or FESC in [from, end), or end.
inline const std::uint8_t* FindFendOrFesc(const std::uint8_t* from, const std::uint8_t* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: frames are short, so this beats two memchr calls.
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kKissFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kKissFesc));
    while (end - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, fend), _mm_cmpeq_epi8(block, fesc)));
        if (mask != 0)
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        from += 16;
    }
#endif
    while (from != end && *from != kKissFend && *from != kKissFesc)
        ++from;
    return from;
}

// memcpy kept out of line: inlined with the buffer's bound known, it becomes
// a "rep movs" that costs more than the short runs it copies.
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count);

class KissDeframer {
public:
    // Calls onFrame(const KissFrameView&) for every frame completed by these
    // bytes, in order; the bytes after the last FEND are kept for the next
    // call.
    template <typename OnFrame> void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

    // The same as feeding `count` zero bytes (a hole of a sparse file, read
    // as zeros): a zero never ends a frame, so this costs the same for any
    // count.
    void feedZeros(std::uint64_t count)
    {
        static constexpr std::array<std::uint8_t, kKissKeptBytes + 1> kZeros{};
        const std::size_t now = count < kZeros.size() ? static_cast<std::size_t>(count) : kZeros.size();
        feed(std::span<const std::uint8_t>(kZeros.data(), now), [](const KissFrameView&) {});
        // The kept bytes are full and no escape is pending: the rest is counted.
        m_length += count - now;
    }

    // Forgets a frame still arriving (and a pending escape).
    void reset()
    {
        m_length = 0;
        m_escape = false;
    }

    // Unescaped bytes of the frame still arriving (a pending escape byte not
    // included).
    std::uint64_t pendingLength() const { return m_length; }
    bool escapePending() const { return m_escape; }

private:
    void append(std::uint8_t b)
    {
        if (m_length < kKissKeptBytes)
            m_kept[m_length] = b;
        ++m_length;
    }

    std::array<std::uint8_t, kKissKeptBytes> m_kept{};
    std::uint64_t m_length = 0;
    bool m_escape = false; // a DB was the last byte seen
};

template <typename OnFrame> void KissDeframer::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame)
{
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    // The next FEND and FESC at or after p (end when there is none), found
    // with FindFendOrFesc and kept until p passes them, so
    // every byte is scanned once.
    while (p != end) {
        if (m_escape) {
            m_escape = false;
            if (*p == kKissTfend || *p == kKissTfesc) {
                append(*p == kKissTfend ? kKissFend : kKissFesc);
                ++p;
                continue;
            }
            append(kKissFesc); // not an escape: the DB stays, this byte is examined normally
        }
        // Plain bytes up to the next FEND or FESC go in as one run.
        const std::uint8_t* const stop = FindFendOrFesc(p, end);
        if (m_length == 0 && stop != end && *stop == kKissFend) {
            // A whole frame without escapes inside these bytes: handed out
            // in place, nothing copied.
            const auto n = static_cast<std::size_t>(stop - p);
            if (n > 0)
                onFrame(KissFrameView{
                    std::span<const std::uint8_t>(p, n < kKissKeptBytes ? n : kKissKeptBytes), n});
            p = stop + 1;
            continue;
        }
        if (stop != p) {
            const auto n = static_cast<std::size_t>(stop - p);
            if (m_length < kKissKeptBytes) {
                const std::size_t room = kKissKeptBytes - static_cast<std::size_t>(m_length);
                CopyBytes(m_kept.data() + m_length, p, n < room ? n : room);
            }
            m_length += n;
            p = stop;
        }
        if (p == end)
            break;
        if (*p == kKissFesc) {
            m_escape = true;
        } else if (m_length > 0) { // FEND ends a non-empty frame
            const KissFrameView frame{
                std::span<const std::uint8_t>(m_kept.data(), m_length < kKissKeptBytes
                                                                 ? static_cast<std::size_t>(m_length)
                                                                 : kKissKeptBytes),
                m_length};
            m_length = 0;
            onFrame(frame);
        }
        ++p;
    }
}

} // namespace orvex
