// SPDX-License-Identifier: GPL-3.0-or-later
// The raw PDU framing of live reception: the receive buffer, the received
// total, the re-parse of the buffer at the SeparatorPdu, and the
// communication event messages. The transport lives in the window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CommEvents.h"
#include "DecoderState.h"
#include "LiveFraming.h"
#include "StatusView.h"

namespace orvex {

// What the receiver shows in the window beyond the status view: the
// re-parse writes its separator count to the count box (lastCount), which the
// status line of the next receive event quotes before the re-parse runs.
class LiveHost : public virtual StatusView {
public:
    // ShowTimeSpan of the chart (changes nothing while the series table is empty).
    virtual void showTimeSpan() {}
};

// The message of a communication event code (without the CR LF the status
// line adds), or nothing for codes without one.
std::optional<std::string> CommEventMessage(int code);

// "<total> Bytes received  Readbuffer: <n>  (<last count>)".
std::string ReceiveStatusText(std::int32_t receivedTotal, std::size_t bufferSize, std::string_view lastCount);

// The raw PDU framing: the stream is cut at the SeparatorPdu. A piece is
// complete, for the capture, when the separator after it arrives or when
// reception ends; it is handed to the frame sink once, as KissFrameOfPiece
// makes it, if it was long enough to be decoded.
class PduLiveReceiver : public LiveFraming {
public:
    PduLiveReceiver(DecoderState& state, LiveHost& host);

    // The box was ticked: the ReceiveBuffer starts empty and frameCount is 0.
    // The received total goes on.
    void startReceiving() override;

    // LiveFraming: a receive event (code 2) or a line event.
    void receive(std::span<const std::uint8_t> bytes) override { OnComm(kCommEventReceive, bytes); }
    void lineEvent(int code) override { OnComm(code); }
    // The piece after the last separator is complete now.
    void finishReceiving() override;

    // Off by default: the ReceiveBuffer holds every byte since the box was
    // ticked (FullReparseReceiveBuffer can decode it again). On, complete
    // pieces leave it once processed: a decoded one is read back from the
    // frame archive when the state has to be rebuilt, so that long reception
    // keeps each frame's bytes once. Set before the first receive event.
    void setDropDecodedPieces(bool drop) override;
    // With decoded pieces dropped: the complete pieces held for a re-parse
    // take at most `pieces` records (a run of pieces too short to be copied
    // takes one) and `bytes` of their own (the archive holds the decoded
    // ones); past either the oldest go. An open piece keeps its first 611
    // bytes and its last five once it is 64 KiB longer than that. A
    // re-parse from the start then decodes the pieces still held; the count
    // box counts every separator all the same.
    void setHeldCeiling(std::size_t pieces, std::size_t bytes) override;
    // The pieces held up to the last one whose frame left the archive go.
    void oldestFramesDropped(FrameId before) override;
    // The records the held pieces take, for memory figures.
    std::size_t heldPieceRecords() const;
    // The bytes they take: their records and the bytes kept of them.
    std::size_t heldPieceBytes() const;
    // The complete pieces that left the buffer and are no longer held: a
    // re-parse from the start begins with the piece after them.
    std::uint64_t piecesNoLongerHeld() const;
    // The bytes received since the box was ticked ("Readbuffer"), whether
    // the ReceiveBuffer still holds them or not.
    std::uint64_t receiveBufferSize() const;

    // One communication event. Code 2 brings the waiting bytes: they are
    // appended, the total and the status line updated, and the buffer
    // re-parsed. A code of the message table shows its message plus CR LF.
    void OnComm(int code, std::span<const std::uint8_t> bytes = {});

    // One receive event of bytes and then `zeros` zero bytes (a hole of a
    // sparse file, which reads as zeros): the same as OnComm with all of
    // them. With decoded pieces dropped, in time and memory that do not grow
    // with the zeros: zeros that only lengthen a piece past the FrameBuffer
    // are counted, not kept, and the piece is cut as a long open piece is
    // (FullReparseReceiveBuffer, which has the buffer only, does not see
    // them).
    void receiveWithZeros(std::span<const std::uint8_t> bytes, std::uint64_t zeros);

    // After every receive event: the state equals a full re-parse of the whole
    // buffer from its start, while the work grows with the new bytes only and
    // each decoded frame enters the HexFrameList once (again only when its
    // bytes changed since it was listed).
    void ReparseReceiveBuffer();

private:
    // After count bytes were received: the total, the status line, the re-parse.
    void received(std::uint64_t count);

    struct Impl;
    DecoderState& m_state;
    LiveHost& m_host;
    std::shared_ptr<Impl> m_impl;
};

// The plain re-parse that decodes the whole buffer again (the reference the
// incremental one is checked against); returns the separator count.
int FullReparseReceiveBuffer(DecoderState& state);

} // namespace orvex
