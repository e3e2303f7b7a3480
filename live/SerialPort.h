// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port layer: what the TNC handling needs of a serial port
// (port number, settings text, open state, one communication event per
// arrival of bytes or per line or error event), and its QSerialPort
// implementation. A serial port is a live transport: opening it opens port 6
// with the TNC's line settings. The thread that owns the port (the
// window's) receives every event.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CommDevice.h"
#include "CommEvents.h"
#include "LiveTransport.h"

class QSerialPort;
class QTimer;

namespace orvex {

// The TNC's line settings at a speed: "38400,n,8,1" at kTncSpeed.
std::string TncSettings(int speed);

// A settings text "baud,parity,data,stop" such as "38400,n,8,1".
// Parity is one of n, e, o, m, s (either case); stop bits 1, 1.5 or 2.
struct LineSettings {
    int baud = 9600;
    char parity = 'n';
    int dataBits = 8;
    double stopBits = 1;
};
std::optional<LineSettings> ParseLineSettings(const std::string& text);

// A snapshot of what the device reports about its lines and its receive
// errors: the modem lines as levels or change counts, the errors as counts
// since the port was opened. A counter that the device does not report stays 0.
struct LineStatus {
    long cts = 0, dsr = 0, cd = 0, ring = 0;
    long breaks = 0, framing = 0, overrun = 0, rxOverflow = 0, parity = 0;
};
// The event codes between two snapshots: one per changed line (3 to 6) and
// one per error kind whose count rose (1001, 1004, 1006, 1008, 1009), in
// that order.
std::vector<int> CommEventsBetween(const LineStatus& before, const LineStatus& after);

// The serial port as the TNC handling sees it.
class SerialPort : public LiveTransport {
public:
    ~SerialPort() override = default;

    virtual void setCommPort(int port) = 0;
    virtual int commPort() const = 0;
    // Takes effect at the next open. A text that does not parse is refused
    // (false) and the previous settings stay.
    virtual bool setSettings(const std::string& settings) = 0;
    virtual std::string settings() const = 0;
    // Opening can fail (no device, in use, settings refused); portOpen()
    // always reads the actual state.
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // The device of a port number.
    virtual QString device(int port) const { return DefaultCommDevice(port); }
    // Why the last open failed or the port closed by itself; empty when the
    // port does not know.
    virtual QString lastError() const { return {}; }

    // The speed the next open uses (TNC_SPEED); kTncSpeed until set.
    void setSpeed(int speed) { m_speed = speed; }
    int speed() const { return m_speed; }

    // LiveTransport: port 6 with the TNC's line settings at its speed, each
    // step taken even when an earlier one failed; a failed open names the
    // device and the reason.
    void open() override;
    void close() override;
    State state() const override { return portOpen() ? State::Open : State::Closed; }
    QString deviceName() const override { return device(commPort()); }

protected:
    // code: kCommEventReceive (2) with the bytes that were waiting, or a
    // line or error event code with no bytes.
    void raiseEvent(int code, const QByteArray& input = {});
    // The device went away by itself: say why, and that it is closed.
    void reportClosedByItself();

private:
    int m_speed = kTncSpeed;
};

// SerialPort over QSerialPort. A port number maps to a device: the one set
// for it (kept exactly as written), else DefaultCommDevice. No flow control.
// A device that goes away while open (ResourceError) closes the port.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    // tncDevice: the device of port 6, for example "/dev/ttyUSB0"; empty
    // means the default device.
    explicit QtSerialPort(const QString& tncDevice = {}, QObject* parent = nullptr);
    ~QtSerialPort() override;

    void setDevice(int port, const QString& device);
    QString device(int port) const override;

    void setCommPort(int port) override;
    int commPort() const override;
    bool setSettings(const std::string& settings) override;
    std::string settings() const override;
    void setPortOpen(bool open) override;
    bool portOpen() const override;

    // The text of the last failure of the port (open or read), for tests
    // and diagnostics.
    QString lastError() const override;

private:
    void onReadyRead();
    void onError(int error);
    void pollLines();
    // How the device reports its lines: not at all, as change and error
    // counters, or as line levels only.
    enum class LineSource { None, Counters, Levels };
    LineSource probeLineSource() const;
    bool readLineStatus(LineStatus& status) const;
    void closePort();

    QSerialPort* m_port;
    QTimer* m_linePoll;
    std::map<int, QString> m_devices;
    int m_commPort = 1;
    std::string m_settingsText = "9600,n,8,1";
    LineSettings m_settings;
    LineStatus m_lastLines;
    LineSource m_lineSource = LineSource::None;
    QString m_lastError;
};

} // namespace orvex
