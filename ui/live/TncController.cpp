#include "TncController.h"

#include <cstdint>
#include <span>

#include "Guarded.h"

namespace orvex {

TncController::TncController(DecoderState& state, TncHost& host, TncView& view, SerialPort& port)
    : m_view(view), m_port(port), m_receiver(state, host)
{
    m_port.setEventHandler([this](int code, const QByteArray& input) { OnComm(code, input); });
}

TncController::~TncController()
{
    m_port.setEventHandler({});
}

void TncController::Check2_Click(bool ticked)
{
    m_ticked = ticked;
    // Each step runs even when an earlier one failed.
    Guarded([&] {
        if (m_port.portOpen()) {
            m_port.setPortOpen(false);
        }
    });
    if (ticked) {
        Guarded([&] { m_port.setCommPort(kTncCommPort); });
        Guarded([&] { m_port.setSettings(kTncSettings); });
        Guarded([&] { m_port.setPortOpen(true); });
        // Empties the ReceiveBuffer and sets frameCount to 0; the received
        // total goes on.
        Guarded([&] { m_receiver.startReceiving(); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(true); });
    } else {
        Guarded([&] { m_view.setPortIndicatorColour(kIndicatorGrey); });
        Guarded([&] { m_view.setIndicatorTimerEnabled(false); });
    }
}

void TncController::Timer1_Timer()
{
    if (m_port.portOpen()) {
        m_view.setPortIndicatorColour(kIndicatorGreen);
    } else if (m_ticked) {
        m_view.setPortIndicatorColour(kIndicatorRed);
    } else {
        m_view.setPortIndicatorColour(kIndicatorGrey);
    }
}

void TncController::OnComm(int code, const QByteArray& input)
{
    // Called from the port's notification: nothing may escape into Qt. A
    // failing event is dropped and the next event is handled as usual.
    Guarded([&] {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                  static_cast<std::size_t>(input.size()));
        m_receiver.OnComm(code, bytes);
    });
}

} // namespace orvex
