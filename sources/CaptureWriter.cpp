#include "CaptureWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "KissWriter.h"

namespace orvex {

namespace {

// Days since 1970-01-01 to year, month, day (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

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
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "orvex-%04lld%02u%02u-%02d%02d%02d", static_cast<long long>(year), month,
                  day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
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
