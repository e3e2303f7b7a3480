// SPDX-License-Identifier: GPL-3.0-or-later
// Writing frame images in the three input formats of the decoder. A frame
// image is laid out like the FrameBuffer (index 0 up, index 1 the KISS command
// byte): a KISS frame is the image from index 1, a text dump PDU and a TNC
// piece the image from index 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SeparatorPdu.h"
#include "TelemetryFormat.h"

namespace orvex {

// The largest PDU a text dump can hold: hex line offsets must begin with "00".
inline constexpr std::size_t kTextDumpMaxPdu = 256;
// The asterisks of the line that closes a PDU in a text dump.
inline constexpr std::size_t kTextDumpClosingRun = 40;
// The piece length a TNC stream is written with unless told otherwise; the
// piece limits kTncMinimumPiece and kTncMaximumPiece come with the separator.
inline constexpr std::size_t kTncDefaultPiece = 512;
// The TNC line: 38400 baud, 8N1, so ten bits on the line per byte.
inline constexpr int kTncBaud = 38400;
inline constexpr int kTncBytesPerSecond = kTncBaud / 10;

// Whether bytes contain the SeparatorPdu 00 00 0C 00 00 00.
bool ContainsSeparatorPdu(std::span<const std::uint8_t> bytes);

// The PDU padded to pieceLength bytes with filler that holds neither 00 nor
// 0C, so no separator can arise inside it or at its joins. Throws
// std::invalid_argument when the PDU is longer than pieceLength, when
// pieceLength lies outside kTncMinimumPiece..kTncMaximumPiece, or when the
// PDU itself contains the separator or, filling the piece, ends in its first
// bytes (either way it would be cut apart on receipt).
std::vector<std::uint8_t> TncPiece(std::span<const std::uint8_t> pdu,
                                   std::size_t pieceLength = kTncDefaultPiece);

// Appends a piece to a TNC stream, with the separator before it unless the
// stream is empty: pieces are joined by the separator.
void AppendTncPiece(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> piece);

// All frame images in one format, in order; a frame export is never written
// (std::invalid_argument). A text dump PDU is "pdu_length = <n>" (the number
// from character 14), hex lines "0000: 3F 00 ..." of 16 bytes, then a line of
// asterisks, with LF line ends; an empty PDU or one longer than
// kTextDumpMaxPdu throws std::invalid_argument.
std::vector<std::uint8_t> WriteTelemetry(TelemetryFormat format,
                                         const std::vector<std::vector<std::uint8_t>>& images,
                                         std::size_t tncPieceLength = kTncDefaultPiece);

} // namespace orvex
