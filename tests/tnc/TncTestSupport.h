// SPDX-License-Identifier: GPL-3.0-or-later
// Fakes for the TNC tests: a window that records what the TNC handling shows
// (with a real one-second Timer1) and a serial port driven by the test; the
// streams they are fed are built by TncStreams.h.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "LiveSourceController.h"
#include "PduLiveReceiver.h"
#include "ReaderHost.h"
#include "SerialPort.h"
#include "TncStreams.h"

namespace orvex::test {

// The longest a test waits for a connection, a frame or a program.
constexpr int kWaitMs = 5000;

// A reader host that wants nothing from the reader.
class NoHost : public ReaderHost {};

// The parts of Form1 that the TNC handling reaches.
class FakeTncWindow : public LiveHost, public LiveSourceView {
public:
    FakeTncWindow()
    {
        Timer1.setInterval(1000);
        Timer1.start(); // enabled when the window opens
    }

    // Timer1 ticks call the controller, as Form1 does.
    void attach(LiveSourceController& controller)
    {
        QObject::connect(&Timer1, &QTimer::timeout, [&controller] { controller.updateIndicator(); });
    }

    std::string lastCount() const override { return Text6; }
    void setLastCount(const std::string& text) override
    {
        Text6 = text;
        text6Writes.push_back(text);
    }
    void setStatusText(const std::string& text) override
    {
        Text4 = text;
        text4Writes.push_back(text);
    }
    void setTypeStatsList(const std::vector<std::string>& rows) override { List4 = rows; }
    void showTimeSpan() override { ++timeSpanCalls; }

    void setPortIndicator(IndicatorState state) override { Shape1 = state; }
    void liveRecordsAdded() override { ++recordsAdded; }
    void setArchiveIndicator(IndicatorState state, const QString& text) override
    {
        archiveState = state;
        archiveText = text;
    }
    void setIndicatorTimerEnabled(bool enabled) override
    {
        if (enabled) {
            Timer1.start();
        } else {
            Timer1.stop();
        }
    }

    std::string Text6 = "Text6";
    std::vector<std::string> text6Writes;
    std::string Text4;
    std::vector<std::string> text4Writes;
    std::vector<std::string> List4;
    int timeSpanCalls = 0;
    int recordsAdded = 0;
    IndicatorState Shape1 = IndicatorState::Idle;
    IndicatorState archiveState = IndicatorState::Idle;
    QString archiveText;
    QTimer Timer1;
};

// A port the test drives: it logs the calls made on it and raises events on
// demand.
class FakeSerialPort : public SerialPort {
public:
    void setCommPort(int port) override
    {
        calls.push_back("CommPort=" + std::to_string(port));
        m_port = port;
    }
    int commPort() const override { return m_port; }
    bool setSettings(const std::string& settings) override
    {
        calls.push_back("Settings=" + settings);
        m_settings = settings;
        return true;
    }
    std::string settings() const override { return m_settings; }
    void setPortOpen(bool open) override
    {
        calls.push_back(open ? "open" : "close");
        if (open && throwOnOpen) {
            throw std::runtime_error("port refused");
        }
        m_open = open && !failOpen;
    }
    bool portOpen() const override { return m_open; }

    void deliver(const std::vector<std::uint8_t>& bytes)
    {
        raiseEvent(kCommEventReceive, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<qsizetype>(bytes.size())));
    }
    void raise(int code) { raiseEvent(code); }
    // The device went away by itself.
    void vanish() { m_open = false; }

    std::vector<std::string> calls;
    bool failOpen = false;
    bool throwOnOpen = false;

private:
    int m_port = 1;
    std::string m_settings = "9600,n,8,1";
    bool m_open = false;
};

} // namespace orvex::test
