// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteArchive.h"

#include "ArchiveLevels.h"
#include "SafeFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace orvex::archive {

namespace {

// The application name kept in every archive, so that another SQLite
// database is told apart from an archive.
constexpr const char* kApplication = "ORVEX Telemetry Decoder archive";

// A frame's key is its on-board time times kSecondSlots plus its place among
// the frames of that second in the order they were archived: ordering by key
// orders by on-board time, then by first archiving, without another index.
constexpr int kSlotBits = 20;
constexpr std::int64_t kSecondSlots = std::int64_t{1} << kSlotBits;

// The tables of version 1. A frame's first reception (station, file,
// reception time in ms since 1970 UTC, 0 when unknown) is kept in its row,
// every further one in reception; the view receptions shows them all.
constexpr const char* kSchema = R"(
CREATE TABLE archive_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE station(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE source_file(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);
CREATE TABLE frame(
  key INTEGER PRIMARY KEY,
  source INTEGER NOT NULL,
  pdu_type INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  station INTEGER NOT NULL REFERENCES station(id),
  file INTEGER NOT NULL REFERENCES source_file(id),
  received INTEGER NOT NULL);
CREATE TABLE reception(
  frame INTEGER NOT NULL REFERENCES frame(key),
  station INTEGER NOT NULL REFERENCES station(id),
  file INTEGER NOT NULL REFERENCES source_file(id),
  received INTEGER NOT NULL,
  PRIMARY KEY(frame, station, file, received)) WITHOUT ROWID;
CREATE VIEW frames AS
  SELECT key, key >> 20 AS onboard_time, source, pdu_type, bytes FROM frame;
CREATE VIEW receptions AS
  SELECT key AS frame, station, file, received FROM frame
  UNION ALL SELECT frame, station, file, received FROM reception;
)";

// The reduced levels (version 2 on).
constexpr const char* kLevelSchema = R"(
CREATE TABLE level(
  grain INTEGER NOT NULL,
  pdu_type INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  source INTEGER NOT NULL,
  count INTEGER NOT NULL,
  first_time INTEGER NOT NULL,
  last_time INTEGER NOT NULL,
  extremes BLOB NOT NULL,
  PRIMARY KEY(grain, pdu_type, bucket, source)) WITHOUT ROWID;
)";
// Migrations: the statements that take an archive of version n to n + 1,
// entry n - 1; the levels of version 2 are then built from the frames.
constexpr std::array<const char*, kSchemaVersion - 1> kMigrations{kLevelSchema};

class Statement {
public:
    Statement(sqlite3* db, const char* sql, const std::string& where);
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_statement; }
    // Steps once: true for a row, false when done. Throws on an error.
    bool step();
    // Ready to step again; every parameter is bound anew before that.
    void reset() { sqlite3_reset(m_statement); }

private:
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_db;
    std::string m_where;
};

std::string SqliteReason(sqlite3* db, int code)
{
    const int primary = code & 0xFF;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return "corrupt archive (" + message + "); it is left as it is";
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return "the archive is locked by another program (" + message + ")";
    return message;
}

[[noreturn]] void Fail(sqlite3* db, int code, const std::string& where)
{
    throw ArchiveError(where + ": " + SqliteReason(db, code));
}

Statement::Statement(sqlite3* db, const char* sql, const std::string& where) : m_db(db), m_where(where)
{
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc, where);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(m_db, rc, m_where);
}

void Execute(sqlite3* db, const char* sql, const std::string& where)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc, where);
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

void OpenConnection(Connection& connection, const std::string& path, int flags, const std::string& where)
{
    const int rc = sqlite3_open_v2(path.c_str(), &connection.db, flags, nullptr);
    if (rc != SQLITE_OK)
        Fail(connection.db, rc, where);
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, 10000);
}

