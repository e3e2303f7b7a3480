// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP client connection as a live transport: software TNCs and SDR
// decoders hand out KISS frames on a TCP port (8001, 8100). Opening connects;
// a refused or dropped connection is tried again every few seconds until
// the transport is closed.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "LiveTransport.h"

class QTcpSocket;

namespace orvex {

inline constexpr int kTcpRetryIntervalMs = 5000;
// The most bytes one receive event hands over.
inline constexpr qint64 kTcpReadBufferBytes = 256 * 1024;

// Host and port of a TNC_PORT value "tcp://HOST:PORT" (an IPv6 host in
// brackets: "tcp://[::1]:8001"); nothing when the value is no such address.
struct TcpAddress {
    QString host;
    quint16 port = 0;
};
std::optional<TcpAddress> ParseTcpAddress(const QString& value);

class TcpTransport : public QObject, public LiveTransport {
    Q_OBJECT
public:
    TcpTransport(const QString& host, quint16 port, QObject* parent = nullptr);
    ~TcpTransport() override;

    void open() override;
    void close() override;
    State state() const override;
    // "HOST:PORT", an IPv6 host in brackets.
    QString deviceName() const override;

    // Time between two connection attempts while open and not connected;
    // a connection attempt that takes longer is given up.
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }
    int retryInterval() const { return m_retry.interval(); }

private:
    void connectNow();
    void onConnected();
    void onReadyRead();
    void onError();
    void onDisconnected();
    void onRetry();
    void lost(const QString& reason);

    QString m_host;
    quint16 m_port;
    QTcpSocket* m_socket;
    QTimer m_retry;
    bool m_wanted = false;    // open() was called and close() not since
    bool m_connected = false; // delivering
};

} // namespace orvex
