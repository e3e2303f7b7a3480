// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated stream served over TCP to one client at a time, as a
// software TNC serves its KISS port.
#pragma once

#include <string>

#include "Arguments.h"
#include "Stream.h"

namespace orvex::sim {

// HOST:PORT (an IPv6 host in brackets) to a listening socket.
int ListenOn(const std::string& address);

// Serves the stream to one client at a time, paced at the line rate. A
// client that goes away is replaced by the next one; a KISS stream goes on
// from the next frame end, so the new client starts on a frame boundary.
Totals Serve(int server, const Options& options);

} // namespace orvex::sim
