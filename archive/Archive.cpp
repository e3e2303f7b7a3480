// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "FrameArchive.h"
#include "PostgresArchive.h"
#include "SqliteArchive.h"

namespace orvex::archive {

FrameKey FrameKeyOf(std::span<const std::uint8_t> kissFrame)
{
    // Only the header indices matter: the frame placed from index 1, the rest 0.
    std::array<std::uint8_t, 28> header{};
    std::copy_n(kissFrame.begin(), std::min(kissFrame.size(), header.size() - 1), header.begin() + 1);
    const FrameHeader fields = *HeaderFromBytes(header);
    return FrameKey{fields.time, header[2], fields.pduType};
}

bool IsPostgresLocation(const std::string& location)
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Archive> OpenArchive(const std::string& location)
{
    if (location.empty())
        throw ArchiveError("no archive location given");
    if (IsPostgresLocation(location))
        return OpenPostgresArchive(location);
    return OpenSqliteArchive(location);
}

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string DefaultArchiveFile()
{
    constexpr const char* kFolder = "ORVEX Telemetry Decoder";
#ifdef _WIN32
    const std::string appData = Environment("APPDATA");
    return (appData.empty() ? std::string(".") : appData) + "\\" + kFolder + "\\archive.sqlite";
#else
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') {
        const std::string home = Environment("HOME");
        data = (home.empty() ? std::string(".") : home) + "/.local/share";
    }
    return data + "/" + kFolder + "/archive.sqlite";
#endif
}

std::string ArchiveLocationFromEnvironment()
{
    const std::string fromEnvironment = Environment("ORVEX_ARCHIVE");
    return fromEnvironment.empty() ? DefaultArchiveFile() : fromEnvironment;
}

std::vector<Gap> FindGaps(Archive& archive, std::optional<MissionTime> from, std::optional<MissionTime> to,
                          MissionTime gap)
{
    FrameQuery query;
    query.from = from;
    query.to = to;
    query.withBytes = false;
    std::map<int, MissionTime> last;
    std::vector<Gap> gaps;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        const auto [at, first] = last.try_emplace(frame.source, frame.time);
        if (!first) {
            if (frame.time - at->second > gap)
                gaps.push_back({frame.source, at->second, frame.time});
            at->second = frame.time;
        }
    });
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) {
        return a.source != b.source ? a.source < b.source : a.start < b.start;
    });
    return gaps;
}

} // namespace orvex::archive
