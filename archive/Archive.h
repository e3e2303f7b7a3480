// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive: every distinct frame of every station once, with each
// of its receptions (station, reception time, file), behind one interface
// with two back ends: SQLite (one file, the default) and PostgreSQL (one
// server for a network of stations, chosen by a postgresql:// location).
//
// A frame is kept as a KISS data frame carries it, the command byte first
// (the bytes a capture file keeps). Its source index, PDU type and on-board
// time are kept beside the bytes for the queries; records are decoded from
// the bytes when asked for (ArchiveRecords.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "MissionTime.h"

namespace orvex::archive {

// Why an archive cannot be opened, read or written; the text names the
// location and the reason.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The version of the archive's tables this program writes. An archive of an
// older version is migrated when opened; a newer or unknown one is refused.
// Version 2 added the reduced levels (ArchiveLevels.h), built from the frames
// when a version 1 archive is opened.
inline constexpr int kSchemaVersion = 2;

// One frame to add: its bytes (command byte first; the caller keeps them)
// and its reception time in milliseconds since 1970-01-01 UTC, 0 when none is
// known.
struct IncomingFrame {
    std::span<const std::uint8_t> bytes;
    std::uint64_t received = 0;
};

// Where a batch of frames was received: the station and the file the frames
// were read from (a capture file for live frames).
struct ReceptionOrigin {
    std::string station;
    std::string file;
};

// The fields kept beside a frame's bytes, read from the bytes as DecodeFrame
// reads them (bytes the frame does not have read as 0).
struct FrameKey {
    MissionTime time = 0;
    int source = 0;
    int pduType = 0;
};
FrameKey FrameKeyOf(std::span<const std::uint8_t> kissFrame);

// One frame handed out by a query. bytes is valid only during the call.
struct StoredFrame {
    MissionTime time = 0;
    int source = 0;
    int pduType = 0;
    std::span<const std::uint8_t> bytes;
    // The earliest reception time (ms since 1970 UTC), when asked for and known.
    std::optional<std::uint64_t> received;
};

struct FrameQuery {
    std::optional<MissionTime> from; // on-board time, inclusive
    std::optional<MissionTime> to;   // inclusive
    std::optional<int> source;
    std::optional<int> pduType;
    std::optional<std::string> station; // frames this station received
    bool withBytes = true;
    bool withReceived = false;
};

// The reduced levels of one grain and kind whose buckets start in [from, to].
struct LevelQuery {
    MissionTime grain = 0; // one of kLevelGrains
    int pduType = 0;
    MissionTime from = 0;
    MissionTime to = 0;
};

struct LevelBucket;

struct SourceSummary {
    int source = 0;
    std::int64_t frames = 0;
    std::int64_t epsFrames = 0;
    std::int64_t adcsFrames = 0;
    MissionTime first = 0;
    MissionTime last = 0;
};

struct StationSummary {
    std::string name;
    std::int64_t receptions = 0;
};

struct ArchiveInfo {
    std::string backEnd;  // "SQLite" or "PostgreSQL"
    std::string location; // the file, or the server without its password
    int schemaVersion = kSchemaVersion;
    std::vector<SourceSummary> sources; // ascending source index
    std::vector<StationSummary> stations;
};

class Archive {
public:
    virtual ~Archive() = default;

    // Adds the frames in one transaction: a frame whose bytes are archived
    // already gets only the reception (none when the same reception is
    // there), a new one is counted into the reduced levels. Returns how many
    // frames were new. Throws ArchiveError; then
    // nothing of the batch is kept.
    virtual std::size_t addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin) = 0;

    // Every matching frame, ordered by on-board time, frames of equal time in
    // the order they were first archived. Throws ArchiveError.
    virtual void forEachFrame(const FrameQuery& query,
                              const std::function<void(const StoredFrame&)>& onFrame) = 0;

    // Every matching bucket, ordered by start, then source. Throws ArchiveError.
    virtual void forEachLevel(const LevelQuery& query,
                              const std::function<void(const LevelBucket&)>& onBucket) = 0;

    virtual ArchiveInfo info() = 0;

    // "SQLite /home/me/.local/share/.../archive.sqlite" and the like.
    virtual std::string description() const = 0;
};

// Opens (creating it when it does not exist) the archive at location: a
// postgresql:// or postgres:// URI, or the path of an SQLite file. Throws
// ArchiveError for a location that is not an archive, is corrupt, comes from
// an unknown version, or cannot be reached; such a file is never written.
std::unique_ptr<Archive> OpenArchive(const std::string& location);

// The location used without --archive: ORVEX_ARCHIVE when set, else
// DefaultArchiveFile().
std::string ArchiveLocationFromEnvironment();

// The archive a program works on, found the same way by the window, the
// History window and orvex-archive: given (--archive) when not empty; else
// configured, the ARCHIVE of the configuration files (--config, the user's
// conf.ini, the program's: see ReadConfigurationFiles; ARCHIVE=NO names
// none); else ArchiveLocationFromEnvironment().
std::string ChosenArchiveLocation(const std::string& given, const std::string& configured);

inline constexpr const char* kArchiveFileName = "archive.sqlite";

// archive.sqlite in the user's data folder (UserDataDirectory in
// AppFolders.h: ~/.local/share/ORVEX Telemetry Decoder); in the working folder
// when no data folder is known.
std::string DefaultArchiveFile();

// Whether location names a PostgreSQL server.
bool IsPostgresLocation(const std::string& location);

// The stretches of on-board time in which a source sent nothing for longer
// than gap seconds, between its frames in [from, to].
struct Gap {
    int source = 0;
    MissionTime start = 0; // the time of the frame before the gap
    MissionTime end = 0;   // the time of the frame after it
};
std::vector<Gap> FindGaps(Archive& archive, std::optional<MissionTime> from, std::optional<MissionTime> to,
                          MissionTime gap);

} // namespace orvex::archive
