// SPDX-License-Identifier: GPL-3.0-or-later
#include "TcpTransport.h"

#include <QTcpSocket>
#include <QUrl>

namespace orvex {

std::optional<TcpAddress> ParseTcpAddress(const QString& value)
{
    const QString text = value.trimmed();
    if (!text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || url.port() > 65535 ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    return TcpAddress{url.host(), static_cast<quint16>(url.port())};
}

TcpTransport::TcpTransport(const QString& host, quint16 port, QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_socket(new QTcpSocket(this))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kTcpRetryIntervalMs);
    // A peer faster than the decoder waits in the connection's own flow
    // control: one receive event is at most this much, so the frames it
    // brings stay few beyond the live ceiling.
    m_socket->setReadBufferSize(kTcpReadBufferBytes);
    connect(m_socket, &QTcpSocket::connected, this, &TcpTransport::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpTransport::onError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpTransport::onDisconnected);
    connect(&m_retry, &QTimer::timeout, this, &TcpTransport::onRetry);
}

// Handlers are cleared first and m_wanted dropped so that aborting the socket, which can signal a
// disconnect or an error at once, reaches no handler and finds every slot returning early.
TcpTransport::~TcpTransport()
{
    setHandlers({});
    m_wanted = false;
    m_retry.stop();
    m_socket->abort();
}

QString TcpTransport::deviceName() const
{
    // An IPv6 host gets brackets so the port separator stays unambiguous: host "::1", port 8001
    // gives "[::1]:8001".
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return host + QLatin1Char(':') + QString::number(m_port);
}

LiveTransport::State TcpTransport::state() const
{
    if (!m_wanted)
        return State::Closed;
    return m_connected ? State::Open : State::Opening;
}

// A second open while already wanted does nothing; the first attempt starts before Opening is
// announced.
void TcpTransport::open()
{
    if (m_wanted)
        return;
    m_wanted = true;
    connectNow();
    notifyState(State::Opening);
}

void TcpTransport::close()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    m_connected = false;
    m_retry.stop();
    m_socket->abort();
    notifyState(State::Closed);
}

// Aborting first drops any attempt still in progress. The timer is started before connecting, so
// onRetry fires one interval later whether or not the attempt has finished.
void TcpTransport::connectNow()
{
    m_connected = false;
    m_socket->abort();
    // The retry timer also ends an attempt that hangs.
    m_retry.start();
    m_socket->connectToHost(m_host, m_port);
}

// A connection completing after close() is ignored.
void TcpTransport::onConnected()
{
    if (!m_wanted)
        return;
    m_retry.stop();
    m_connected = true;
    notifyState(State::Open);
}

void TcpTransport::onReadyRead()
{
    if (m_wanted && m_connected)
        notifyBytes(m_socket->readAll());
}

// A peer closing the connection is handled as a disconnect, so its last bytes are still handed
// over and the same reason is given.
void TcpTransport::onError()
{
    if (!m_wanted)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    lost(m_socket->errorString());
}

// Requiring m_connected keeps a loss from being reported twice when an error and a disconnect both
// arrive for one connection.
void TcpTransport::onDisconnected()
{
    if (!m_wanted || !m_connected)
        return;
    // Bytes that came with the close are still handed over.
    onReadyRead();
    lost(QStringLiteral("Connection closed by the peer"));
}

// Every loss is reported, but a retry already scheduled keeps its time. The state falls back to
// Opening only from Open, so repeated refusals while Opening announce nothing new.
void TcpTransport::lost(const QString& reason)
{
    const bool wasConnected = m_connected;
    m_connected = false;
    notifyFailure(deviceName() + QStringLiteral(": ") + reason);
    if (!m_retry.isActive())
        m_retry.start();
    if (wasConnected)
        notifyState(State::Opening);
}

// When the interval ends with the socket still looking up or connecting, that attempt is reported
// as timed out and replaced by a new one.
void TcpTransport::onRetry()
{
    if (!m_wanted || m_connected)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectingState ||
        m_socket->state() == QAbstractSocket::HostLookupState)
        notifyFailure(deviceName() + QStringLiteral(": Connection timed out"));
    connectNow();
}

} // namespace orvex
