// SPDX-License-Identifier: GPL-3.0-or-later
// Serial port numbers and their devices: the TNC's port, and the device of a
// port when none is configured. Header-only, so that a reader of conf.ini
// needs nothing of the serial port itself.
#pragma once

#include <QString>

namespace orvex {

// The TNC's serial port number.
inline constexpr int kTncCommPort = 6;
// The TNC's speed in bits per second unless conf.ini names another, and the
// highest speed accepted.
inline constexpr int kTncSpeed = 38400;
inline constexpr int kTncSpeedMaximum = 10'000'000;

// The device of a port number when none is configured: "/dev/ttyS<n-1>" on
// Linux and other Unix systems, "COM<n>" on Windows.
inline QString DefaultCommDevice(int commPort)
{
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(commPort);
#else
    return QStringLiteral("/dev/ttyS%1").arg(commPort - 1);
#endif
}

} // namespace orvex