// The schema version of the archive at path, read without writing to it.
// Throws when the file is not an archive of this program.
int ReadSchemaVersion(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ArchiveError(path + ": " + std::strerror(errno));
    std::array<char, 16> magic{};
    in.read(magic.data(), magic.size());
    if (in.gcount() != static_cast<std::streamsize>(magic.size()) ||
        std::memcmp(magic.data(), "SQLite format 3", magic.size()) != 0)
        throw ArchiveError(path + ": not an archive (not an SQLite database); it is left as it is");

    Connection connection;
    OpenConnection(connection, path, SQLITE_OPEN_READONLY, path);
    sqlite3* db = connection.db;
    Statement table(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'archive_meta'",
                    path);
    if (!table.step() || sqlite3_column_int(table.get(), 0) == 0)
        throw ArchiveError(path + ": not an archive (an SQLite database without the archive's tables); "
                                  "it is left as it is");
    Statement meta(db, "SELECT name, value FROM archive_meta", path);
    std::map<std::string, std::string> values;
    while (meta.step()) {
        const auto* name = sqlite3_column_text(meta.get(), 0);
        const auto* value = sqlite3_column_text(meta.get(), 1);
        if (name && value)
            values[reinterpret_cast<const char*>(name)] = reinterpret_cast<const char*>(value);
    }
    if (values["application"] != kApplication)
        throw ArchiveError(path +
                           ": not an archive (another program's SQLite database); it is left as it is");
    const std::string& text = values["schema_version"];
    int version = 0;
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        version = -1;
    else
        version = std::stoi(text);
    if (version < 1 || version > kSchemaVersion)
        throw ArchiveError(path + ": archive of an unknown version (schema version " + text +
                           "; this program knows versions 1 to " + std::to_string(kSchemaVersion) +
                           "); it is left as it is");
    return version;
}

// Makes a new archive at path: written under a temporary name beside it and
// linked to the name once complete, so that the name never shows half an
// archive. Another program that made one meanwhile wins.
void CreateArchive(const std::string& path)
{
    const std::filesystem::path target(path);
    std::error_code error;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    std::random_device random;
    const std::string temporary = path + ".new-" + std::to_string(random()) + std::to_string(::getpid());
    // A tool that removes its temporary files on a signal removes these too.
    const TemporaryFileListing listed(temporary, true);
    {
        Connection connection;
        OpenConnection(connection, temporary,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, path);
        try {
            Execute(connection.db, "PRAGMA page_size = 4096", path);
            Execute(connection.db, "BEGIN", path);
            Execute(connection.db, kSchema, path);
            Execute(connection.db, kLevelSchema, path);
            const std::string meta = std::string("INSERT INTO archive_meta VALUES ('application', '") +
                                     kApplication + "'), ('schema_version', '" +
                                     std::to_string(kSchemaVersion) + "')";
            Execute(connection.db, meta.c_str(), path);
            Execute(connection.db, "COMMIT", path);
            Execute(connection.db, "PRAGMA journal_mode = WAL", path);
        } catch (...) {
            std::filesystem::remove(temporary, error);
            throw;
        }
    }
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int linkError = errno;
    std::filesystem::remove(temporary, error);
    if (linked != 0 && linkError != EEXIST)
        throw ArchiveError(path + ": " + std::strerror(linkError));
}

class SqliteArchive : public Archive {
public:
    explicit SqliteArchive(std::string path) : m_path(std::move(path))
    {
        struct stat existing {};
        if (::stat(m_path.c_str(), &existing) != 0) {
            if (errno != ENOENT)
                throw ArchiveError(m_path + ": " + std::strerror(errno));
            CreateArchive(m_path);
        } else if (!S_ISREG(existing.st_mode)) {
            throw ArchiveError(m_path + ": not an archive (not a regular file)");
        }
        const int version = ReadSchemaVersion(m_path);
        // One connection per archive object, used by one thread at a time.
        OpenConnection(m_connection, m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, m_path);
        sqlite3* db = m_connection.db;
        Execute(db, "PRAGMA journal_mode = WAL", m_path);
        Execute(db, "PRAGMA synchronous = NORMAL", m_path);
        Execute(db, "PRAGMA cache_size = -16384", m_path);
        if (version < kSchemaVersion)
            migrate(version);
    }

