// SPDX-License-Identifier: GPL-3.0-or-later
// A serial device for the simulated TNC stream: raw, 38400 baud, 8N1.
#pragma once

#include <string>

namespace orvex::sim {

// Opens path for writing and sets it to raw 38400 8N1 without flow control;
// the descriptor. Throws IoError naming the device and the reason.
int OpenSerialDevice(const std::string& path);

} // namespace orvex::sim
