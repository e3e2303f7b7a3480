#include "CaptureWriter.h"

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
    return std::generic_category().message(code);
}

} // namespace

std::string CaptureFileName(std::int64_t unixMs, int suffix)
{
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
    if (frame[0] == kReceptionTimeCommand)
        frame[0] = 0x00;
    return frame;
}

CaptureWriter::~CaptureWriter()
{
    close();
}

bool CaptureWriter::open(const std::string& folder, std::int64_t unixMs, std::string& error)
{
    close();
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path(folder);
    fs::create_directories(dir, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    // Exclusive creation: an existing file of the name is never opened, and a
    // file another program creates meanwhile is not taken over either.
    constexpr int kMaxSuffix = 10000;
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        const std::string path = (dir / CaptureFileName(unixMs, suffix)).string();
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (file) {
            m_file = file;
            m_path = path;
            return true;
        }
        const int code = errno;
        if (code != EEXIST) {
            error = path + ": " + SystemReason(code ? code : EIO);
            return false;
        }
    }
    error = (dir / CaptureFileName(unixMs)).string() + ": every name is taken";
    return false;
}

bool CaptureWriter::append(std::span<const std::uint8_t> kissFrame, std::int64_t unixMs, std::string& error)
{
    if (!m_file) {
        error = m_path + ": not open";
        return false;
    }
    const std::vector<std::uint8_t> bytes = CaptureRecord(kissFrame, unixMs);
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    const bool flushed = written && std::fflush(m_file) == 0;
    if (!flushed) {
        const int code = errno;
        error = m_path + ": " + SystemReason(code ? code : EIO);
        return false;
    }
    return true;
}

void CaptureWriter::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

} // namespace orvex
