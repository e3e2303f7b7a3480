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
#include <span>

#include "FrameBuffer.h"
#include "KissFraming.h"

namespace orvex {

// A KISS frame is placed from index 1 on (index 0 is not written), so this
// many of its bytes can ever be used.
inline constexpr std::size_t kKissKeptBytes = kFrameBufferSize - 1;

// One complete frame as handed out by the deframer. Valid only during the
// call that hands it out.
struct KissFrameView {
    std::span<const std::uint8_t> kept; // the first min(length, kKissKeptBytes) bytes
    std::uint64_t length = 0;           // every unescaped byte, the command byte included
};

class KissDeframer {
public:
    // Calls onFrame(const KissFrameView&) for every frame completed by these
    // bytes, in order; the bytes after the last FEND are kept for the next
    // call.
    template <typename OnFrame> void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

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
        const std::uint8_t* run = p;
        while (p != end && *p != kKissFend && *p != kKissFesc)
            ++p;
        if (p != run) {
            const auto n = static_cast<std::size_t>(p - run);
            if (m_length < kKissKeptBytes) {
                const std::size_t room = kKissKeptBytes - static_cast<std::size_t>(m_length);
                const std::size_t take = n < room ? n : room;
                std::copy_n(run, take, m_kept.begin() + static_cast<std::ptrdiff_t>(m_length));
            }
            m_length += n;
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
