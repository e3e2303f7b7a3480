// SPDX-License-Identifier: GPL-3.0-or-later
// The live source: a transport (serial device or TCP
// connection) times a framing (the raw PDU stream or KISS). It starts and
// ends reception, sets the port indicator's state once a second, hands the
// transport's events to the framing and captures every decoded frame.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ArchiveLink.h"
#include "CaptureWriter.h"
#include "DecoderState.h"
#include "LiveFraming.h"
#include "LiveIndicators.h"
#include "LiveTransport.h"
#include "PduLiveReceiver.h"

namespace orvex {

// Seconds without a frame after which a live reception counts as stale.
inline constexpr int kDefaultStaleSeconds = 120;

// The most frames the frame log and the hex list keep during live
// reception; beyond it the oldest go (the capture keeps every frame). A day
// at the line rate, 3840 bytes a second, brings at most 4.0 million network
// frames of 83 bytes or more.
inline constexpr std::size_t kDefaultLiveFrameCeiling = 5'000'000;
// The most bytes the frames kept during live reception hold: a day at the
// line rate is 332 MB.
inline constexpr std::size_t kDefaultLiveByteCeiling = std::size_t{1} << 30;

// How the bytes of the live source are framed.
enum class LiveFramingKind { Pdu, Kiss };

// What the live source changes in its view (the window, or a program
// without one) besides what LiveHost covers.
class LiveSourceView {
public:
    virtual ~LiveSourceView() = default;
    // The state of the port indicator.
    virtual void setPortIndicator(IndicatorState state) = 0;
    // Enable or disable the indicator's one-second timer (enabled when the
    // window opens).
    virtual void setIndicatorTimerEnabled(bool enabled) = 0;
    // A receive event stored records (the counts may stay, as full stores
    // roll).
    virtual void liveRecordsAdded() {}
    // The indicator's tooltip and accessible name: "no data for N s" while
    // the reception is stale, empty otherwise.
    virtual void setPortIndicatorNote(const QString& /*note*/) {}
    // The archive indicator: its state (receiving: written as frames come;
    // stale: behind, frames wait or missed ones are read back from the
    // capture; failing: not written, tried again), and the text for its
    // tooltip and accessible name (ArchiveLinkText: the reason while it is
    // failing).
    virtual void setArchiveIndicator(IndicatorState /*state*/, const QString& /*text*/) {}
    // The capture is off, written (detail: the file) or failed (detail: why).
    virtual void setCaptureState(CaptureState /*state*/, const QString& /*detail*/) {}
};

// The host the framing reports to: the view's host, except that while a
// capture problem stands, every status text comes after it, so that the
// byte counter never hides it.
class CaptureStatusHost : public LiveHost {
public:
    explicit CaptureStatusHost(LiveHost& host) : m_host(host) {}
    // Empty: no problem.
    void setProblem(std::string problem) { m_problem = std::move(problem); }
    const std::string& problem() const { return m_problem; }

    void setStatusText(const std::string& text) override
    {
        m_host.setStatusText(m_problem.empty() ? text : m_problem + "; " + text);
    }
    void setTypeStatsList(const std::vector<std::string>& rows) override { m_host.setTypeStatsList(rows); }
    std::string lastCount() const override { return m_host.lastCount(); }
    void setLastCount(const std::string& count) override { m_host.setLastCount(count); }
    void showTimeSpan() override { m_host.showTimeSpan(); }

private:
    LiveHost& m_host;
    std::string m_problem;
};

class LiveSourceController {
public:
    // The transport's events are handled from here on; the transport, the
    // state, the host and the view must outlive the controller.
    LiveSourceController(DecoderState& state, LiveHost& host, LiveSourceView& view, LiveTransport& transport,
                         LiveFramingKind framing = LiveFramingKind::Pdu);
    ~LiveSourceController();
    LiveSourceController(const LiveSourceController&) = delete;
    LiveSourceController& operator=(const LiveSourceController&) = delete;

    // Capture into a new file in folder each time reception starts; off
    // when folder is empty.
    void setCaptureFolder(const QString& folder) { m_captureFolder = folder; }
    // Live frames also go to the archive (the link must outlive the
    // controller); nullptr: no archive. The link writes on its own thread;
    // its state is shown with each frame and each indicator tick.
    void setArchive(ArchiveLink* archive)
    {
        m_archive = archive;
        m_archiveShown.reset();
    }
    // Every decoded frame (command byte first) with its reception time,
    // after the capture and the archive link took it: what the records of
    // MQTT and the station's judging read. Called on the controller's thread.
    using FrameListener =
        std::function<void(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)>;
    void setFrameListener(FrameListener listener) { m_frameListener = std::move(listener); }
    // Milliseconds since 1970 UTC for reception times and capture names.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // How the capture's bytes are written (tests fill the disk).
    void setCaptureWriteCall(CaptureWriter::WriteCall call) { m_capture.setWriteCall(std::move(call)); }

    // Starts (on) or ends reception. Each step runs even when an earlier one
    // failed.
    void setReceiving(bool on);
    // The port indicator, once a second: receiving while the transport
    // delivers, stale when it is open but no frame came for the stale
    // seconds, failing while receiving but it is not open, idle otherwise.
    void updateIndicator();
    // STALE_SECONDS of conf.ini.
    void setStaleSeconds(int seconds) { m_staleSeconds = seconds; }
    // The live ceiling: the most frames the frame log and the hex list keep
    // while receiving (at least 1), and the most bytes those frames hold.
    // Beyond either the oldest frames leave them and the frame archive, said
    // once per reception in the status line; the raw PDU framing holds no
    // more pieces than that either.
    void setFrameCeiling(std::size_t frames);
    void setByteCeiling(std::size_t bytes);
    std::size_t frameCeiling() const { return m_frameCeiling; }
    std::size_t byteCeiling() const { return m_byteCeiling; }
    // The program ends: reception ends as by setReceiving(false), the transport stays
    // as it is.
    void finish();

    bool isReceiving() const { return m_receiving; }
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
    void keepUnderCeiling();
    void startCapture();
    void captureFailed(const std::string& reason);
    void showArchiveState();
    void captureResumed();

    DecoderState& m_state;
    LiveHost& m_host;
    LiveSourceView& m_view;
    LiveTransport& m_transport;
    LiveFramingKind m_framingKind;
    CaptureStatusHost m_statusHost;
    std::unique_ptr<LiveFraming> m_framing;
    bool m_receiving = false;

    QString m_captureFolder;
    std::function<std::int64_t()> m_clock;
    CaptureWriter m_capture;
    bool m_captureFailed = false;
    ArchiveLink* m_archive = nullptr;
    FrameListener m_frameListener;
    std::optional<std::pair<IndicatorState, QString>> m_archiveShown;
    bool m_holding = false;
    QByteArray m_heldBytes;
    int m_staleSeconds = kDefaultStaleSeconds;
    std::size_t m_frameCeiling = kDefaultLiveFrameCeiling;
    std::size_t m_byteCeiling = kDefaultLiveByteCeiling;
    bool m_ceilingSaid = false; // in this reception
    bool m_rollSaid = false;    // that records leave the stores, in this reception
    QElapsedTimer m_sinceFrame; // since the reception started or its last frame
    QString m_note;
};

} // namespace orvex
