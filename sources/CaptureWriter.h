// SPDX-License-Identifier: GPL-3.0-or-later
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
// and flushed after every frame, and never rewritten or deleted. A frame is
// written whole or not at all: a write cut short (a full disk) is taken back
// to the end of the frame before, the file is closed, and the capture goes
// on in a new file as soon as one can be written (tried at most once every
// kCaptureRetryMs).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "FrameHeader.h"

namespace orvex {

// After a capture could not be written, a new file is tried again at most
// once in this time (frame reception times).
inline constexpr std::int64_t kCaptureRetryMs = 1000;

// What became of a frame handed to the capture.
enum class CaptureOutcome {
    Written,       // appended to the file
    WrittenAfresh, // written into a new file after a failure
    NotWritten,    // the reason is in error
};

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
    // The call that writes bytes to a file descriptor, as write(2) does
    // (tests put in one that fills the disk).
    using WriteCall = std::function<long(int fd, const std::uint8_t* data, std::size_t size)>;

    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    void setWriteCall(WriteCall call) { m_write = std::move(call); }

    // Creates folder if needed and a new file in it named after unixMs,
    // adding -2, -3 ... when a name is taken. False, with the reason in
    // error, when no file could be created; append() tries again then.
    bool open(const std::string& folder, std::int64_t unixMs, std::string& error);
    // Appends one frame with its reception time. After a failure a new file
    // is tried first (see kCaptureRetryMs).
    CaptureOutcome append(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs, std::string& error);
    // Ends the capture: no further file is tried.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    // Whether frames are captured: open() was called and close() not since.
    bool isCapturing() const { return !m_folder.empty(); }
    // The file of the last successful open.
    const std::string& path() const { return m_path; }

private:
    bool createFile(std::int64_t unixMs, std::string& path, std::string& error);
    bool writeWhole(const std::vector<std::uint8_t>& bytes, int& code);
    void closeFile();

    WriteCall m_write;
    std::string m_folder;
    int m_fd = -1;
    std::uint64_t m_size = 0; // bytes of whole records in the file
    std::string m_path;
    std::string m_lastError;
    std::int64_t m_retryAtMs = 0;
};

} // namespace orvex
