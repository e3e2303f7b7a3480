// SPDX-License-Identifier: GPL-3.0-or-later
// The communication event codes of a serial port: the receive event, the
// line changes and the receive and transmit errors. The serial layer raises
// them; the receiver shows the message of each one that has a message.
#pragma once

namespace orvex {

inline constexpr int kCommEventSend = 1;
inline constexpr int kCommEventReceive = 2;
inline constexpr int kCommEventCts = 3;
inline constexpr int kCommEventDsr = 4;
inline constexpr int kCommEventCd = 5;
inline constexpr int kCommEventRing = 6;
inline constexpr int kCommErrorBreak = 1001;
inline constexpr int kCommErrorCtsTimeout = 1002;
inline constexpr int kCommErrorDsrTimeout = 1003;
inline constexpr int kCommErrorFraming = 1004;
inline constexpr int kCommErrorOverrun = 1006;
inline constexpr int kCommErrorCdTimeout = 1007;
inline constexpr int kCommErrorRxOverflow = 1008;
inline constexpr int kCommErrorParity = 1009;
inline constexpr int kCommErrorTxFull = 1010;
inline constexpr int kCommErrorDcb = 1011;

} // namespace orvex
