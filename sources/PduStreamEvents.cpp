// SPDX-License-Identifier: GPL-3.0-or-later
#include "PduStreamEvents.h"

#include <algorithm>
#include <array>

#include "SeparatorPdu.h"

namespace orvex {

namespace {

// A piece held longer than this is delivered in parts.
constexpr std::size_t kLongestHeld = std::size_t{1} << 20;
// The first zeros of a hole go as read, so that a separator they end and the
// first bytes of the piece they lengthen come as ever; after them the zeros
// only lengthen that piece.
constexpr std::uint64_t kZerosAsRead = 4096;

} // namespace

PduStreamEvents::PduStreamEvents(PduLiveReceiver& receiver, std::optional<std::size_t> chunk,
                                 std::function<void()> afterEvent)
    : m_receiver(receiver), m_chunk(chunk), m_afterEvent(std::move(afterEvent))
{
}

void PduStreamEvents::deliver(std::size_t count, std::uint64_t zeros)
{
    m_receiver.receiveWithZeros(std::span(m_pending).first(count), zeros);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    if (m_afterEvent)
        m_afterEvent();
}

void PduStreamEvents::bytes(std::span<const std::uint8_t> block)
{
    m_pending.insert(m_pending.end(), block.begin(), block.end());
    if (m_chunk) {
        while (m_pending.size() >= *m_chunk)
            deliver(*m_chunk);
        return;
    }
    // Up to the end of the last separator that has come whole.
    std::size_t end = 0;
    for (std::size_t at = 0;;) {
        const std::size_t found = FindSeparatorPdu(m_pending, at);
        if (found == kSeparatorNotFound)
            break;
        end = found + kSeparatorPdu.size();
        at = end;
    }
    if (end == 0 && m_pending.size() > kLongestHeld)
        end = m_pending.size() - (kSeparatorPdu.size() - 1);
    if (end > 0)
        deliver(end);
}

void PduStreamEvents::realZeros(std::uint64_t count)
{
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (count > 0) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        bytes(std::span(kZeros).first(now));
        count -= now;
    }
}

void PduStreamEvents::zeros(std::uint64_t count)
{
    // What reading them would do: with a chunk size, events of that size;
    // without, the held piece grows past kLongestHeld and goes in parts,
    // keeping the bytes a separator may still begin with. Past the first
    // zeros, those events only lengthen the open piece, so one event gives
    // what they give.
    const std::uint64_t held = m_chunk ? *m_chunk : kLongestHeld;
    if (count <= 2 * kZerosAsRead + held) {
        realZeros(count);
        return;
    }
    realZeros(kZerosAsRead);
    const std::uint64_t rest = count - kZerosAsRead;
    const std::uint64_t all = m_pending.size() + rest;
    const std::uint64_t kept = m_chunk ? all % *m_chunk : kSeparatorPdu.size() - 1;
    deliver(m_pending.size(), all - kept - m_pending.size());
    m_pending.assign(static_cast<std::size_t>(kept), 0);
}

void PduStreamEvents::finish()
{
    if (!m_pending.empty())
        deliver(m_pending.size());
}

} // namespace orvex
