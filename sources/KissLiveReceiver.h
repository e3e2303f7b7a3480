// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS framing of a live source: KISS frames over a serial line or a TCP
// connection (software TNCs, SDR decoders). Each receive event feeds the new
// bytes to the deframer; each frame is decoded once, when its closing FEND
// arrives, exactly as the KISS file reader decodes it. No bytes are kept but
// the frame still arriving, and of that at most what the frame buffer can use.
#pragma once

#include <cstdint>
#include <span>

#include "DecoderState.h"
#include "KissDeframer.h"
#include "LiveFraming.h"
#include "PduLiveReceiver.h"

namespace orvex {

class KissLiveReceiver : public LiveFraming {
public:
    KissLiveReceiver(DecoderState& state, LiveHost& host);

    // frameCount 0, the byte and frame counts of this reception 0, no frame
    // still arriving.
    void startReceiving() override;
    // Adds the bytes to the received total, writes the status line in the
    // form of the raw stream ("Readbuffer" = bytes since the box was ticked,
    // the count box in parentheses), decodes every frame they complete, then
    // sets the count box to the frames received since the box was ticked and
    // refreshes the type statistics and the time span.
    void receive(std::span<const std::uint8_t> bytes) override;
    void lineEvent(int code) override;
    // A new connection: a frame the old one left unfinished is dropped.
    void streamRestarted() override { m_deframer.reset(); }

    std::uint64_t bytesReceived() const { return m_bytes; }
    std::uint64_t framesReceived() const { return m_frames; }

private:
    DecoderState& m_state;
    LiveHost& m_host;
    KissDeframer m_deframer;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_frames = 0;
};

} // namespace orvex
