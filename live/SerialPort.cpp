// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"

#include <QSerialPort>
#include <QTimer>

#include <cctype>
#include <exception>

#if defined(Q_OS_LINUX)
#include <linux/serial.h>
#include <sys/ioctl.h>
#elif defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#endif

#include "PduLiveReceiver.h"

namespace orvex {

namespace {

// How often the modem lines and error counters are looked at while open.
constexpr int kLinePollMs = 50;

// Only ASCII digits count, so "+5", "-1" and "" are rejected; at most nine digits means the value
// is no more than 999999999 and fits an int.
std::optional<int> WholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Spaces are dropped anywhere and empty fields are kept: "9600, n,8,1" gives four fields, "" gives
// one empty field, and a trailing comma gives an empty last one.
std::vector<std::string> SplitAtComma(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c != ' ') {
            field.push_back(c);
        }
    }
    fields.push_back(field);
    return fields;
}

} // namespace

// For example, "9600,E,8,1.5" gives baud 9600, parity 'e', 8 data bits and 1.5 stop bits. Parity
// is accepted in either case, but the stop bits must be written exactly, so "2.0" is rejected.
std::optional<LineSettings> ParseLineSettings(const std::string& text)
{
    const auto fields = SplitAtComma(text);
    if (fields.size() != 4) {
        return std::nullopt;
    }
    LineSettings s;
    const auto baud = WholeNumber(fields[0]);
    if (!baud || *baud <= 0) {
        return std::nullopt;
    }
    s.baud = *baud;
    if (fields[1].size() != 1) {
        return std::nullopt;
    }
    const char parity = static_cast<char>(std::tolower(static_cast<unsigned char>(fields[1][0])));
    if (parity != 'n' && parity != 'e' && parity != 'o' && parity != 'm' && parity != 's') {
        return std::nullopt;
    }
    s.parity = parity;
    const auto data = WholeNumber(fields[2]);
    if (!data || *data < 5 || *data > 8) {
        return std::nullopt;
    }
    s.dataBits = *data;
    if (fields[3] == "1") {
        s.stopBits = 1;
    } else if (fields[3] == "1.5") {
        s.stopBits = 1.5;
    } else if (fields[3] == "2") {
        s.stopBits = 2;
    } else {
        return std::nullopt;
    }
    return s;
}

// Line fields report any difference, whether a level toggling or a counter moving; error fields
// report only growth. Codes come in a fixed order: for example, cts 0 to 1 with framing 3 to 5
// gives the CTS code, then the framing code.
std::vector<int> CommEventsBetween(const LineStatus& before, const LineStatus& after)
{
    std::vector<int> codes;
    const auto changed = [&](long LineStatus::*m, int code) {
        if (after.*m != before.*m) {
            codes.push_back(code);
        }
    };
    const auto rose = [&](long LineStatus::*m, int code) {
        if (after.*m > before.*m) {
            codes.push_back(code);
        }
    };
    changed(&LineStatus::cts, kCommEventCts);
    changed(&LineStatus::dsr, kCommEventDsr);
    changed(&LineStatus::cd, kCommEventCd);
    changed(&LineStatus::ring, kCommEventRing);
    rose(&LineStatus::breaks, kCommErrorBreak);
    rose(&LineStatus::framing, kCommErrorFraming);
    rose(&LineStatus::overrun, kCommErrorOverrun);
    rose(&LineStatus::rxOverflow, kCommErrorRxOverflow);
    rose(&LineStatus::parity, kCommErrorParity);
    return codes;
}

// For example, 9600 gives "9600,n,8,1".
std::string TncSettings(int speed)
{
    return std::to_string(speed) + ",n,8,1";
}

// Each step catches its own exception so the next step still runs; only the last failure's text is
// kept.
void SerialPort::open()
{
    QString failure;
    const auto step = [&failure](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("failed");
        }
    };
    step([&] { setCommPort(kTncCommPort); });
    step([&] { setSettings(TncSettings(m_speed)); });
    step([&] { setPortOpen(true); });
    if (portOpen()) {
        notifyState(State::Open);
        return;
    }
    // The port's own error comes first, then an exception's text, then a fixed fallback.
    const QString reason = !lastError().isEmpty() ? lastError()
                           : !failure.isEmpty()   ? failure
                                                  : QStringLiteral("cannot be opened");
    notifyFailure(deviceName() + QStringLiteral(": ") + reason);
}

void SerialPort::close()
{
    // Closing a port that is already closed sends no state change.
    const bool wasOpen = portOpen();
    setPortOpen(false);
    if (wasOpen)
        notifyState(State::Closed);
}

