// SPDX-License-Identifier: GPL-3.0-or-later
// How the bytes of a live source become frames: the raw PDU stream cut at
// the SeparatorPdu (PduLiveReceiver) or KISS frames (KissLiveReceiver). The
// live-source controller hands every receive event and every line event of
// its transport to one framing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace orvex {

class LiveFraming {
public:
    // Every frame that live data decoded, once, complete, as a KISS data
    // frame (the command byte first, unescaped): what the capture keeps.
    using FrameSink = std::function<void(std::span<const std::uint8_t> kissFrame)>;

    virtual ~LiveFraming() = default;

    // The box was ticked: a new reception starts (frameCount 0).
    virtual void startReceiving() = 0;
    // One receive event: the bytes that arrived.
    virtual void receive(std::span<const std::uint8_t> bytes) = 0;
    // A line or error event of the transport: its message, if it has one.
    virtual void lineEvent(int code) = 0;
    // The transport delivers a new byte stream (a new connection): a frame
    // still arriving from the old one is not continued by it.
    virtual void streamRestarted() {}
    // Reception ends (the box unticked, the program ends): a frame still
    // open counts as complete for the capture.
    virtual void finishReceiving() {}
    // Long reception: a framing that keeps the received bytes until they are
    // decoded lets them go once decoded (the frame archive keeps them);
    // others keep nothing anyway. Set before the first receive event.
    virtual void setDropDecodedPieces(bool /*drop*/) {}
    // Whether the oldest decoded frames may leave the frame log, the hex
    // list and the frame archive while reception goes on (the live
    // ceiling). A framing that decodes its pieces again from the archive
    // keeps them.
    virtual bool letsOldestFramesGo() const { return true; }

    void setFrameSink(FrameSink sink) { m_sink = std::move(sink); }

protected:
    bool hasFrameSink() const { return static_cast<bool>(m_sink); }
    void frameComplete(std::span<const std::uint8_t> kissFrame)
    {
        if (m_sink)
            m_sink(kissFrame);
    }

private:
    FrameSink m_sink;
};

} // namespace orvex
