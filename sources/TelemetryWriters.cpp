// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelemetryWriters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "FrameBuffer.h"
#include "KissWriter.h"
#include "SeparatorPdu.h"

namespace orvex {

namespace {

// Appends the text of one PDU to a string or a byte vector alike.
template <typename Out> void AppendText(Out& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

template <typename Out> void AppendTextDumpPduTo(Out& out, std::span<const std::uint8_t> pdu)
{
    if (pdu.empty() || pdu.size() > kTextDumpMaxPdu)
        throw std::invalid_argument("a text dump PDU holds 1 to 256 bytes");
    AppendText(out, "pdu_length = " + std::to_string(pdu.size()) + "\n");
    for (std::size_t offset = 0; offset < pdu.size(); offset += 16) {
        char head[8];
        std::snprintf(head, sizeof head, "%04zX:", offset);
        AppendText(out, head);
        const std::size_t end = std::min(pdu.size(), offset + 16);
        for (std::size_t i = offset; i < end; ++i) {
            out.push_back(' ');
            AppendText(out, HexByte(pdu[i]));
        }
        out.push_back('\n');
    }
    out.insert(out.end(), kTextDumpClosingRun, '*');
    out.push_back('\n');
}

} // namespace

bool ContainsSeparatorPdu(std::span<const std::uint8_t> bytes)
{
    return FindSeparatorPdu(bytes, 0) != kSeparatorNotFound;
}

std::vector<std::uint8_t> TncPiece(std::span<const std::uint8_t> pdu, std::size_t pieceLength)
{
    if (pieceLength < kTncMinimumPiece || pieceLength > kTncMaximumPiece)
        throw std::invalid_argument("a TNC piece holds " + std::to_string(kTncMinimumPiece) + " to " +
                                    std::to_string(kTncMaximumPiece) + " bytes");
    if (pdu.size() > pieceLength)
        throw std::invalid_argument("the PDU is longer than the TNC piece");
    if (ContainsSeparatorPdu(pdu))
        throw std::invalid_argument("the PDU contains the separator");
    std::vector<std::uint8_t> piece(pdu.begin(), pdu.end());
    // Printable filler, cycling through 'A'..'Z': never 00, never 0C. The
    // piece then ends in a byte that is not 00, so the separator that follows
    // cannot be matched early, and a separator cannot begin inside the filler.
    piece.reserve(pieceLength);
    for (std::size_t i = 0; piece.size() < pieceLength; ++i)
        piece.push_back(static_cast<std::uint8_t>('A' + i % 26));
    // A PDU that fills the piece could end in the first bytes of the
    // separator (00 00 0C ...), and the separator after it would then be
    // found too early and cut the PDU short. The piece itself holds no
    // separator, so only its last bytes and the separator after them matter.
    std::array<std::uint8_t, 2 * kSeparatorPdu.size() - 1> joint{};
    const std::size_t tail = std::min(piece.size(), kSeparatorPdu.size() - 1);
    std::copy(piece.end() - static_cast<std::ptrdiff_t>(tail), piece.end(), joint.begin());
    std::copy(kSeparatorPdu.begin(), kSeparatorPdu.end(), joint.begin() + static_cast<std::ptrdiff_t>(tail));
    if (FindSeparatorPdu(std::span(joint).first(tail + kSeparatorPdu.size()), 0) != tail)
        throw std::invalid_argument("the PDU ends in the beginning of the separator");
    return piece;
}

void AppendTncPiece(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> piece)
{
    if (!stream.empty())
        stream.insert(stream.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
    stream.insert(stream.end(), piece.begin(), piece.end());
}

std::vector<std::uint8_t> WriteTelemetry(TelemetryFormat format,
                                         const std::vector<std::vector<std::uint8_t>>& images,
                                         std::size_t tncPieceLength)
{
    std::vector<std::uint8_t> out;
    switch (format) {
    case TelemetryFormat::Kiss:
        for (const auto& image : images) {
            if (image.size() < 2)
                throw std::invalid_argument("a KISS frame needs the command byte");
            AppendKissFrame(out, std::span(image).subspan(1));
        }
        break;
    case TelemetryFormat::TextDump:
        for (const auto& image : images)
            AppendTextDumpPduTo(out, image);
        break;
    case TelemetryFormat::Tnc:
        for (const auto& image : images)
            AppendTncPiece(out, TncPiece(image, tncPieceLength));
        break;
    case TelemetryFormat::FrameExport: throw std::invalid_argument("frame exports are read, never written");
    }
    return out;
}

} // namespace orvex
