// SPDX-License-Identifier: GPL-3.0-or-later
// A live byte source: a serial device or a TCP connection. The live-source
// controller opens and closes it; it hands over every arrival of bytes, says
// why an open or a connection failed, and reports its state. Everything runs
// on the thread that owns the transport (the window's).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvex {

class LiveTransport {
public:
    enum class State {
        Closed,  // not asked to be open
        Opening, // asked to be open, not (yet, or no longer) delivering
        Open,    // delivering bytes
    };

    struct Handlers {
        // Bytes as they arrived, raw, NUL bytes kept; never empty.
        std::function<void(const QByteArray& bytes)> bytesArrived;
        // An open or a connection failed or broke: "device: reason", for
        // example "/dev/ttyS5: No such file or directory".
        std::function<void(const QString& reason)> failed;
        // A line or error event of a serial port: a code of the receiver's
        // message table.
        std::function<void(int code)> lineEvent;
        // The state changed; a new Open is a new byte stream.
        std::function<void(State state)> stateChanged;
    };

    virtual ~LiveTransport() = default;

    // Opening can fail or take time: state() tells, and failed() says why.
    virtual void open() = 0;
    // Closes, stops any retry, drops what has not been handed over yet.
    virtual void close() = 0;
    virtual State state() const = 0;
    // What the user configured, as the status line names it:
    // "/dev/ttyUSB0", "127.0.0.1:8001".
    virtual QString deviceName() const = 0;

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

protected:
    void notifyBytes(const QByteArray& bytes)
    {
        if (m_handlers.bytesArrived && !bytes.isEmpty())
            m_handlers.bytesArrived(bytes);
    }
    void notifyFailure(const QString& reason)
    {
        if (m_handlers.failed)
            m_handlers.failed(reason);
    }
    void notifyLineEvent(int code)
    {
        if (m_handlers.lineEvent)
            m_handlers.lineEvent(code);
    }
    void notifyState(State state)
    {
        if (m_handlers.stateChanged)
            m_handlers.stateChanged(state);
    }

private:
    Handlers m_handlers;
};

} // namespace orvex
