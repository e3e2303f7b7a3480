// SPDX-License-Identifier: GPL-3.0-or-later
// A raw PDU stream read from files, handed to a PduLiveReceiver as receive
// events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "PduLiveReceiver.h"

namespace orvex {

// The stream's bytes as they are read, in receive events of chunk bytes
// each or, without a chunk size, in events that end right after a
// separator, so that every piece arrives whole, as in one event with
// everything. A piece longer than any frame is delivered in parts, so that a
// stream without separators is not held whole either. afterEvent, when
// given, is called after each event.
class PduStreamEvents {
public:
    PduStreamEvents(PduLiveReceiver& receiver, std::optional<std::size_t> chunk,
                    std::function<void()> afterEvent = {});

    void bytes(std::span<const std::uint8_t> block);
    // A hole of a sparse file: the events that count zeros would give, in
    // time that does not grow with them.
    void zeros(std::uint64_t count);
    // The bytes held, as the last event.
    void finish();

private:
    void deliver(std::size_t count, std::uint64_t zeros = 0);
    void realZeros(std::uint64_t count);

    PduLiveReceiver& m_receiver;
    std::optional<std::size_t> m_chunk;
    std::function<void()> m_afterEvent;
    std::vector<std::uint8_t> m_pending; // bytes not yet delivered
};

} // namespace orvex
