// The live TNC handling of the main window: the click on "data from TNC",
// the one-second tick that colours the port indicator, and the
// communication events of the port, which go to the TncReceiver.
#pragma once

#include <QColor>

#include "DecoderState.h"
#include "SerialPort.h"
#include "TncReceiver.h"

namespace orvex {

inline const QColor kIndicatorGrey{192, 192, 192};
inline const QColor kIndicatorGreen{0, 192, 0};
inline const QColor kIndicatorRed{255, 0, 0};

// What the TNC handling changes in the window besides what TncHost covers.
class TncView {
public:
    virtual ~TncView() = default;
    // Fill colour of the port indicator.
    virtual void setPortIndicatorColour(const QColor& colour) = 0;
    // Enable or disable the indicator's one-second timer (enabled when the
    // window opens).
    virtual void setIndicatorTimerEnabled(bool enabled) = 0;
};

class TncController {
public:
    // The port's events are handled from here on; the port, the state, the
    // host and the view must outlive the controller.
    TncController(DecoderState& state, TncHost& host, TncView& view, SerialPort& port);
    ~TncController();
    TncController(const TncController&) = delete;
    TncController& operator=(const TncController&) = delete;

    // The box was ticked or unticked by the user. Each step runs even when
    // an earlier one failed.
    void Check2_Click(bool ticked);
    // One tick of the indicator timer: green while the port is open, red while the box is
    // ticked but the port is not open, grey otherwise.
    void Timer1_Timer();
    // One communication event of the port (the port's handler calls this).
    void OnComm(int code, const QByteArray& input);

    bool check2Ticked() const { return m_ticked; }
    TncReceiver& receiver() { return m_receiver; }

private:
    TncView& m_view;
    SerialPort& m_port;
    TncReceiver m_receiver;
    bool m_ticked = false;
};

} // namespace orvex
