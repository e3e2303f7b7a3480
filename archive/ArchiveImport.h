// SPDX-License-Identifier: GPL-3.0-or-later
// Importing files into the archive: KISS logs and captures (a reception-time
// frame gives the next frame's reception time), PDU text dumps, raw TNC
// streams, and the frame exports of public station networks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive.h"
#include "TelemetryFormat.h"

namespace orvex::archive {

struct ImportOptions {
    // The receiving station, unless a line of a frame export names its own.
    std::string station;
    // Empty: from the file (a frame export is recognised by its first line,
    // ".txt" is a text dump, ".tnc" a TNC stream, anything else a KISS log).
    std::optional<TelemetryFormat> format;
    // Frames per transaction.
    std::size_t batchFrames = 10000;
    // Told the bytes read so far and the file's size, after every block.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

struct ImportResult {
    std::uint64_t framesRead = 0;
    std::uint64_t framesNew = 0;
    // Why the file, or a part of it, could not be read; empty when all was.
    std::string problem;
};

// Reads one file and adds its frames in batches, each batch in one
// transaction, with the file's absolute path as the reception's file. A
// problem with the file is returned; a problem with the archive throws
// ArchiveError (the batches before it stay added, whole).
ImportResult ImportFile(Archive& archive, const std::string& path, const ImportOptions& options);

// One line of a frame export: "YYYY-MM-DD HH:MM:SS|HEX",
// "YYYY-MM-DD HH:MM:SS|HEX|OBSERVATION|OBSERVER" or
// "YYYYMMDDTHH:MM:SSZ,OBSERVER,HEX". The frame is the KISS data frame with
// command byte 00 before HEX; received is TIME (UTC) in ms since 1970.
struct FrameLine {
    std::vector<std::uint8_t> bytes;
    std::uint64_t received = 0;
    std::string observer; // empty when the line names none
};
std::optional<FrameLine> ParseFrameLine(std::string_view line);

} // namespace orvex::archive
