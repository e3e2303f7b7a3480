// SPDX-License-Identifier: GPL-3.0-or-later
// PDU text dumps: a length line, hex lines of 16 bytes, a closing line of
// asterisks per PDU.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DecoderState.h"
#include "FileSelection.h"
#include "ReadError.h"
#include "ReaderHost.h"

namespace orvex {

// Hexadecimal text ("0x1F", "&H1F", "1F"), read up to the first non-digit;
// no digits (or any failure) give 0.
std::int32_t HexValue(std::string_view text);

// The longest line a dump is read with: far above its longest line (a hex
// line of 16 bytes, the length line, the closing run), so a longer line
// holds nothing of a frame. It is skipped without being kept and is named.
inline constexpr std::size_t kTextDumpMaxLineBytes = 4096;

// Decodes a dump fed in blocks of any size: every line is applied once its
// LF arrives; finish() applies the text after the last LF. onDecoded, when
// given, hears the id of every frame decoded.
class TextDumpDecoder {
public:
    explicit TextDumpDecoder(DecoderState& state, std::function<void(FrameId)> onDecoded = {});
    void feed(std::span<const std::uint8_t> bytes);
    // The same as feeding `count` zero bytes (a hole of a sparse file, read
    // as zeros), at the same cost for any count.
    void feedZeros(std::uint64_t count);
    void finish();
    // The lines skipped for their length, as a problem with the file ("line
    // 3 is longer than 4096 bytes and was skipped"); empty when none was.
    std::string skippedLinesText() const;

private:
    void applyLine(std::string_view line);
    void lineTooLong();

    DecoderState& m_state;
    std::function<void(FrameId)> m_onDecoded;
    std::string m_partial;    // a line whose LF has not come yet
    bool m_skipping = false;  // the open line is too long: dropped up to its LF
    std::uint64_t m_line = 1; // the number of the open line
    std::uint64_t m_skipped = 0;
    std::uint64_t m_firstSkipped = 0;
};

// Reads one dump in blocks and decodes it, calling afterBlock (when given)
// after each block; the holes of a sparse file are passed over as the zeros
// they read as. False, with the system's reason, when the file cannot be
// read.
bool DecodeTextDumpFile(DecoderState& state, const std::string& path,
                        std::function<void(FrameId)> onDecoded = {}, std::string* reason = nullptr,
                        const std::function<void()>& afterBlock = {});

// Reads and decodes one dump, then rebuilds the type statistics and selects
// and charts parameter 17 through the host. Returns false when the file
// could not be read; a problem with the file is named in the status line and
// in *problem.
bool DecodefromFile(DecoderState& state, ReaderHost& host, const std::string& path,
                    std::optional<ReadError>* problem = nullptr);

// The "Open Text File" menu action after the dialog answered. A cancel or a
// selection too long changes nothing (too long is reported like the KISS one).
void OpenTextFiles(DecoderState& state, ReaderHost& host, std::vector<std::string>& chosenFiles,
                   DialogOutcome outcome, const std::string& selection);

} // namespace orvex
