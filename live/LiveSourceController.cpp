// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveSourceController.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "Guarded.h"
#include "KissLiveReceiver.h"
#include "SafeFiles.h"

namespace orvex {

namespace {

// KISS gets the KISS receiver; any other kind gets the PDU receiver.
std::unique_ptr<LiveFraming> MakeFraming(LiveFramingKind kind, DecoderState& state, LiveHost& host)
{
    if (kind == LiveFramingKind::Kiss)
        return std::make_unique<KissLiveReceiver>(state, host);
    return std::make_unique<PduLiveReceiver>(state, host);
}

} // namespace

LiveSourceController::LiveSourceController(DecoderState& state, LiveHost& host, LiveSourceView& view,
                                           LiveTransport& transport, LiveFramingKind framing)
    : m_state(state), m_host(host), m_view(view), m_transport(transport), m_framingKind(framing),
      m_statusHost(host), m_framing(MakeFraming(framing, state, m_statusHost)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Each complete frame the framing finds goes to onFrame: capture, archive, then the frame
    // listener.
    m_framing->setFrameSink([this](std::span<const std::uint8_t> frame) { onFrame(frame); });
    // The framing holds the ceilings from the start, before any setter runs.
    m_framing->setHeldCeiling(m_frameCeiling, m_byteCeiling);
    LiveTransport::Handlers handlers;
    handlers.bytesArrived = [this](const QByteArray& bytes) { onBytes(bytes); };
    handlers.failed = [this](const QString& reason) {
        // Called from the transport's notification: nothing may escape into Qt.
        Guarded([&] { m_statusHost.setStatusText(reason.toStdString()); });
    };
    handlers.lineEvent = [this](int code) { Guarded([&] { m_framing->lineEvent(code); }); };
    // Only opening restarts the framing's stream; other states are shown by updateIndicator, which
    // asks the transport.
    handlers.stateChanged = [this](LiveTransport::State state) {
        if (state == LiveTransport::State::Open)
            Guarded([&] { m_framing->streamRestarted(); });
    };
    m_transport.setHandlers(std::move(handlers));
}

LiveSourceController::~LiveSourceController()
{
    // Afterwards no transport callback can reach this destroyed controller.
    m_transport.setHandlers({});
}

void LiveSourceController::setReceiving(bool on)
{
    // Set first: updateIndicator and the steps below read the new mode.
    m_receiving = on;
    // Each step runs even when an earlier one failed.
    if (!on)
        Guarded([&] { m_framing->finishReceiving(); });
    // Closed both ways, so starting again reopens the port and opens a new capture file.
    Guarded([&] {
        if (m_transport.state() != LiveTransport::State::Closed)
            m_transport.close();
    });
    Guarded([&] { m_capture.close(); });
    if (on) {
        Guarded([&] { m_transport.open(); });
        // Empties the ReceiveBuffer and sets frameCount to 0; the received
        // total goes on.
        Guarded([&] { m_framing->startReceiving(); });
        // The stale clock starts afresh, and the ceiling and roll messages can each be said once
        // more in this reception.
        m_sinceFrame.start();
        m_ceilingSaid = false;
        m_rollSaid = false;
        Guarded([&] { startCapture(); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(true); });
    } else {
        Guarded([&] { m_view.setPortIndicator(IndicatorState::Idle); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(false); });
        // A capture that failed stays red, with its reason, until the next one.
        if (!m_captureFailed)
            Guarded([&] { m_view.setCaptureState(CaptureState::Off, {}); });
    }
}

void LiveSourceController::updateIndicator()
{
    QString note;
    if (m_transport.state() == LiveTransport::State::Open) {
        // Whole seconds since the last frame: 12 999 ms gives 12, and with 10 stale seconds the
        // port shows Stale with "no data for 12 s". Not receiving gives 0.
        const qint64 quiet = m_receiving && m_sinceFrame.isValid() ? m_sinceFrame.elapsed() / 1000 : 0;
        const bool stale = quiet >= m_staleSeconds;
        m_view.setPortIndicator(stale ? IndicatorState::Stale : IndicatorState::Receiving);
        if (stale)
            note = QStringLiteral("no data for %1 s").arg(quiet);
    } else if (m_receiving) {
        // Receiving was asked for but the port is not open.
        m_view.setPortIndicator(IndicatorState::Failing);
    } else {
        m_view.setPortIndicator(IndicatorState::Idle);
    }
    // The archive link works on its own thread: its state is looked at here.
    showArchiveState();
    // The note is sent only when it changes.
    if (note != m_note) {
        m_note = note;
        m_view.setPortIndicatorNote(note);
    }
}

void LiveSourceController::finish()
{
    // The framing is finished only while receiving; the capture is closed either way.
    if (m_receiving)
        Guarded([&] { m_framing->finishReceiving(); });
    Guarded([&] { m_capture.close(); });
}

QString LiveSourceController::capturePath() const
{
    return QString::fromStdString(m_capture.path());
}

void LiveSourceController::releaseHeldBytes()
{
    // Cleared before the replay, so onBytes passes the held bytes on instead of holding them
    // again; exchange empties the store first.
    m_holding = false;
    if (m_heldBytes.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_heldBytes, QByteArray());
    onBytes(bytes);
}

void LiveSourceController::onBytes(const QByteArray& bytes)
{
    // Held bytes keep their arrival order and are replayed as one event by releaseHeldBytes.
    if (m_holding) {
        m_heldBytes += bytes;
        return;
    }
    // Called from the transport's notification: nothing may escape into Qt.
    // A failing event is dropped and the next event is handled as usual.
    Guarded([&] {
        // Snapshots before receiving: a frame count that changes means a frame came, a growing
        // left count means a store dropped old records, a changed stored count means new records.
        const std::uint64_t stored = m_state.recordsStored;
        const std::uint64_t left = m_state.epsLeft + m_state.adcsLeft;
        const std::int32_t frames = m_state.frameCount;
        m_framing->receive(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
        if (m_state.frameCount != frames) {
            m_sinceFrame.start();
            keepUnderCeiling();
        }
        // Said once per reception: m_rollSaid is cleared only by setReceiving.
        if (m_state.epsLeft + m_state.adcsLeft > left && !m_rollSaid) {
            m_rollSaid = true;
            m_statusHost.setStatusText("the record stores keep the newest " + std::to_string(kStoreCapacity) +
                                       " records of each kind: older ones leave as new ones come");
        }
        if (m_state.recordsStored != stored)
            m_view.liveRecordsAdded();
    });
}

void LiveSourceController::setFrameCeiling(std::size_t frames)
{
    // Zero becomes 1 frame; the byte ceiling is taken as given.
    m_frameCeiling = std::max<std::size_t>(frames, 1);
    m_framing->setHeldCeiling(m_frameCeiling, m_byteCeiling);
}

void LiveSourceController::setByteCeiling(std::size_t bytes)
{
    m_byteCeiling = bytes;
    m_framing->setHeldCeiling(m_frameCeiling, m_byteCeiling);
}

void LiveSourceController::keepUnderCeiling()
{
    // True only when frames were dropped; the framing then learns the oldest id still kept.
    if (!KeepNewestFrames(m_state, m_frameCeiling, m_byteCeiling))
        return;
    m_framing->oldestFramesDropped(m_state.frames.firstId());
    if (m_ceilingSaid)
        return;
    m_ceilingSaid = true;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // 8 388 608 gives "8 MiB", 1 000 000 gives "1000000 bytes".
    const std::string bytes = m_byteCeiling % kMiB == 0 ? std::to_string(m_byteCeiling / kMiB) + " MiB"
                                                        : std::to_string(m_byteCeiling) + " bytes";
    std::string text = "the hex list and the frame log keep the newest " + std::to_string(m_frameCeiling) +
                       " frames of at most " + bytes + ": older ones are dropped";
    if (m_capture.isCapturing())
        text += ", the capture keeps every frame";
    m_statusHost.setStatusText(text);
}

void LiveSourceController::startCapture()
{
    // A new capture clears the last failure and its problem, so a later failure is said again.
    m_captureFailed = false;
    m_statusHost.setProblem({});
    // No folder: no capture, shown as off.
    if (m_captureFolder.isEmpty()) {
        m_view.setCaptureState(CaptureState::Off, {});
        return;
    }
    std::string error;
    if (m_capture.open(m_captureFolder.toStdString(), m_clock(), error))
        m_view.setCaptureState(CaptureState::Writing, capturePath());
    else
        captureFailed(error);
}

void LiveSourceController::onFrame(std::span<const std::uint8_t> kissFrame)
{
    // The capture and the archive get the same reception time.
    const std::int64_t received = m_clock();
    if (m_capture.isCapturing()) {
        std::string error;
        // WrittenAfresh ends a failure: indicator and status say the capture goes on.
        switch (m_capture.append(kissFrame, received, error)) {
        case CaptureOutcome::Written: break;
        case CaptureOutcome::WrittenAfresh: captureResumed(); break;
        case CaptureOutcome::NotWritten: captureFailed(error); break;
        }
    }
    if (m_archive) {
        // Queued for the link's thread: never waits on the archive.
        m_archive->add(kissFrame, received, m_capture.isOpen() ? m_capture.path() : std::string());
        showArchiveState();
    }
    // Guarded on its own, so a failing listener does not abort the rest of the receive event in
    // onBytes.
    if (m_frameListener)
        Guarded([&] { m_frameListener(kissFrame, received); });
}

void LiveSourceController::showArchiveState()
{
    if (!m_archive)
        return;
    const ArchiveLinkStatus status = m_archive->status();
    // Writing shows as Receiving and Behind as Stale; the others keep their names.
    IndicatorState state = IndicatorState::Idle;
    switch (status.state) {
    case ArchiveLinkStatus::State::Idle: state = IndicatorState::Idle; break;
    case ArchiveLinkStatus::State::Writing: state = IndicatorState::Receiving; break;
    case ArchiveLinkStatus::State::Behind: state = IndicatorState::Stale; break;
    case ArchiveLinkStatus::State::Failing: state = IndicatorState::Failing; break;
    }
    const QString text = QString::fromStdString(ArchiveLinkText(status, m_archive->location()));
    // Told only when it changes: this runs for every frame.
    if (m_archiveShown && m_archiveShown->first == state && m_archiveShown->second == text)
        return;
    m_archiveShown.emplace(state, text);
    m_view.setArchiveIndicator(state, text);
}

void LiveSourceController::captureFailed(const std::string& reason)
{
    // Said once; decoding goes on, the reason stays in the status line and
    // the capture is tried again in a new file.
    if (m_captureFailed)
        return;
    // Cleared only by startCapture and captureResumed, so a run of failing frames gives one
    // message.
    m_captureFailed = true;
    // The reason passes through PrintableName for the status line and the capture indicator.
    const std::string text = "capture not written: " + PrintableName(reason);
    m_statusHost.setProblem(text);
    // Goes to the status host's problem and to the outer host's status line as well.
    m_host.setStatusText(text);
    m_view.setCaptureState(CaptureState::Failed, QString::fromStdString(PrintableName(reason)));
}

void LiveSourceController::captureResumed()
{
    m_captureFailed = false;
    m_statusHost.setProblem({});
    m_host.setStatusText("capture goes on in " + PrintableName(m_capture.path()));
    m_view.setCaptureState(CaptureState::Writing, capturePath());
}

} // namespace orvex
