// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLink.h"

#include <exception>
#include <filesystem>

#include "ArchiveImport.h"

namespace orvex {

namespace {

// The file of a reception as an import names it, so that importing the
// capture later finds the receptions added live.
std::string ReceptionFile(const std::string& capturePath)
{
    if (capturePath.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(capturePath, error);
    return error ? capturePath : absolute.lexically_normal().string();
}

} // namespace

ArchiveLink::ArchiveLink(std::string location, std::string station)
    : m_location(std::move(location)), m_station(std::move(station))
{
}

ArchiveLink::~ArchiveLink() = default;

void ArchiveLink::add(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs,
                      const std::string& capturePath)
{
    if (m_failing) {
        // Kept for later in the capture; the archive is tried on the timer.
        if (capturePath.empty())
            ++m_lost;
        else
            m_missed.insert(capturePath);
        return;
    }
    try {
        if (!m_archive)
            m_archive = archive::OpenArchive(m_location);
        const archive::IncomingFrame frame{kissFrame,
                                           static_cast<std::uint64_t>(std::max<std::int64_t>(receivedMs, 0))};
        m_archive->addFrames(std::span(&frame, 1),
                             archive::ReceptionOrigin{m_station, ReceptionFile(capturePath)});
        m_written = true;
    } catch (const std::exception& e) {
        fail(e.what(), capturePath);
    }
}

void ArchiveLink::retry()
{
    if (!m_failing)
        return;
    try {
        // A connection that failed is made anew.
        m_archive = archive::OpenArchive(m_location);
        archive::ImportOptions options;
        options.station = m_station;
        options.format = archive::ImportFormat::Kiss;
        for (auto it = m_missed.begin(); it != m_missed.end();) {
            const archive::ImportResult result = archive::ImportFile(*m_archive, *it, options);
            if (!result.problem.empty())
                throw archive::ArchiveError(*it + ": " + result.problem);
            it = m_missed.erase(it);
        }
        m_failing = false;
        m_reason = m_lost == 0
                       ? std::string()
                       : std::to_string(m_lost) + " frames received without a capture are not archived";
    } catch (const std::exception& e) {
        m_archive.reset();
        m_reason = e.what();
    }
}

void ArchiveLink::fail(const std::string& reason, const std::string& capturePath)
{
    m_failing = true;
    m_reason = reason;
    m_archive.reset();
    if (capturePath.empty())
        ++m_lost;
    else
        m_missed.insert(capturePath);
}

std::string LiveArchiveLocation(const std::string& configured)
{
    return configured.empty() ? archive::ArchiveLocationFromEnvironment() : configured;
}

} // namespace orvex
