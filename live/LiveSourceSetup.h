// SPDX-License-Identifier: GPL-3.0-or-later
// The live source that conf.ini names: a serial device or "tcp://HOST:PORT"
// (TNC_PORT), framed as the raw PDU stream or as KISS (TNC_FRAMING; by
// default PDU for a serial device and KISS for TCP), and where its capture
// goes (CAPTURE_PATH, CAPTURE).
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "CommDevice.h"
#include "LiveSourceController.h"
#include "LiveTransport.h"
#include "TcpTransport.h"

namespace orvex {

struct LiveSourceChoice {
    // Refused: a tcp:// value that is no address; never opened.
    enum class Kind { Serial, Tcp, Refused };
    Kind kind = Kind::Serial;
    QString device;  // the serial device for Kind::Serial; the value as written for Refused
    TcpAddress tcp;  // for Kind::Tcp
    QString problem; // for Kind::Refused: why the value is no address
    LiveFramingKind framing = LiveFramingKind::Pdu;
    int speed = kTncSpeed; // for Kind::Serial
};

// A TNC_PORT value that starts with "tcp://" but is no valid address is
// refused: its transport never opens and names the problem.
LiveSourceChoice ChooseLiveSource(const std::string& tncPort, const std::string& tncFraming,
                                  int speed = kTncSpeed);

// Why a value that starts with "tcp://" is no TCP address ("no port", "the
// port must be 1 to 65535"); empty when it is one or is no tcp:// value.
QString TcpAddressProblem(const QString& value);

// The transport of a choice: QSerialPort on the device as port 6 at the
// choice's speed, a TCP
// client connection, or for a refused value one that says why on every open.
std::shared_ptr<LiveTransport> MakeLiveTransport(const LiveSourceChoice& choice);

// The "captures" folder in the user's data folder (UserDataDirectory), beside
// the default archive, whichever program asks.
QString DefaultCaptureFolder();
// Where the capture goes (CAPTURE, CAPTURE_PATH): the folder as written, or
// the default one when none is written; empty when the capture is off.
QString CaptureFolder(bool captureEnabled, const std::string& capturePath);

} // namespace orvex
