// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port's side of the port numbers: the device of a port as a
// QString. The TNC's port and the rule that names a port's device are in
// sources/Configuration.h, which conf.ini's reader shares.
#pragma once

#include <QString>

#include "Configuration.h"

namespace orvex {

// The device of a port number when none is configured (CommDeviceOfPort).
inline QString DefaultCommDevice(int commPort)
{
    return QString::fromStdString(CommDeviceOfPort(commPort));
}

} // namespace orvex
