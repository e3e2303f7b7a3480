// SPDX-License-Identifier: GPL-3.0-or-later
// KISS log files: FEND-framed, FESC-escaped frames; the first byte of every
// frame is the KISS command byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "FileSelection.h"
#include "KissDeframer.h"
#include "ReadError.h"
#include "ReaderHost.h"

namespace orvex {

// FrameBuffer[1..610] = the frame's bytes (command byte first); index 0 is
// never written; frameLength = the frame's full length.
void PlaceKissFrame(DecoderState& state, std::span<const std::uint8_t> frame);
void PlaceKissFrame(DecoderState& state, const KissFrameView& frame);

// Places one frame and decodes it unless its command byte is 9: such a frame
// (a reception-time frame of a capture, or any other) is passed over and
// leaves the frame buffer as it was; it is not decoded, counted or logged.
// Returns whether it was decoded. Every KISS source, file or live, goes
// through here.
bool DecodeKissFrame(DecoderState& state, const KissFrameView& frame);

// Hands out every KISS frame of the file, read in blocks, and calls
// afterBlock (when given) after the frames of each block. False, with the
// system's reason, when the file cannot be read.
bool ForEachKissFrameInFile(const std::string& path, const std::function<void(const KissFrameView&)>& onFrame,
                            std::string* reason = nullptr, const std::function<void()>& afterBlock = {});

// The reception time a reception-time frame carries: command byte 9, then 8
// bytes of big-endian unsigned milliseconds since 1970-01-01 UTC (9 bytes in
// all). Nothing for any other frame.
std::optional<std::uint64_t> ReceptionTimeOf(const KissFrameView& frame);

// Reads and decodes one file, then rebuilds both statistics lists and selects
// and charts parameter 17 through the host. Returns false when the file
// could not be read (the hand-over to the host happens all the same).
// A problem with the file (missing, not a regular file, changed while it was
// read) is named in the status line and in *problem.
bool ReadKissFile(DecoderState& state, ReaderHost& host, const std::string& path,
                  std::optional<ReadError>* problem = nullptr);

// The "Open Kiss File" menu action after the dialog answered. chosenFiles
// keeps the chosen paths across cancelled dialogs. A cancel changes nothing; a
// selection too long is reported through showMessage and reads nothing.
void OpenKissFiles(DecoderState& state, ReaderHost& host, std::vector<std::string>& chosenFiles,
                   DialogOutcome outcome, const std::string& selection);

} // namespace orvex
