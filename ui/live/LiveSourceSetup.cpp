/*
 * Turns the configuration's TNC and capture keys into what the live source uses: a serial device
 * or a TCP endpoint with its framing, the transport object built for that choice, and the folder
 * captures go to. ChooseLiveSource decides the kind and framing, and MakeLiveTransport builds from
 * its result.
 */
#include "LiveSourceSetup.h"

#include <QDir>
#include <QStandardPaths>

#include "SerialPort.h"

namespace orvex {

LiveSourceChoice ChooseLiveSource(const std::string& tncPort, const std::string& tncFraming)
{
    LiveSourceChoice choice;
    const QString port = QString::fromStdString(tncPort);
    // A port that parses as a TCP address is TCP and defaults to KISS; anything else is taken as a
    // serial device with the choice's default framing.
    if (const auto address = ParseTcpAddress(port)) {
        choice.kind = LiveSourceChoice::Kind::Tcp;
        choice.tcp = *address;
        choice.framing = LiveFramingKind::Kiss;
    } else {
        choice.device = port;
    }
    // TNC_FRAMING overrides that default only when it is exactly "PDU" or "KISS"; other values,
    // lowercase ones included, keep it.
    if (tncFraming == "PDU")
        choice.framing = LiveFramingKind::Pdu;
    else if (tncFraming == "KISS")
        choice.framing = LiveFramingKind::Kiss;
    return choice;
}

std::shared_ptr<LiveTransport> MakeLiveTransport(const LiveSourceChoice& choice)
{
    if (choice.kind == LiveSourceChoice::Kind::Tcp)
        return std::make_shared<TcpTransport>(choice.tcp.host, choice.tcp.port);
    return std::make_shared<QtSerialPort>(choice.device);
}

QString DefaultCaptureFolder()
{
    // A "captures" folder under the per-user application data location.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("captures"));
}

QString CaptureFolder(const Configuration& config)
{
    // Captures off give an empty folder, which callers treat as no capture; a written CAPTURE_PATH
    // wins over the default.
    if (!config.captureEnabled)
        return {};
    if (!config.capturePath.empty())
        return QString::fromStdString(config.capturePath);
    return DefaultCaptureFolder();
}

} // namespace orvex