void SerialPort::raiseEvent(int code, const QByteArray& input)
{
    if (code == kCommEventReceive)
        notifyBytes(input);
    else
        notifyLineEvent(code);
}

// Sends the failure first, then the Closed state.
void SerialPort::reportClosedByItself()
{
    notifyFailure(deviceName() + QStringLiteral(": ") +
                  (lastError().isEmpty() ? QStringLiteral("closed") : lastError()));
    notifyState(State::Closed);
}

QtSerialPort::QtSerialPort(const QString& tncDevice, QObject* parent)
    : QObject(parent), m_port(new QSerialPort(this)), m_linePoll(new QTimer(this))
{
    // Dereferences the parse, so the text m_settingsText starts with must parse.
    m_settings = *ParseLineSettings(m_settingsText);
    if (!tncDevice.isEmpty()) {
        m_devices[kTncCommPort] = tncDevice;
    }
    connect(m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(static_cast<int>(e)); });
    // The timer is started only by setPortOpen, and only when the port's lines can be read.
    m_linePoll->setInterval(kLinePollMs);
    connect(m_linePoll, &QTimer::timeout, this, &QtSerialPort::pollLines);
}

QtSerialPort::~QtSerialPort()
{
    // No events while the port is taken down.
    setHandlers({});
    closePort();
}

void QtSerialPort::setDevice(int port, const QString& device)
{
    // An empty name removes the override, so device() falls back to DefaultCommDevice.
    if (device.isEmpty()) {
        m_devices.erase(port);
    } else {
        m_devices[port] = device;
    }
}

QString QtSerialPort::device(int port) const
{
    const auto it = m_devices.find(port);
    return it != m_devices.end() ? it->second : DefaultCommDevice(port);
}

void QtSerialPort::setCommPort(int port)
{
    m_commPort = port;
}

int QtSerialPort::commPort() const
{
    return m_commPort;
}

// Invalid text changes nothing. Valid settings apply at the next open, because setPortOpen reads
// m_settings only when it opens the port.
bool QtSerialPort::setSettings(const std::string& settings)
{
    const auto parsed = ParseLineSettings(settings);
    if (!parsed) {
        return false;
    }
    m_settings = *parsed;
    m_settingsText = settings;
    return true;
}

std::string QtSerialPort::settings() const
{
    return m_settingsText;
}

void QtSerialPort::setPortOpen(bool open)
{
    if (!open) {
        closePort();
        return;
    }
    // An open port is left as it is, so new settings need a close and a reopen.
    if (m_port->isOpen()) {
        return;
    }
    m_lastError.clear();
    m_port->setPortName(device(m_commPort));
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_lastError = m_port->errorString();
        return;
    }
    bool applied = m_port->setBaudRate(m_settings.baud);
    switch (m_settings.parity) {
    case 'e': applied &= m_port->setParity(QSerialPort::EvenParity); break;
    case 'o': applied &= m_port->setParity(QSerialPort::OddParity); break;
    case 'm': applied &= m_port->setParity(QSerialPort::MarkParity); break;
    case 's': applied &= m_port->setParity(QSerialPort::SpaceParity); break;
    default: applied &= m_port->setParity(QSerialPort::NoParity); break;
    }
    // QSerialPort's Data5 to Data8 have the values 5 to 8, and ParseLineSettings allows only that
    // range.
    applied &= m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits));
    // Exact comparisons hold because ParseLineSettings only ever stores 1, 1.5 or 2.
    applied &= m_port->setStopBits(m_settings.stopBits == 2     ? QSerialPort::TwoStop
                                   : m_settings.stopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                                                : QSerialPort::OneStop);
    applied &= m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!applied) {
        // A port that refuses the line format is not usable: the open failed.
        m_lastError = m_port->errorString();
        closePort();
        return;
    }
    // Takes a first reading as the baseline, so the first poll compares with the lines as they
    // were at open. If that reading fails, no polling starts.
    m_lineSource = probeLineSource();
    if (m_lineSource != LineSource::None && readLineStatus(m_lastLines)) {
        m_linePoll->start();
    }
}

bool QtSerialPort::portOpen() const
{
    return m_port->isOpen();
}

QString QtSerialPort::lastError() const
{
    return m_lastError;
}

void QtSerialPort::closePort()
{
    // Stops the poll first; with LineSource::None, any later readLineStatus returns false.
    m_linePoll->stop();
    m_lineSource = LineSource::None;
    if (m_port->isOpen()) {
        m_port->close();
    }
}

