// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "KissWriter.h"
#include "MissionTime.h"

namespace orvex {

namespace {

std::string SystemReason(int code)
{
    // Turns an errno value into its text for error messages.
    return std::generic_category().message(code);
}

} // namespace

std::string CaptureFileName(std::int64_t unixMs, int suffix)
{
    // Floors the division. For unixMs = -1, -1/1000 is 0 and -1%1000 is -1, so seconds becomes -1,
    // the second before the epoch.
    std::int64_t seconds = unixMs / 1000;
    if (unixMs % 1000 < 0)
        --seconds;
    // The calendar covers years 100 to 9999; a clock outside it names the
    // file after the epoch rather than after no date at all.
    const CalendarDateTime date =
        MissionTimeToDate(seconds - kUnixSecondsAtMissionEpoch).value_or(MissionEpoch);
    char text[64];
    std::snprintf(text, sizeof text, "orvex-%04d%02d%02d-%02d%02d%02d", date.year, date.month, date.day,
                  date.hour, date.minute, date.second);
    std::string name = text;
    // Suffix 1 is the plain name; the first clash gives "-2".
    if (suffix > 1) {
        name += '-';
        name += std::to_string(suffix);
    }
    name += ".kss";
    return name;
}

std::vector<std::uint8_t> CaptureRecord(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs)
{
    std::uint8_t timeFrame[9];
    timeFrame[0] = kReceptionTimeCommand;
    // The time frame is the command byte, then the milliseconds with the most significant byte
    // first: nine bytes before escaping.
    const auto ms = static_cast<std::uint64_t>(unixMs);
    for (int i = 0; i < 8; ++i)
        timeFrame[1 + i] = static_cast<std::uint8_t>(ms >> (56 - 8 * i));
    std::vector<std::uint8_t> out;
    out.reserve(kissFrame.size() + 24);
    AppendKissFrame(out, timeFrame);
    AppendKissFrame(out, kissFrame);
    return out;
}

std::vector<std::uint8_t> KissFrameOfPiece(std::span<const std::uint8_t> piece)
{
    if (piece.size() < 2)
        return {};
    std::vector<std::uint8_t> frame(piece.begin() + 1, piece.end());
    // frame[0] is the piece's second byte; the size check above guarantees it exists.
    if (frame[0] == kReceptionTimeCommand)
        frame[0] = 0x00;
    return frame;
}

CaptureWriter::~CaptureWriter()
{
    closeFile();
}

bool CaptureWriter::createFile(std::int64_t unixMs, std::string& created, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path(m_folder);
    fs::create_directories(dir, ec);
    if (ec) {
        error = m_folder + ": " + ec.message();
        return false;
    }
    // Exclusive creation: an existing file of the name is never opened, and a
    // file another program creates meanwhile is not taken over either; nor is
    // a link planted at the name followed.
    constexpr int kMaxSuffix = 10000;
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        const std::string path = (dir / CaptureFileName(unixMs, suffix)).string();
        // O_EXCL makes an existing name fail with EEXIST, which moves the search on to the next
        // suffix.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_size = 0;
            created = path;
            return true;
        }
        const int code = errno;
        if (code != EEXIST) {
            // Any error other than a taken name ends the search at once; an errno of zero is
            // reported as EIO so the message still carries a cause.
            error = path + ": " + SystemReason(code ? code : EIO);
            return false;
        }
    }
    // Every suffix up to kMaxSuffix exists; the message names the unsuffixed file.
    error = (dir / CaptureFileName(unixMs)).string() + ": every name is taken";
    return false;
}

bool CaptureWriter::open(const std::string& folder, std::int64_t unixMs, std::string& error)
{
    // Closing first drops any previous file and folder, so open() starts a new file.
    close();
    m_folder = folder.empty() ? std::string(".") : folder;
    // Set before the first try, so a failure here makes append() wait kCaptureRetryMs before
    // trying again.
    m_retryAtMs = unixMs + kCaptureRetryMs;
    if (createFile(unixMs, m_path, error))
        return true;
    m_lastError = error;
    return false;
}

bool CaptureWriter::writeWhole(const std::vector<std::uint8_t>& bytes, int& code)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // errno is cleared so a stale value is not reported. A return of 0, or a negative one with
        // errno left at 0, is taken as ENOSPC.
        errno = 0;
        const long n = m_write ? m_write(m_fd, bytes.data() + done, bytes.size() - done)
                               : static_cast<long>(::write(m_fd, bytes.data() + done, bytes.size() - done));
        // An interrupted write is repeated, with nothing added to done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 && errno != 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

CaptureOutcome CaptureWriter::append(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs,
                                     std::string& error)
{
    if (!isCapturing()) {
        error = "no capture";
        return CaptureOutcome::NotWritten;
    }
    bool afresh = false;
    // Works on a copy of the path so that m_path changes only once a record in a new file has been
    // written.
    std::string path = m_path;
    if (m_fd < 0) {
        // With no open file, a new one is tried only once the frame's time reaches m_retryAtMs;
        // earlier frames are refused with the last error.
        if (unixMs < m_retryAtMs) {
            error = m_lastError;
            return CaptureOutcome::NotWritten;
        }
        m_retryAtMs = unixMs + kCaptureRetryMs;
        if (!createFile(unixMs, path, error)) {
            m_lastError = error;
            return CaptureOutcome::NotWritten;
        }
        afresh = true;
    }
    const std::vector<std::uint8_t> bytes = CaptureRecord(kissFrame, unixMs);
    int code = 0;
    if (!writeWhole(bytes, code)) {
        // Whole or not at all: the part written goes again.
        if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0)
            code = errno;
        closeFile();
        // A file created in this call had m_size set to 0 by createFile; it is removed so that
        // failed retries leave no empty files behind.
        if (afresh && m_size == 0)
            ::unlink(path.c_str()); // the empty file made for this try only
        error = path + ": " + SystemReason(code);
        m_lastError = error;
        // The next new file is tried no sooner than kCaptureRetryMs after this frame's time.
        m_retryAtMs = unixMs + kCaptureRetryMs;
        return CaptureOutcome::NotWritten;
    }
    m_size += bytes.size();
    m_path = path;
    // WrittenAfresh tells the caller that the capture moved to a new path.
    return afresh ? CaptureOutcome::WrittenAfresh : CaptureOutcome::Written;
}

void CaptureWriter::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the file closed so isOpen() is false and append() tries a new file; m_folder is
        // kept, so capturing goes on.
        m_fd = -1;
    }
}

void CaptureWriter::close()
{
    closeFile();
    // Clearing the folder ends capturing: isCapturing() turns false and append() refuses every
    // frame.
    m_folder.clear();
}

} // namespace orvex
