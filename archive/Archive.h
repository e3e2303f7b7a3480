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

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "MissionTime.h"

namespace orvex::archive {

// Why an archive cannot be opened, read or written; the text names the
// location (without its password) and the reason.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Work stopped by Archive::interrupt() or Interruption::interrupt(): the text
// ends in "interrupted".
class ArchiveInterrupted : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

// The version of the archive's tables this program writes. An archive of an
// older version is upgraded when opened for writing, and read as it is when
// opened for reading; a newer or unknown one is refused.
// Version 2 added reduced levels; version 3 keeps a level row only where it
// reduces (ArchiveLevels.h), orders an SQLite archive's frames by kind, and
// partitions a PostgreSQL archive's tables by month of on-board time;
// version 4 keeps the frames in blocks (FrameBlocks.h).
inline constexpr int kSchemaVersion = 4;

// The location for messages and listings: every password removed, from a URI
// (user:password@, a password= query parameter) and from key-value
// connection strings (password=..., quoted or not).
std::string LocationWithoutPassword(const std::string& location);

// One frame to add: its bytes (command byte first; the caller keeps them)
// and its reception time in milliseconds since 1970-01-01 UTC, 0 when none is
// known.
struct IncomingFrame {
    std::span<const std::uint8_t> bytes;
    std::uint64_t received = 0;
    // The station that received it: -1 for the origin's station, otherwise
    // an index into the origin's otherStations.
    int station = -1;
};

// Where a batch of frames was received: the station and the file the frames
// were read from (a capture file for live frames).
struct ReceptionOrigin {
    std::string station;
    std::string file;
    // Stations that frames of the batch name in place of station.
    std::vector<std::string> otherStations{};
};

// What a batch added.
struct AddResult {
    std::size_t added = 0; // frames new to the archive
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

// The level rows of one grain and kind whose buckets start in [from, to].
struct LevelQuery {
    MissionTime grain = 0; // one of kLevelGrains
    int pduType = 0;
    MissionTime from = 0;
    MissionTime to = 0;
};

struct LevelRow;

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
    std::string location; // without its password
    int schemaVersion = kSchemaVersion;
    std::vector<SourceSummary> sources; // ascending source index
    std::vector<StationSummary> stations;
};

// Stops an archive's work from another thread: an opening in progress (a
// connection being made, a lock waited for), the statement running and every
// later one, which fail with ArchiveInterrupted until resume(). Thread-safe.
class Interruption {
public:
    void interrupt();
    void resume() { m_interrupted.store(false); }
    bool interrupted() const { return m_interrupted.load(); }
    // For a back end: what interrupt() does besides (cancel a statement
    // running on another thread); none when given an empty function.
    void setCanceller(std::function<void()> cancel);

private:
    std::atomic<bool> m_interrupted{false};
    std::mutex m_mutex;
    std::function<void()> m_cancel;
};

enum class OpenMode {
    // Import and live reception: an archive that does not exist is made, an
    // older one is upgraded.
    Write,
    // History, info, export, gaps: an archive that exists, opened without
    // writing anything to it (a missing one is an error naming it); an older
    // version is read as it is, without reduced levels.
    Read,
};

struct OpenOptions {
    OpenMode mode = OpenMode::Write;
    // SQLite: how long a statement waits for a lock another program holds
    // before it fails with "the archive is locked by another program", spent
    // on the calling thread. PostgreSQL does not use it: a writer waits for
    // another writer's lock (schema, partitions, levels) as long as that is
    // held; statementTimeoutMs and interrupt() end such a wait.
    int busyTimeoutMs = 10000;
    // A statement that runs longer fails ("interrupted"); 0 for none. For
    // interactive queries.
    int statementTimeoutMs = 0;
    // PostgreSQL: the time to connect, unless the location sets connect_timeout.
    int connectTimeoutSeconds = 10;
    // Shared with the caller, who may stop the opening and the archive's work
    // from another thread; none when empty.
    std::shared_ptr<Interruption> interruption;
};

// The opening of a window's interactive queries (the History window): for
// reading, on a worker thread, each query stopped after statementTimeoutMs.
inline OpenOptions InteractiveReading(std::shared_ptr<Interruption> interruption = {})
{
    OpenOptions options;
    options.mode = OpenMode::Read;
    options.busyTimeoutMs = 1000;
    options.statementTimeoutMs = 30000;
    options.interruption = std::move(interruption);
    return options;
}

class Archive {
public:
    virtual ~Archive() = default;

    // Adds the frames in one transaction: a frame whose bytes are archived
    // already gets only the reception (none when the same reception is
    // there), a new one is counted into the reduced levels. Throws
    // ArchiveError; then nothing of the batch is kept. An archive object is
    // used by one thread at a time: a writer on a thread of its own opens its
    // own archive there.
    virtual AddResult addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin) = 0;

    // Every matching frame, ordered by on-board time, frames of equal time in
    // the order they were first archived. Throws ArchiveError.
    virtual void forEachFrame(const FrameQuery& query,
                              const std::function<void(const StoredFrame&)>& onFrame) = 0;

    // Every kept level row of the query, ordered by start; nothing from an
    // archive of an older version read as it is. Throws ArchiveError.
    virtual void forEachLevelRow(const LevelQuery& query,
                                 const std::function<void(const LevelRow&)>& onRow) = 0;

    virtual ArchiveInfo info() = 0;

    // "SQLite /home/me/.local/share/.../archive.sqlite" and the like, without
    // any password.
    virtual std::string description() const = 0;

    // Stops the work running on another thread, and every later statement,
    // until resume(). Thread-safe.
    virtual void interrupt() = 0;
    virtual void resume() = 0;
};

// Opens the archive at location: a postgresql:// or postgres:// URI, or the
// path of an SQLite file. Throws ArchiveError for a location that is not an
// archive, is corrupt, comes from an unknown version, or cannot be reached;
// such a file is never written.
std::unique_ptr<Archive> OpenArchive(const std::string& location, const OpenOptions& options = {});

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
