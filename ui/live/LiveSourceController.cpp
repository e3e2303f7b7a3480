/*
 * Drives live reception: bytes from the LiveTransport reach, through the handlers the constructor
 * installs, a framing chosen once (KISS or the PDU receiver). The framing's frame sink hands each
 * frame to onFrame, which writes it to the capture file and the archive link. Check2_Click starts
 * and stops a reception by closing and reopening the transport and the capture. Timer1_Timer
 * recolours the port indicator and retries a failing archive. Calls made from the transport are
 * wrapped in Guarded so that a throw stops at the handler.
 */
#include "LiveSourceController.h"

#include <QDateTime>

#include <cstdint>
#include <span>
#include <utility>

#include "Guarded.h"
#include "KissLiveReceiver.h"

namespace orvex {

namespace {

// Any kind but Kiss, that is Pdu, gets the TncReceiver; both framings share the decoder state and
// the host.
std::unique_ptr<LiveFraming> MakeFraming(LiveFramingKind kind, DecoderState& state, TncHost& host)
{
    if (kind == LiveFramingKind::Kiss)
        return std::make_unique<KissLiveReceiver>(state, host);
    return std::make_unique<TncReceiver>(state, host);
}

} // namespace

LiveSourceController::LiveSourceController(DecoderState& state, TncHost& host, TncView& view,
                                           LiveTransport& transport, LiveFramingKind framing)
    : m_state(state), m_host(host), m_view(view), m_transport(transport), m_framingKind(framing),
      m_framing(MakeFraming(framing, state, host)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The sink captures this; the framing is owned by the controller through m_framing, so it
    // cannot call the sink after the controller is gone.
    m_framing->setFrameSink([this](std::span<const std::uint8_t> frame) { onFrame(frame); });
    LiveTransport::Handlers handlers;
    handlers.bytesArrived = [this](const QByteArray& bytes) { onBytes(bytes); };
    handlers.failed = [this](const QString& reason) {
        // Called from the transport's notification: nothing may escape into Qt.
        Guarded([&] { m_host.setStatusText(reason.toStdString()); });
    };
    handlers.lineEvent = [this](int code) { Guarded([&] { m_framing->lineEvent(code); }); };
    // Each time the transport reports Open, the framing is told its stream restarted; other states
    // are ignored here.
    handlers.stateChanged = [this](LiveTransport::State state) {
        if (state == LiveTransport::State::Open)
            Guarded([&] { m_framing->streamRestarted(); });
    };
    m_transport.setHandlers(std::move(handlers));
}

LiveSourceController::~LiveSourceController()
{
    // Empty handlers are installed so that the transport, which outlives the controller, no longer
    // calls into it.
    m_transport.setHandlers({});
}

void LiveSourceController::Check2_Click(bool ticked)
{
    m_ticked = ticked;
    // Each step runs even when an earlier one failed.
    if (!ticked)
        Guarded([&] { m_framing->finishReceiving(); });
    // The transport is closed before a tick reopens it, so ticking again starts a fresh connection
    // and a new capture file.
    Guarded([&] {
        if (m_transport.state() != LiveTransport::State::Closed)
            m_transport.close();
    });
    Guarded([&] { m_capture.close(); });
    if (ticked) {
        Guarded([&] { m_transport.open(); });
        // Empties the ReceiveBuffer and sets frameCount to 0; the received
        // total goes on.
        Guarded([&] { m_framing->startReceiving(); });
        Guarded([&] { startCapture(); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(true); });
    } else {
        Guarded([&] { m_view.setPortIndicatorColour(kIndicatorGrey); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(false); });
    }
}

void LiveSourceController::Timer1_Timer()
{
    // Open wins over the tick: an open transport shows green even when the box is unticked.
    if (m_transport.state() == LiveTransport::State::Open) {
        m_view.setPortIndicatorColour(kIndicatorGreen);
    } else if (m_ticked) {
        m_view.setPortIndicatorColour(kIndicatorRed);
    } else {
        m_view.setPortIndicatorColour(kIndicatorGrey);
    }
    // A failing archive is retried on every tick of the timer, and its indicator is redrawn after
    // each try.
    if (m_archive && m_archive->failing()) {
        Guarded([&] { m_archive->retry(); });
        showArchiveState();
    }
}

void LiveSourceController::finish()
{
    if (m_ticked)
        Guarded([&] { m_framing->finishReceiving(); });
    Guarded([&] { m_capture.close(); });
}

QString LiveSourceController::capturePath() const
{
    return QString::fromStdString(m_capture.path());
}

void LiveSourceController::releaseHeldBytes()
{
    m_holding = false;
    if (m_heldBytes.isEmpty())
        return;
    // The bytes are moved out first; since m_holding is already false, bytes that arrive during
    // the replay go straight to the framing.
    const QByteArray bytes = std::exchange(m_heldBytes, QByteArray());
    onBytes(bytes);
}

void LiveSourceController::onBytes(const QByteArray& bytes)
{
    if (m_holding) {
        m_heldBytes += bytes;
        return;
    }
    // Called from the transport's notification: nothing may escape into Qt.
    // A failing event is dropped and the next event is handled as usual.
    Guarded([&] {
        // The counts before and after receive show whether any EPS or ADCS record was decoded; the
        // view is then told once per event, however many records came.
        const std::int16_t eps = m_state.epsCount;
        const std::int16_t adcs = m_state.adcsCount;
        m_framing->receive(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
        if (m_state.epsCount != eps || m_state.adcsCount != adcs)
            m_view.liveRecordsAdded();
    });
}

void LiveSourceController::startCapture()
{
    // The flag is reset for each reception, so each new reception may report one capture failure.
    m_captureFailed = false;
    if (m_captureFolder.isEmpty())
        return;
    std::string error;
    if (!m_capture.open(m_captureFolder.toStdString(), m_clock(), error))
        captureFailed(error);
}

void LiveSourceController::onFrame(std::span<const std::uint8_t> kissFrame)
{
    // The capture and the archive get the same reception time.
    const std::int64_t received = m_clock();
    if (m_capture.isOpen()) {
        std::string error;
        // A failed append closes the capture so that later frames skip it; decoding and the
        // archive go on.
        if (!m_capture.append(kissFrame, received, error)) {
            m_capture.close();
            captureFailed(error);
        }
    }
    if (m_archive) {
        const bool failing = m_archive->failing();
        // The archive gets the capture file's path only while one is open, otherwise an empty
        // string.
        m_archive->add(kissFrame, received, m_capture.isOpen() ? m_capture.path() : std::string());
        // The indicator is redrawn after every frame while the archive was not failing, and
        // whenever failing changes; while it stays failing, frames leave it alone and the timer's
        // retry redraws it.
        if (failing != m_archive->failing() || !failing)
            showArchiveState();
    }
}

void LiveSourceController::showArchiveState()
{
    if (!m_archive)
        return;
    const QString where = QString::fromStdString(m_archive->location());
    // Red takes precedence over green, and green over grey: a failing archive shows its reason
    // even if it was written before.
    if (m_archive->failing())
        m_view.setArchiveIndicator(
            kIndicatorRed,
            QStringLiteral("archive not written: %1").arg(QString::fromStdString(m_archive->reason())));
    else if (m_archive->written())
        m_view.setArchiveIndicator(kIndicatorGreen, QStringLiteral("archive: %1").arg(where));
    else
        m_view.setArchiveIndicator(kIndicatorGrey, QStringLiteral("archive: %1").arg(where));
}

void LiveSourceController::captureFailed(const std::string& reason)
{
    // Said once; decoding goes on without the capture.
    if (m_captureFailed)
        return;
    m_captureFailed = true;
    m_host.setStatusText("capture not written: " + reason);
}

} // namespace orvex
