// SPDX-License-Identifier: GPL-3.0-or-later
// The live path's link to the mission archive: every frame decoded from live
// data is added as it arrives, with the station and its reception time,
// beside the capture file. When the archive cannot be written (a locked
// file, a server gone), reception and capture go on; the link says why, and
// once the archive can be written again it adds the frames missed meanwhile
// from their capture files, so nothing received is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "Archive.h"

namespace orvex {

class ArchiveLink {
public:
    // location: an SQLite file or a postgresql:// URI; opened at the first frame.
    ArchiveLink(std::string location, std::string station);
    ~ArchiveLink();
    ArchiveLink(const ArchiveLink&) = delete;
    ArchiveLink& operator=(const ArchiveLink&) = delete;

    // One live frame (command byte first), received at receivedMs (ms since
    // 1970 UTC), kept in capturePath (empty: no capture). Never throws.
    void add(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs,
             const std::string& capturePath);
    // While the archive cannot be written: tries again, adding the frames
    // missed meanwhile from their captures. Never throws.
    void retry();

    // Whether the last write failed, and why.
    bool failing() const { return m_failing; }
    const std::string& reason() const { return m_reason; }
    // Whether any frame has been written.
    bool written() const { return m_written; }
    const std::string& location() const { return m_location; }
    const std::string& station() const { return m_station; }

private:
    void fail(const std::string& reason, const std::string& capturePath);

    std::string m_location;
    std::string m_station;
    std::unique_ptr<archive::Archive> m_archive;
    bool m_failing = false;
    bool m_written = false;
    std::string m_reason;
    // Captures that hold frames the archive missed.
    std::set<std::string> m_missed;
    // Frames that arrived without a capture while the archive failed.
    std::uint64_t m_lost = 0;
};

// The archive location of the window: the ARCHIVE value of conf.ini, else
// ORVEX_ARCHIVE, else the default file in the user's application data folder.
std::string LiveArchiveLocation(const std::string& configured);

} // namespace orvex