    std::size_t addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin) override
    {
        sqlite3* db = m_connection.db;
        Execute(db, "BEGIN IMMEDIATE", m_path);
        try {
            const std::size_t added = addInTransaction(frames, origin);
            Execute(db, "COMMIT", m_path);
            return added;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void forEachFrame(const FrameQuery& query,
                      const std::function<void(const StoredFrame&)>& onFrame) override
    {
        // One read transaction: the frames of one consistent moment.
        Execute(m_connection.db, "BEGIN", m_path);
        try {
            scanFrames(query, onFrame);
        } catch (...) {
            sqlite3_exec(m_connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        Execute(m_connection.db, "COMMIT", m_path);
    }

    void forEachLevel(const LevelQuery& query,
                      const std::function<void(const LevelBucket&)>& onBucket) override
    {
        Statement select(
            m_connection.db,
            "SELECT bucket, source, count, first_time, last_time, extremes FROM level"
            " WHERE grain = ?1 AND pdu_type = ?2 AND bucket BETWEEN ?3 AND ?4 ORDER BY bucket, source",
            m_path);
        Execute(m_connection.db, "BEGIN", m_path);
        try {
            readLevels(select, query, onBucket);
        } catch (...) {
            sqlite3_exec(m_connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        Execute(m_connection.db, "COMMIT", m_path);
    }

    ArchiveInfo info() override
    {
        ArchiveInfo info;
        info.backEnd = "SQLite";
        info.location = m_path;
        Statement sources(m_connection.db,
                          "SELECT source, count(*), sum(pdu_type = 9), sum(pdu_type = 0), min(key), max(key)"
                          " FROM frame GROUP BY source ORDER BY source",
                          m_path);
        while (sources.step()) {
            sqlite3_stmt* row = sources.get();
            info.sources.push_back({sqlite3_column_int(row, 0), sqlite3_column_int64(row, 1),
                                    sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3),
                                    sqlite3_column_int64(row, 4) >> kSlotBits,
                                    sqlite3_column_int64(row, 5) >> kSlotBits});
        }
        Statement stations(
            m_connection.db,
            "SELECT s.name, (SELECT count(*) FROM frame f WHERE f.station = s.id) +"
            " (SELECT count(*) FROM reception r WHERE r.station = s.id) FROM station s ORDER BY s.name",
            m_path);
        while (stations.step())
            info.stations.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stations.get(), 0)),
                                     sqlite3_column_int64(stations.get(), 1)});
        return info;
    }

    std::string description() const override { return "SQLite " + m_path; }

private:
    // The largest on-board time a key holds (MissionTimeFromRaw gives at most 2^31).
    static constexpr MissionTime kLastTime = (std::int64_t{1} << (62 - kSlotBits)) - 1;

    void scanFrames(const FrameQuery& query, const std::function<void(const StoredFrame&)>& onFrame)
    {
        std::string sql = "SELECT key, source, pdu_type, ";
        sql += query.withBytes ? "bytes" : "NULL";
        sql += query.withReceived
                   ? ", (SELECT min(received) FROM (SELECT frame.received AS received UNION ALL"
                     " SELECT received FROM reception WHERE frame = key) WHERE received > 0)"
                   : ", NULL";
        sql += " FROM frame WHERE key BETWEEN ?1 AND ?2";
        if (query.source)
            sql += " AND source = ?3";
        if (query.station)
            sql += " AND (station = (SELECT id FROM station WHERE name = ?4) OR EXISTS (SELECT 1 FROM "
                   "reception r"
                   " WHERE r.frame = key AND r.station = (SELECT id FROM station WHERE name = ?4)))";
        if (query.pduType)
            sql += " AND pdu_type = ?5";
        sql += " ORDER BY key";
        Statement select(m_connection.db, sql.c_str(), m_path);
        const auto first = query.from ? std::max<MissionTime>(*query.from, 0) : 0;
        const auto last = query.to ? std::min<MissionTime>(*query.to, kLastTime) : kLastTime;
        sqlite3_bind_int64(select.get(), 1, first * kSecondSlots);
        sqlite3_bind_int64(select.get(), 2, last * kSecondSlots + (kSecondSlots - 1));
        if (query.source)
            sqlite3_bind_int(select.get(), 3, *query.source);
        if (query.station)
            sqlite3_bind_text(select.get(), 4, query.station->c_str(), -1, SQLITE_TRANSIENT);
        if (query.pduType)
            sqlite3_bind_int(select.get(), 5, *query.pduType);
        StoredFrame frame;
        while (select.step()) {
            sqlite3_stmt* row = select.get();
            frame.time = sqlite3_column_int64(row, 0) >> kSlotBits;
            frame.source = sqlite3_column_int(row, 1);
            frame.pduType = sqlite3_column_int(row, 2);
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 3));
            frame.bytes =
                std::span(bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(row, 3)) : 0);
            frame.received.reset();
            if (sqlite3_column_type(row, 4) != SQLITE_NULL)
                frame.received = static_cast<std::uint64_t>(sqlite3_column_int64(row, 4));
            onFrame(frame);
        }
    }

    // Steps a select of level rows (bucket, source, count, first_time,
    // last_time, extremes) bound to the query.
    void readLevels(Statement& select, const LevelQuery& query,
                    const std::function<void(const LevelBucket&)>& onBucket)
    {
        sqlite3_bind_int64(select.get(), 1, query.grain);
        sqlite3_bind_int(select.get(), 2, query.pduType);
        sqlite3_bind_int64(select.get(), 3, query.from);
        sqlite3_bind_int64(select.get(), 4, query.to);
        LevelBucket bucket;
        bucket.grain = query.grain;
        bucket.pduType = query.pduType;
        while (select.step()) {
            sqlite3_stmt* row = select.get();
            bucket.start = sqlite3_column_int64(row, 0);
            bucket.source = sqlite3_column_int(row, 1);
            bucket.count = sqlite3_column_int64(row, 2);
            bucket.first = sqlite3_column_int64(row, 3);
            bucket.last = sqlite3_column_int64(row, 4);
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 5));
            if (!DecodeExtremes(
                    bucket,
                    std::span(bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(row, 5)) : 0)))
                throw ArchiveError(m_path + ": corrupt archive (a reduced level of the wrong size); it is "
                                            "left as it is");
            onBucket(bucket);
        }
        select.reset();
    }

    // Counts buckets of frames archived now into the kept levels, in the
    // transaction running.
    void writeLevels(std::vector<LevelBucket> buckets)
    {
        sqlite3* db = m_connection.db;
        Statement select(db,
                         "SELECT bucket, source, count, first_time, last_time, extremes FROM level"
                         " WHERE grain = ?1 AND pdu_type = ?2 AND bucket BETWEEN ?3 AND ?4",
                         m_path);
        Statement write(db, "INSERT OR REPLACE INTO level VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", m_path);
        // Buckets come ordered by grain, kind, start: the kept rows of each
        // grain and kind are read once for the stretch they cover.
        for (std::size_t begin = 0; begin < buckets.size();) {
            std::size_t end = begin;
            while (end < buckets.size() && buckets[end].grain == buckets[begin].grain &&
                   buckets[end].pduType == buckets[begin].pduType)
                ++end;
            const LevelQuery query{buckets[begin].grain, buckets[begin].pduType, buckets[begin].start,
                                   buckets[end - 1].start};
            std::map<std::pair<MissionTime, int>, LevelBucket> kept;
            readLevels(select, query, [&](const LevelBucket& b) { kept[{b.start, b.source}] = b; });
            for (std::size_t i = begin; i < end; ++i) {
                LevelBucket merged = buckets[i];
                if (const auto found = kept.find({merged.start, merged.source}); found != kept.end()) {
                    merged = found->second;
                    MergeBucket(merged, buckets[i]);
                }
                const std::vector<std::uint8_t> extremes = EncodeExtremes(merged);
                sqlite3_bind_int64(write.get(), 1, merged.grain);
                sqlite3_bind_int(write.get(), 2, merged.pduType);
                sqlite3_bind_int64(write.get(), 3, merged.start);
                sqlite3_bind_int(write.get(), 4, merged.source);
                sqlite3_bind_int64(write.get(), 5, merged.count);
                sqlite3_bind_int64(write.get(), 6, merged.first);
                sqlite3_bind_int64(write.get(), 7, merged.last);
                sqlite3_bind_blob(write.get(), 8, extremes.data(), static_cast<int>(extremes.size()),
                                  SQLITE_TRANSIENT);
                write.step();
                write.reset();
            }
            begin = end;
        }
    }

    // The levels of every frame kept, in the transaction running.
    void buildLevels()
    {
        LevelBuilder levels;
        FrameQuery every;
        scanFrames(every, [&](const StoredFrame& frame) {
            levels.add(frame.bytes);
            if (levels.size() >= kLevelBucketsPerWrite)
                writeLevels(levels.take());
        });
        writeLevels(levels.take());
    }

    void migrate(int from)
    {
        sqlite3* db = m_connection.db;
        Execute(db, "BEGIN IMMEDIATE", m_path);
        try {
            for (int version = from; version < kSchemaVersion; ++version)
                Execute(db, kMigrations[static_cast<std::size_t>(version - 1)], m_path);
            if (from < 2)
                buildLevels();
            const std::string update = "UPDATE archive_meta SET value = '" + std::to_string(kSchemaVersion) +
                                       "' WHERE name = 'schema_version'";
            Execute(db, update.c_str(), m_path);
            Execute(db, "COMMIT", m_path);
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::int64_t idOf(const char* insert, const char* select, const std::string& value)
    {
        Statement add(m_connection.db, insert, m_path);
        sqlite3_bind_text(add.get(), 1, value.c_str(), -1, SQLITE_TRANSIENT);
        add.step();
        Statement find(m_connection.db, select, m_path);
        sqlite3_bind_text(find.get(), 1, value.c_str(), -1, SQLITE_TRANSIENT);
        if (!find.step())
            throw ArchiveError(m_path + ": cannot keep " + value);
        return sqlite3_column_int64(find.get(), 0);
    }

    // The frames archived with one on-board time, held while a batch adds
    // frames of that time.
    struct SecondFrames {
        struct Entry {
            std::int64_t key;
            std::size_t offset;
            std::size_t size;
            std::int64_t station;
            std::int64_t file;
            std::int64_t received;
        };
        std::int64_t base = -1;
        std::int64_t next = 0;
        std::vector<Entry> entries;
        std::vector<std::uint8_t> bytes;

        const Entry* find(std::span<const std::uint8_t> frame) const
        {
            // Frames of one second differ early (source, PDU type): the
            // first bytes are compared in line before the rest.
            constexpr std::size_t kFirst = 8;
            for (const Entry& e : entries) {
                if (e.size != frame.size())
                    continue;
                const std::uint8_t* kept = bytes.data() + e.offset;
                const std::size_t first = std::min(kFirst, e.size);
                if (std::equal(kept, kept + first, frame.data()) &&
                    std::memcmp(kept + first, frame.data() + first, e.size - first) == 0)
                    return &e;
            }
            return nullptr;
        }
        void add(std::int64_t key, std::span<const std::uint8_t> frame, std::int64_t station,
                 std::int64_t file, std::int64_t received)
        {
            entries.push_back({key, bytes.size(), frame.size(), station, file, received});
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
    };

    void loadSecond(Statement& select, SecondFrames& second, std::int64_t base)
    {
        second.base = base;
        second.next = base;
        second.entries.clear();
        second.bytes.clear();
        sqlite3_bind_int64(select.get(), 1, base);
        sqlite3_bind_int64(select.get(), 2, base + kSecondSlots - 1);
        while (select.step()) {
            sqlite3_stmt* row = select.get();
            const std::int64_t key = sqlite3_column_int64(row, 0);
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 1));
            second.add(
                key, std::span(bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(row, 1)) : 0),
                sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3), sqlite3_column_int64(row, 4));
            second.next = key + 1;
        }
        select.reset();
    }

    std::size_t addInTransaction(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin)
    {
        sqlite3* db = m_connection.db;
        const std::int64_t station = idOf("INSERT OR IGNORE INTO station(name) VALUES (?1)",
                                          "SELECT id FROM station WHERE name = ?1", origin.station);
        const std::int64_t file = idOf("INSERT OR IGNORE INTO source_file(path) VALUES (?1)",
                                       "SELECT id FROM source_file WHERE path = ?1", origin.file);
        Statement select(
            db, "SELECT key, bytes, station, file, received FROM frame WHERE key BETWEEN ?1 AND ?2", m_path);
        Statement insertFrame(db,
                              "INSERT INTO frame(key, source, pdu_type, bytes, station, file, received)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                              m_path);
        Statement insertReception(db, "INSERT OR IGNORE INTO reception VALUES (?1, ?2, ?3, ?4)", m_path);
        // Frames of one time come together in a file: the frames already
        // archived with that time are read once for all of them.
        SecondFrames second;
        LevelBuilder levels;
        std::size_t added = 0;
        // Bindings stay between steps: the reception's station and file once.
        sqlite3_bind_int64(insertFrame.get(), 5, station);
        sqlite3_bind_int64(insertFrame.get(), 6, file);
        sqlite3_bind_int64(insertReception.get(), 2, station);
        sqlite3_bind_int64(insertReception.get(), 3, file);
        for (const IncomingFrame& incoming : frames) {
            const FrameKey fields = FrameKeyOf(incoming.bytes);
            const std::int64_t base = std::clamp<MissionTime>(fields.time, 0, kLastTime) * kSecondSlots;
            if (base != second.base)
                loadSecond(select, second, base);
            const auto received = static_cast<std::int64_t>(incoming.received);
            if (const SecondFrames::Entry* archived = second.find(incoming.bytes)) {
                if (archived->station == station && archived->file == file && archived->received == received)
                    continue; // this very reception is the first one
                sqlite3_bind_int64(insertReception.get(), 1, archived->key);
                sqlite3_bind_int64(insertReception.get(), 4, received);
                insertReception.step();
                insertReception.reset();
                continue;
            }
            if (second.next >= base + kSecondSlots)
                throw ArchiveError(m_path + ": more than " + std::to_string(kSecondSlots) +
                                   " distinct frames with one on-board time");
            const std::int64_t key = second.next++;
            sqlite3_bind_int64(insertFrame.get(), 1, key);
            sqlite3_bind_int(insertFrame.get(), 2, fields.source);
            sqlite3_bind_int(insertFrame.get(), 3, fields.pduType);
            sqlite3_bind_blob(insertFrame.get(), 4, incoming.bytes.data(),
                              static_cast<int>(incoming.bytes.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insertFrame.get(), 7, received);
            insertFrame.step();
            insertFrame.reset();
            second.add(key, incoming.bytes, station, file, received);
            levels.add(incoming.bytes);
            if (levels.size() >= kLevelBucketsPerWrite)
                writeLevels(levels.take());
            ++added;
        }
        writeLevels(levels.take());
        return added;
    }

    std::string m_path;
    Connection m_connection;
};

} // namespace

std::unique_ptr<Archive> OpenSqliteArchive(const std::string& path)
{
    return std::make_unique<SqliteArchive>(path);
}

} // namespace orvex::archive
