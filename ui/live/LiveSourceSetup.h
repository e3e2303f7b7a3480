// The live source that conf.ini names: a serial device or "tcp://HOST:PORT"
// (TNC_PORT), framed as the raw PDU stream or as KISS (TNC_FRAMING; by
// default PDU for a serial device and KISS for TCP), and where its capture
// goes (CAPTURE_PATH, CAPTURE).
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "ConfigFile.h"
#include "LiveSourceController.h"
#include "LiveTransport.h"
#include "TcpTransport.h"

namespace orvex {

struct LiveSourceChoice {
    enum class Kind { Serial, Tcp };
    Kind kind = Kind::Serial;
    QString device; // the serial device, for Kind::Serial
    TcpAddress tcp; // for Kind::Tcp
    LiveFramingKind framing = LiveFramingKind::Pdu;
};

// A TNC_PORT value that starts with "tcp://" but is no valid address is
// taken as a serial device name, so that opening it names the problem.
LiveSourceChoice ChooseLiveSource(const std::string& tncPort, const std::string& tncFraming);

// The transport of a choice: QSerialPort on the device as port 6, or a TCP
// client connection.
std::shared_ptr<LiveTransport> MakeLiveTransport(const LiveSourceChoice& choice);

// The "captures" folder in the user's application data folder.
QString DefaultCaptureFolder();
// Where the capture goes; empty when it is off.
QString CaptureFolder(const Configuration& config);

} // namespace orvex
