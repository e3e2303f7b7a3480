// The live source of the main window: a transport (serial device or TCP
// connection) times a framing (the raw PDU stream or KISS). It handles the
// Check2 ("data from TNC") click, the Timer1 tick that colours the port
// indicator Shape1, the transport's events, which go to the framing, and the
// capture of every decoded frame.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "ArchiveLink.h"
#include "CaptureWriter.h"
#include "DecoderState.h"
#include "LiveFraming.h"
#include "LiveTransport.h"
#include "TncReceiver.h"

namespace orvex {

inline const QColor kIndicatorGrey{192, 192, 192};
inline const QColor kIndicatorGreen{0, 192, 0};
inline const QColor kIndicatorRed{255, 0, 0};

// How the bytes of the live source are framed.
enum class LiveFramingKind { Pdu, Kiss };

// What the TNC handling changes in the window besides what TncHost covers.
class TncView {
public:
    virtual ~TncView() = default;
    // Fill colour of the port indicator.
    virtual void setPortIndicatorColour(const QColor& colour) = 0;
    // Enable or disable the indicator's one-second timer (enabled when the
    // window opens).
    virtual void setIndicatorTimerEnabled(bool enabled) = 0;
    // A receive event changed the record counts.
    virtual void liveRecordsAdded() {}
    // The archive indicator: colour, and the text for its tooltip and
    // accessible name (the reason while it is red).
    virtual void setArchiveIndicator(const QColor& /*colour*/, const QString& /*text*/) {}
};

class LiveSourceController {
public:
    // The transport's events are handled from here on; the transport, the
    // state, the host and the view must outlive the controller.
    LiveSourceController(DecoderState& state, TncHost& host, TncView& view, LiveTransport& transport,
                         LiveFramingKind framing = LiveFramingKind::Pdu);
    ~LiveSourceController();
    LiveSourceController(const LiveSourceController&) = delete;
    LiveSourceController& operator=(const LiveSourceController&) = delete;

    // Capture into a new file in folder each time the box is ticked; off
    // when folder is empty.
    void setCaptureFolder(const QString& folder) { m_captureFolder = folder; }
    // Live frames also go to the archive (the link must outlive the
    // controller); nullptr: no archive.
    void setArchive(ArchiveLink* archive) { m_archive = archive; }
    // Milliseconds since 1970 UTC for reception times and capture names.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

    // The box was ticked or unticked by the user. Each step runs even when
    // an earlier one failed.
    void Check2_Click(bool ticked);
    // One tick of Timer1: green while the transport delivers, red while the
    // box is ticked but it does not, grey otherwise.
    void Timer1_Timer();
    // The program ends: reception ends as on unticking, the transport stays
    // as it is.
    void finish();

    bool check2Ticked() const { return m_ticked; }
    LiveFramingKind framingKind() const { return m_framingKind; }
    LiveFraming& framing() { return *m_framing; }
    LiveTransport& transport() { return m_transport; }
    // The capture file of the current (or last) reception; empty when none.
    QString capturePath() const;

    // While a file is read, the bytes that arrive wait, in order, until
    // releaseHeldBytes() hands them to the framing in one event: the reader
    // is part-way through its frames, in the same frame buffer.
    void holdBytes() { m_holding = true; }
    void releaseHeldBytes();

private:
    void onBytes(const QByteArray& bytes);
    void onFrame(std::span<const std::uint8_t> kissFrame);
    void startCapture();
    void captureFailed(const std::string& reason);
    void showArchiveState();

    DecoderState& m_state;
    TncHost& m_host;
    TncView& m_view;
    LiveTransport& m_transport;
    LiveFramingKind m_framingKind;
    std::unique_ptr<LiveFraming> m_framing;
    bool m_ticked = false;

    QString m_captureFolder;
    std::function<std::int64_t()> m_clock;
    CaptureWriter m_capture;
    bool m_captureFailed = false;
    ArchiveLink* m_archive = nullptr;
    bool m_holding = false;
    QByteArray m_heldBytes;
};

} // namespace orvex
