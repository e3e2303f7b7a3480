// The capture of live reception: every frame decoded from live data goes to
// a KISS log as soon as it is complete, so that nothing received is lost.
//
// Layout: before each data frame a reception-time frame: command byte 09
// (kReceptionTimeCommand), then the reception time as 8 bytes, big-endian,
// unsigned milliseconds since 1970-01-01 00:00 UTC.
// Both frames are KISS-escaped and written FEND, frame, FEND. The KISS
// reader passes the 09 frames over, so reading a capture back gives the
// records decoded live.
//
// A file is created new (never opened over an existing one), appended to
// and flushed after every frame, and never truncated, rewritten or deleted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "FrameHeader.h"

namespace orvex {

// "orvex-YYYYMMDD-HHMMSS.kss" for a time in ms since 1970 UTC; with a
// suffix n >= 2 "orvex-YYYYMMDD-HHMMSS-n.kss".
std::string CaptureFileName(std::int64_t unixMs, int suffix = 1);

// The bytes appended for one frame: FEND 09 <time> FEND FEND <frame> FEND,
// both escaped.
std::vector<std::uint8_t> CaptureRecord(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs);

// How a piece of the raw PDU stream (placed in the frame buffer from index 0)
// becomes a KISS data frame (placed from index 1): the piece from its second
// byte on, so that every byte the decoder reads lands at the same index.
// The piece's first byte has no place in a KISS frame and is left out; a
// second byte of 09 would mark a reception-time frame and is written as 00.
// Neither byte is read by the decoder.
std::vector<std::uint8_t> KissFrameOfPiece(std::span<const std::uint8_t> piece);

class CaptureWriter {
public:
    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Creates folder if needed and a new file in it named after unixMs,
    // adding -2, -3 ... when a name is taken. False, with the reason in
    // error, when no file could be created.
    bool open(const std::string& folder, std::int64_t unixMs, std::string& error);
    // Appends one frame with its reception time and flushes. False, with
    // the reason, when the bytes could not be written.
    bool append(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs, std::string& error);
    void close();

    bool isOpen() const { return m_file != nullptr; }
    // The file of the last successful open.
    const std::string& path() const { return m_path; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};

} // namespace orvex