void QtSerialPort::onReadyRead()
{
    // An empty read raises no event.
    const QByteArray input = m_port->readAll();
    if (!input.isEmpty()) {
        raiseEvent(kCommEventReceive, input);
    }
}

void QtSerialPort::onError(int error)
{
    switch (static_cast<QSerialPort::SerialPortError>(error)) {
    case QSerialPort::NoError: return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // The device went away (a USB adapter unplugged, the far end of a
        // virtual cable hung up; the latter shows as a read error that
        // repeats for as long as the port stays open): close, so that the
        // indicator shows it and ticking the box again can reopen. Qt has
        // no reason for a device that just stops answering: say what
        // happened rather than "Unknown error".
        m_lastError = m_port->errorString();
        if (m_lastError.isEmpty() || m_lastError == QIODevice::tr("Unknown error"))
            m_lastError = QStringLiteral("Device disconnected");
        // The port is closed before the handlers hear of it, so they see it closed and may open it
        // again.
        closePort();
        reportClosedByItself();
        return;
    // Other errors only record their text; the port stays open.
    default: m_lastError = m_port->errorString(); return;
    }
}

// On Linux, the drivers' counters come first, because they count every change and error between
// polls; otherwise TIOCMGET levels, or Qt's pinout signals with no error, else nothing.
QtSerialPort::LineSource QtSerialPort::probeLineSource() const
{
#if defined(Q_OS_UNIX)
    const int fd = static_cast<int>(m_port->handle());
    if (fd < 0) {
        return LineSource::None;
    }
#if defined(Q_OS_LINUX)
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) == 0) {
        return LineSource::Counters;
    }
#endif
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) == 0 ? LineSource::Levels : LineSource::None;
#else
    m_port->pinoutSignals();
    return m_port->error() == QSerialPort::NoError ? LineSource::Levels : LineSource::None;
#endif
}

bool QtSerialPort::readLineStatus(LineStatus& status) const
{
    // Cleared first, so with levels the error fields stay zero and CommEventsBetween reports no
    // errors.
    status = LineStatus{};
#if defined(Q_OS_UNIX)
    const int fd = static_cast<int>(m_port->handle());
    if (fd < 0) {
        return false;
    }
#if defined(Q_OS_LINUX)
    if (m_lineSource == LineSource::Counters) {
        // Serial drivers that count line changes and receive errors.
        serial_icounter_struct counts{};
        if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) {
            return false;
        }
        status.cts = counts.cts;
        status.dsr = counts.dsr;
        status.cd = counts.dcd;
        status.ring = counts.rng;
        status.breaks = counts.brk;
        status.framing = counts.frame;
        status.overrun = counts.overrun;
        status.rxOverflow = counts.buf_overrun;
        status.parity = counts.parity;
        return true;
    }
#endif
    int bits = 0;
    if (m_lineSource != LineSource::Levels || ::ioctl(fd, TIOCMGET, &bits) != 0) {
        return false;
    }
    // Each line reads as 0 or 1, so CommEventsBetween reports a toggle whenever the level differs
    // from the last poll.
    status.cts = (bits & TIOCM_CTS) ? 1 : 0;
    status.dsr = (bits & TIOCM_DSR) ? 1 : 0;
    status.cd = (bits & TIOCM_CAR) ? 1 : 0;
    status.ring = (bits & TIOCM_RNG) ? 1 : 0;
    return true;
#else
    if (m_lineSource != LineSource::Levels) {
        return false;
    }
    const auto bits = m_port->pinoutSignals();
    status.cts = bits.testFlag(QSerialPort::ClearToSendSignal) ? 1 : 0;
    status.dsr = bits.testFlag(QSerialPort::DataSetReadySignal) ? 1 : 0;
    status.cd = bits.testFlag(QSerialPort::DataCarrierDetectSignal) ? 1 : 0;
    status.ring = bits.testFlag(QSerialPort::RingIndicatorSignal) ? 1 : 0;
    return true;
#endif
}

void QtSerialPort::pollLines()
{
    if (!m_port->isOpen()) {
        m_linePoll->stop();
        return;
    }
    LineStatus now;
    // A failed read keeps the old baseline, so the next successful read compares with it.
    if (!readLineStatus(now)) {
        return;
    }
    const LineStatus before = m_lastLines;
    // The baseline is updated before any event goes out, so a handler that triggers another poll
    // does not see the same changes again.
    m_lastLines = now;
    for (int code : CommEventsBetween(before, now)) {
        raiseEvent(code);
        if (!m_port->isOpen()) {
            return; // the handler closed the port
        }
    }
}

} // namespace orvex
