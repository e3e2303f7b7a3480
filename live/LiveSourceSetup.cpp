// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveSourceSetup.h"

#include <QFile>

#include "AppFolders.h"
#include "FileSelection.h"
#include "SerialPort.h"

namespace orvex {

namespace {

// A transport for a TNC_PORT value that is no address: every open fails,
// naming the value and why.
class RefusedTransport : public LiveTransport {
public:
    // The value is kept as written, so deviceName() and every failure name what the user
    // configured; the problem is the text TcpAddressProblem gave for it.
    RefusedTransport(QString value, QString problem)
        : m_value(std::move(value)), m_problem(std::move(problem))
    {
    }
    // Each open reports Opening and then the failure, and the state stays Opening afterwards: the
    // transport counts as asked to be open but never delivers, until close() sets it back to
    // Closed.
    void open() override
    {
        m_state = State::Opening;
        notifyState(m_state);
        notifyFailure(m_value + QStringLiteral(": ") + m_problem);
    }
    void close() override
    {
        m_state = State::Closed;
        notifyState(m_state);
    }
    State state() const override { return m_state; }
    QString deviceName() const override { return m_value; }

private:
    QString m_value;
    QString m_problem;
    State m_state = State::Closed;
};

} // namespace

QString TcpAddressProblem(const QString& value)
{
    const QString text = value.trimmed();
    if (!text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) || ParseTcpAddress(text))
        return {};
    // Six characters skip the scheme, and one trailing '/' is dropped so that it is not read as
    // part of the port.
    QString rest = text.mid(6);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    const qsizetype bracket = rest.lastIndexOf(QLatin1Char(']'));
    if (colon < 0 || colon < bracket)
        return QStringLiteral("no port (tcp://HOST:PORT)");
    if (colon == 0 || rest.left(colon) == QLatin1String("[]"))
        return QStringLiteral("no host (tcp://HOST:PORT)");
    const QString port = rest.mid(colon + 1);
    bool number = !port.isEmpty();
    for (const QChar c : port)
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!number)
        return QStringLiteral("the port is no number: ") + port;
    bool ok = false;
    // At most 12 digits are converted, so the number cannot overflow; a longer run of digits is
    // refused by the size test, with the range message.
    const qlonglong n = port.left(12).toLongLong(&ok);
    if (port.size() > 12 || !ok || n < 1 || n > 65535)
        return QStringLiteral("the port must be 1 to 65535");
    // Reached when the text has the form HOST:PORT with a port in range, but ParseTcpAddress still
    // rejected it.
    return QStringLiteral("no host name or address of that form");
}

LiveSourceChoice ChooseLiveSource(const std::string& tncPort, const std::string& tncFraming, int speed)
{
    LiveSourceChoice choice;
    choice.speed = speed;
    const QString port = QString::fromStdString(tncPort);
    if (const auto address = ParseTcpAddress(port)) {
        choice.kind = LiveSourceChoice::Kind::Tcp;
        choice.tcp = *address;
        choice.framing = LiveFramingKind::Kiss;
    } else if (const QString problem = TcpAddressProblem(port); !problem.isEmpty()) {
        choice.kind = LiveSourceChoice::Kind::Refused;
        choice.device = port;
        choice.problem = problem;
        choice.framing = LiveFramingKind::Kiss;
    } else {
        choice.device = port;
    }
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
    if (choice.kind == LiveSourceChoice::Kind::Refused)
        return std::make_shared<RefusedTransport>(choice.device, choice.problem);
    auto port = std::make_shared<QtSerialPort>(choice.device);
    port->setSpeed(choice.speed);
    return port;
}

QString DefaultCaptureFolder()
{
    // With no user data folder, the relative folder "captures" is used; decodeName turns the path
    // bytes into a QString in the local file name encoding.
    const std::string data = UserDataDirectory();
    return QFile::decodeName(data.empty() ? QByteArray("captures")
                                          : QByteArray::fromStdString(JoinPath(data, "captures")));
}

QString CaptureFolder(bool captureEnabled, const std::string& capturePath)
{
    if (!captureEnabled)
        return {};
    if (!capturePath.empty())
        return QString::fromStdString(capturePath);
    return DefaultCaptureFolder();
}

} // namespace orvex
