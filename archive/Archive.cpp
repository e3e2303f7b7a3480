// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "AppFolders.h"
#include "FileSelection.h"
#include "FrameHeader.h"
#include "PostgresArchive.h"
#include "SqliteArchive.h"

namespace orvex::archive {

FrameKey FrameKeyOf(std::span<const std::uint8_t> kissFrame)
{
    // Only the header indices matter: the frame placed from index 1, the rest 0.
    std::array<std::uint8_t, kFrameHeaderEnd> header{};
    std::copy_n(kissFrame.begin(), std::min(kissFrame.size(), header.size() - kKissCommandIndex),
                header.begin() + kKissCommandIndex);
    const FrameHeader fields = *ReadFrameHeader(header);
    return FrameKey{fields.time, header[kSourceIndex], fields.pduType};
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
    const std::string data = UserDataDirectory();
    return data.empty() ? std::string(kArchiveFileName) : JoinPath(data, kArchiveFileName);
}

std::string ArchiveLocationFromEnvironment()
{
    const std::string fromEnvironment = Environment("ORVEX_ARCHIVE");
    return fromEnvironment.empty() ? DefaultArchiveFile() : fromEnvironment;
}

std::string ChosenArchiveLocation(const std::string& given, const std::string& configured)
{
    if (!given.empty())
        return given;
    return configured.empty() ? ArchiveLocationFromEnvironment() : configured;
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
