// SPDX-License-Identifier: GPL-3.0-or-later
// How the bytes of a live source become frames: the raw PDU stream cut at
// the SeparatorPdu (PduLiveReceiver) or KISS frames (KissLiveReceiver). The
// live-source controller hands every receive event and every line event of
// its transport to one framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "DecoderState.h"
#include "FrameArchive.h"
#include "FrameDecoder.h"

namespace orvex {

class LiveFraming {
public:
    // Every frame that live data decoded, once, complete, as a KISS data
    // frame (the command byte first, unescaped): what the capture keeps.
    using FrameSink = std::function<void(std::span<const std::uint8_t> kissFrame)>;
    // Every telemetry record live data decoded, whatever the SourceFilter
    // (what the alarm watch judges). complete: its frame is complete, and it
    // is given once. Otherwise it is the record of the frame still arriving
    // as that frame stands now, in place of the one given so before; record
    // is nullptr when no frame still arriving makes one.
    using RecordSink = std::function<void(TelemetryKind kind, const TelemetryRecord* record, bool complete)>;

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
    // The live ceiling: a framing that holds received pieces to decode them
    // again holds at most this many, and this many bytes of its own.
    virtual void setHeldCeiling(std::size_t /*pieces*/, std::size_t /*bytes*/) {}
    // The frames before `before` left the frame archive (the live ceiling):
    // a framing that reads pieces back from there lets them go.
    virtual void oldestFramesDropped(FrameId /*before*/) {}

    void setFrameSink(FrameSink sink) { m_sink = std::move(sink); }
    void setRecordSink(RecordSink sink) { m_recordSink = std::move(sink); }

protected:
    void frameComplete(std::span<const std::uint8_t> kissFrame)
    {
        if (m_sink)
            m_sink(kissFrame);
    }

    // The frame DecodeFrame just decoded, as the FrameBuffer holds it: its
    // record, if it makes one, to the record sink. A frame still arriving is
    // kept as the record that becomes complete at finishArriving.
    void recordDecoded(const DecoderState& state, bool complete)
    {
        if (!m_recordSink)
            return;
        const auto kind = TelemetryKindOf(ReadFrameHeader(state.FrameBuffer)->pduType);
        if (!kind) {
            if (!complete)
                noRecordArriving();
            return;
        }
        m_record = {};
        DecodeRecord(state, *kind, m_record);
        m_arriving = complete ? std::nullopt : std::optional<TelemetryKind>(kind);
        m_recordSink(*kind, &m_record, complete);
    }
    // No frame still arriving makes a record.
    void noRecordArriving()
    {
        if (m_recordSink && m_arriving)
            m_recordSink(*m_arriving, nullptr, false);
        m_arriving.reset();
    }
    // The frame still arriving is complete as it stands: its record is given
    // for good.
    void finishArriving()
    {
        if (m_recordSink && m_arriving)
            m_recordSink(*m_arriving, &m_record, true);
        m_arriving.reset();
    }

private:
    FrameSink m_sink;
    RecordSink m_recordSink;
    TelemetryRecord m_record;
    std::optional<TelemetryKind> m_arriving; // m_record is of the frame still arriving
};

} // namespace orvex
