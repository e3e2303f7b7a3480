#include "TncController.h"

#include <cstdint>
#include <exception>
#include <span>

namespace orvex {

namespace {

// Continue-on-error: a step that fails is skipped and the next one runs.
template <typename Step>
void RunStep(Step&& step)
{
    try {
        step();
    } catch (const std::exception&) {
        // skipped on purpose
    }
}

}  // namespace

TncController::TncController(DecoderState& state, TncHost& host, TncView& view, SerialPort& port)
    : m_state(state), m_view(view), m_port(port), m_receiver(state, host)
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
    if (ticked) {
        RunStep([&] {
            if (m_port.portOpen()) {
                m_port.setPortOpen(false);
            }
        });
        RunStep([&] { m_port.setCommPort(kTncCommPort); });
        RunStep([&] { m_port.setSettings(kTncSettings); });
        RunStep([&] { m_port.setPortOpen(true); });
        // Empties the ReceiveBuffer and sets frameCount to 0; the received
        // total goes on.
        RunStep([&] { m_receiver.startReceiving(); });
        RunStep([&] { m_view.setTimer1Enabled(true); });
    } else {
        RunStep([&] {
            if (m_port.portOpen()) {
                m_port.setPortOpen(false);
            }
        });
        RunStep([&] { m_view.setShape1Colour(kIndicatorGrey); });
        RunStep([&] { m_view.setTimer1Enabled(false); });
    }
}

void TncController::Timer1_Timer()
{
    if (m_port.portOpen()) {
        m_view.setShape1Colour(kIndicatorGreen);
    } else if (m_ticked) {
        m_view.setShape1Colour(kIndicatorRed);
    } else {
        m_view.setShape1Colour(kIndicatorGrey);
    }
}

void TncController::OnComm(int code, const QByteArray& input)
{
    // Called from the port's notification: nothing may escape into Qt. A
    // failing event is dropped and the next event is handled as usual.
    RunStep([&] {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                  static_cast<std::size_t>(input.size()));
        m_receiver.OnComm(code, bytes);
    });
}

}  // namespace orvex
