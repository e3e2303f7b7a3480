// SPDX-License-Identifier: GPL-3.0-or-later
#include "PostgresArchive.h"

#include "ArchiveLevels.h"

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace orvex::archive {

namespace {

constexpr const char* kApplication = "ORVEX Telemetry Decoder archive";

// Schema version 1. Each frame once: its on-board time and bytes are the
// unique key (the time comes from the bytes, so this is the bytes' own
// uniqueness, and a time-ordered import appends to the index instead of
// writing all over it), so that importers writing at the same time neither
// lose nor double a frame. Each reception once: the first in the frame's row
// (reception time in ms since 1970 UTC, 0 when unknown), every further one in
// reception. A reception's frame, station and file are the ids the import has
// just read back; they carry no foreign-key triggers, which would cost three
// look-ups per row of a bulk import.
constexpr const char* kSchema = R"(
CREATE TABLE archive_meta(name text PRIMARY KEY, value text NOT NULL);
CREATE TABLE station(id serial PRIMARY KEY, name text NOT NULL UNIQUE);
CREATE TABLE source_file(id serial PRIMARY KEY, path text NOT NULL UNIQUE);
CREATE TABLE frame(
  id bigserial PRIMARY KEY,
  onboard_time bigint NOT NULL,
  source smallint NOT NULL,
  pdu_type smallint NOT NULL,
  bytes bytea NOT NULL,
  station integer NOT NULL,
  file integer NOT NULL,
  received bigint NOT NULL);
CREATE UNIQUE INDEX frame_bytes ON frame(onboard_time, bytes);
CREATE INDEX frame_time ON frame(onboard_time, id);
CREATE TABLE reception(
  frame bigint NOT NULL,
  station integer NOT NULL,
  file integer NOT NULL,
  received bigint NOT NULL,
  PRIMARY KEY(frame, station, file, received));
CREATE VIEW receptions AS
  SELECT id AS frame, station, file, received FROM frame
  UNION ALL SELECT frame, station, file, received FROM reception;
)";

// The reduced levels (version 2 on): a row per grain, kind, bucket and source.
constexpr const char* kLevelSchema = R"(
CREATE TABLE level(
  grain integer NOT NULL,
  pdu_type smallint NOT NULL,
  bucket bigint NOT NULL,
  source smallint NOT NULL,
  count bigint NOT NULL,
  first_time bigint NOT NULL,
  last_time bigint NOT NULL,
  extremes bytea NOT NULL,
  PRIMARY KEY(grain, pdu_type, bucket, source));
)";

// Schema creation is serialised between importers that find an empty database.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(72657678)";
// So are the updates of the levels, which read a row and write it back.
constexpr const char* kLevelLock = "SELECT pg_advisory_xact_lock(72657679)";
// Level rows written per statement.
constexpr std::size_t kLevelRowsPerInsert = 1000;

// Frames fetched per round trip by a query.
constexpr int kFetchRows = 20000;
// Attempts of a batch that a deadlock between importers cancelled.
constexpr int kBatchAttempts = 8;

struct Result {
    PGresult* result = nullptr;
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    ExecStatusType status() const { return PQresultStatus(result); }
    std::string state() const
    {
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        return code ? code : "";
    }
};

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::uint64_t BigEndian(const char* bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// A query that failed because two importers waited for each other.
class RetryableError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

class PostgresArchive : public Archive {
public:
    explicit PostgresArchive(const std::string& uri) : m_location(LocationWithoutPassword(uri))
    {
        m_connection = PQconnectdb(uri.c_str());
        // The destructor does not run for an archive refused here.
        try {
            if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
                throw ArchiveError(m_location + ": " +
                                   Trimmed(m_connection ? PQerrorMessage(m_connection) : "out of memory"));
            execute("SET client_min_messages = warning");
            prepareSchema();
            execute("CREATE TEMPORARY TABLE staging(ord integer, onboard_time bigint, source smallint,"
                    " pdu_type smallint, bytes bytea, received bigint) ON COMMIT DELETE ROWS");
        } catch (...) {
            PQfinish(m_connection);
            throw;
        }
    }

    ~PostgresArchive() override { PQfinish(m_connection); }

    std::size_t addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin) override
    {
        for (int attempt = 1;; ++attempt) {
            try {
                return addInTransaction(frames, origin);
            } catch (const RetryableError&) {
                rollback();
                if (attempt == kBatchAttempts)
                    throw;
            } catch (...) {
                rollback();
                throw;
            }
        }
    }

    void forEachFrame(const FrameQuery& query,
                      const std::function<void(const StoredFrame&)>& onFrame) override
    {
        std::string sql = "DECLARE frames NO SCROLL CURSOR FOR SELECT onboard_time, source, pdu_type, ";
        sql += query.withBytes ? "bytes" : "NULL::bytea";
        sql +=
            query.withReceived
                ? ", (SELECT min(t) FROM (SELECT f.received AS t UNION ALL SELECT received FROM reception r"
                  " WHERE r.frame = f.id) t WHERE t > 0)"
                : ", NULL::bigint";
        sql += " FROM frame f WHERE onboard_time BETWEEN $1::bigint AND $2::bigint";
        std::vector<std::string> values{std::to_string(query.from.value_or(0)),
                                        std::to_string(query.to.value_or(std::int64_t{1} << 62))};
        if (query.source) {
            values.push_back(std::to_string(*query.source));
            sql += " AND source = $" + std::to_string(values.size()) + "::smallint";
        }
        if (query.pduType) {
            values.push_back(std::to_string(*query.pduType));
            sql += " AND pdu_type = $" + std::to_string(values.size()) + "::smallint";
        }
        if (query.station) {
            values.push_back(*query.station);
            const std::string station =
                "(SELECT id FROM station WHERE name = $" + std::to_string(values.size()) + ")";
            sql += " AND (f.station = " + station +
                   " OR EXISTS (SELECT 1 FROM reception r WHERE r.frame = f.id AND"
                   " r.station = " +
                   station + "))";
        }
        sql += " ORDER BY onboard_time, id";
        execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            run(sql, values);
            const std::string fetch = "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM frames";
            StoredFrame frame;
            for (;;) {
                Result rows(
                    PQexecParams(m_connection, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
                check(rows, PGRES_TUPLES_OK);
                const int count = PQntuples(rows.result);
                for (int i = 0; i < count; ++i) {
                    frame.time = static_cast<MissionTime>(BigEndian(PQgetvalue(rows.result, i, 0), 8));
                    frame.source = static_cast<std::int16_t>(BigEndian(PQgetvalue(rows.result, i, 1), 2));
                    frame.pduType = static_cast<std::int16_t>(BigEndian(PQgetvalue(rows.result, i, 2), 2));
                    frame.bytes = {};
                    if (!PQgetisnull(rows.result, i, 3))
                        frame.bytes =
                            std::span(reinterpret_cast<const std::uint8_t*>(PQgetvalue(rows.result, i, 3)),
                                      static_cast<std::size_t>(PQgetlength(rows.result, i, 3)));
                    frame.received.reset();
                    if (!PQgetisnull(rows.result, i, 4))
                        frame.received = BigEndian(PQgetvalue(rows.result, i, 4), 8);
                    onFrame(frame);
                }
                if (count < kFetchRows)
                    break;
            }
        } catch (...) {
            rollback();
            throw;
        }
        execute("COMMIT");
    }

    void forEachLevel(const LevelQuery& query,
                      const std::function<void(const LevelBucket&)>& onBucket) override
    {
        execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            readLevels(query, onBucket);
        } catch (...) {
            rollback();
            throw;
        }
        execute("COMMIT");
    }

    ArchiveInfo info() override
    {
        ArchiveInfo info;
        info.backEnd = "PostgreSQL";
        info.location = m_location;
        Result sources(PQexec(m_connection, "SELECT source, count(*), count(*) FILTER (WHERE pdu_type = 9),"
                                            " count(*) FILTER (WHERE pdu_type = 0), min(onboard_time),"
                                            " max(onboard_time) FROM frame GROUP BY source ORDER BY source"));
        check(sources, PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(sources.result); ++i)
            info.sources.push_back(
                {std::atoi(PQgetvalue(sources.result, i, 0)), std::atoll(PQgetvalue(sources.result, i, 1)),
                 std::atoll(PQgetvalue(sources.result, i, 2)), std::atoll(PQgetvalue(sources.result, i, 3)),
                 std::atoll(PQgetvalue(sources.result, i, 4)), std::atoll(PQgetvalue(sources.result, i, 5))});
        Result stations(PQexec(m_connection,
                               "SELECT s.name, (SELECT count(*) FROM frame f WHERE f.station = s.id) +"
                               " (SELECT count(*) FROM reception r WHERE r.station = s.id)"
                               " FROM station s ORDER BY s.name"));
        check(stations, PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(stations.result); ++i)
            info.stations.push_back(
                {PQgetvalue(stations.result, i, 0), std::atoll(PQgetvalue(stations.result, i, 1))});
        return info;
    }

    std::string description() const override { return "PostgreSQL " + m_location; }

private:
    [[noreturn]] void fail(const Result& result)
    {
        const std::string state = result.state();
        std::string message = Trimmed(PQresultErrorMessage(result.result));
        if (message.empty())
            message = Trimmed(PQerrorMessage(m_connection));
        if (PQstatus(m_connection) != CONNECTION_OK)
            message = "the server is gone (" + message + ")";
        if (state == "40P01" || state == "40001")
            throw RetryableError(m_location + ": " + message);
        throw ArchiveError(m_location + ": " + message);
    }

    void check(const Result& result, ExecStatusType expected)
    {
        if (result.status() != expected)
            fail(result);
    }

    void execute(const std::string& sql, ExecStatusType expected = PGRES_COMMAND_OK)
    {
        Result result(PQexec(m_connection, sql.c_str()));
        check(result, expected);
    }

    // One statement with text parameters; the first row's first field, if any.
    std::string run(const std::string& sql, const std::vector<std::string>& values)
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        Result result(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   pointers.data(), nullptr, nullptr, 0));
        if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK)
            fail(result);
        if (PQntuples(result.result) > 0 && PQnfields(result.result) > 0)
            return PQgetvalue(result.result, 0, 0);
        return {};
    }

    void rollback()
    {
        if (PQstatus(m_connection) == CONNECTION_OK)
            PQclear(PQexec(m_connection, "ROLLBACK"));
    }

    void prepareSchema()
    {
        execute("BEGIN");
        try {
            execute(kSchemaLock, PGRES_TUPLES_OK);
            const bool hasMeta = run("SELECT to_regclass('archive_meta') IS NOT NULL", {}) == "t";
            if (!hasMeta) {
                if (run("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()", {}) != "0")
                    throw ArchiveError(
                        m_location + ": not an archive (a database with other tables); it is left as it is");
                execute(kSchema);
                execute(kLevelSchema);
                run("INSERT INTO archive_meta VALUES ('application', $1), ('schema_version', $2)",
                    {kApplication, std::to_string(kSchemaVersion)});
            } else {
                if (run("SELECT value FROM archive_meta WHERE name = 'application'", {}) != kApplication)
                    throw ArchiveError(m_location +
                                       ": not an archive (another program's database); it is left as it is");
                const std::string version =
                    run("SELECT value FROM archive_meta WHERE name = 'schema_version'", {});
                if (version == "1") {
                    // Version 2 added the levels, built here from the frames.
                    execute(kLevelSchema);
                    buildLevels();
                    run("UPDATE archive_meta SET value = $1 WHERE name = 'schema_version'",
                        {std::to_string(kSchemaVersion)});
                } else if (version != std::to_string(kSchemaVersion)) {
                    throw ArchiveError(m_location + ": archive of an unknown version (schema version " +
                                       version + "; this program knows versions 1 to " +
                                       std::to_string(kSchemaVersion) + "); it is left as it is");
                }
            }
            execute("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    }

    int idOf(const char* table, const char* column, const std::string& value)
    {
        const std::string insert =
            std::string("INSERT INTO ") + table + "(" + column + ") VALUES ($1) ON CONFLICT DO NOTHING";
        run(insert, {value});
        return std::stoi(run(std::string("SELECT id FROM ") + table + " WHERE " + column + " = $1", {value}));
    }

    std::size_t addInTransaction(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin)
    {
        execute("BEGIN");
        const int station = idOf("station", "name", origin.station);
        const int file = idOf("source_file", "path", origin.file);
        {
            Result copy(PQexec(m_connection, "COPY staging FROM STDIN"));
            check(copy, PGRES_COPY_IN);
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        int ord = 0;
        for (const IncomingFrame& frame : frames) {
            const FrameKey key = FrameKeyOf(frame.bytes);
            text += std::to_string(ord++);
            text += '\t';
            text += std::to_string(key.time);
            text += '\t';
            text += std::to_string(key.source);
            text += '\t';
            text += std::to_string(key.pduType);
            text += "\t\\\\x";
            for (const std::uint8_t b : frame.bytes) {
                text += kHex[b >> 4];
                text += kHex[b & 15];
            }
            text += '\t';
            text += std::to_string(frame.received);
            text += '\n';
            if (text.size() >= (1u << 20))
                putCopyData(text);
        }
        putCopyData(text);
        if (PQputCopyEnd(m_connection, nullptr) != 1)
            throw ArchiveError(m_location + ": " + Trimmed(PQerrorMessage(m_connection)));
        {
            Result end(PQgetResult(m_connection));
            check(end, PGRES_COMMAND_OK);
            while (PGresult* more = PQgetResult(m_connection))
                PQclear(more);
        }
        // The new frames come back in the order they were archived, to be
        // counted into the levels.
        LevelBuilder levels;
        std::size_t added = 0;
        {
            const Result rows = select(
                "WITH added AS (INSERT INTO frame(onboard_time, source, pdu_type, bytes, station, file,"
                " received) SELECT onboard_time, source, pdu_type, bytes, $1::integer, $2::integer, received "
                "FROM"
                " (SELECT DISTINCT ON (bytes) * FROM staging ORDER BY bytes, ord) first ORDER BY ord"
                " ON CONFLICT (onboard_time, bytes) DO NOTHING RETURNING id, bytes)"
                " SELECT bytes FROM added ORDER BY id",
                {std::to_string(station), std::to_string(file)});
            added = static_cast<std::size_t>(PQntuples(rows.result));
            for (int i = 0; i < PQntuples(rows.result); ++i)
                levels.add(std::span(reinterpret_cast<const std::uint8_t*>(PQgetvalue(rows.result, i, 0)),
                                     static_cast<std::size_t>(PQgetlength(rows.result, i, 0))));
        }
        // Every other reception: of frames archived before, by this batch
        // or by another importer that got there first.
        // Each staged frame is looked up through the unique index (OFFSET 0
        // keeps the planner from reading the whole table into a hash join).
        run("INSERT INTO reception SELECT f.id, $1::integer, $2::integer, s.received FROM staging s,"
            " LATERAL (SELECT id, station, file, received FROM frame WHERE onboard_time = s.onboard_time"
            " AND bytes = s.bytes OFFSET 0) f"
            " WHERE NOT (f.station = $1::integer AND f.file = $2::integer AND f.received = s.received)"
            " ON CONFLICT DO NOTHING",
            {std::to_string(station), std::to_string(file)});
        if (added > 0) {
            execute(kLevelLock, PGRES_TUPLES_OK);
            writeLevels(levels.take());
        }
        execute("COMMIT");
        return added;
    }

    // One statement with text parameters and binary results.
    Result select(const std::string& sql, const std::vector<std::string>& values)
    {
        std::vector<const char*> pointers;
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        Result result(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   pointers.data(), nullptr, nullptr, 1));
        check(result, PGRES_TUPLES_OK);
        return result;
    }

    void readLevels(const LevelQuery& query, const std::function<void(const LevelBucket&)>& onBucket)
    {
        const Result rows = select("SELECT bucket, source, count, first_time, last_time, extremes FROM level "
                                   "WHERE grain = $1::integer"
                                   " AND pdu_type = $2::smallint AND bucket BETWEEN $3::bigint AND "
                                   "$4::bigint ORDER BY bucket, source",
                                   {std::to_string(query.grain), std::to_string(query.pduType),
                                    std::to_string(query.from), std::to_string(query.to)});
        LevelBucket bucket;
        bucket.grain = query.grain;
        bucket.pduType = query.pduType;
        for (int i = 0; i < PQntuples(rows.result); ++i) {
            const auto field = [&](int column, int size) {
                return static_cast<std::int64_t>(BigEndian(PQgetvalue(rows.result, i, column), size));
            };
            bucket.start = field(0, 8);
            bucket.source = static_cast<std::int16_t>(field(1, 2));
            bucket.count = field(2, 8);
            bucket.first = field(3, 8);
            bucket.last = field(4, 8);
            if (!DecodeExtremes(
                    bucket, std::span(reinterpret_cast<const std::uint8_t*>(PQgetvalue(rows.result, i, 5)),
                                      static_cast<std::size_t>(PQgetlength(rows.result, i, 5)))))
                throw ArchiveError(m_location + ": corrupt archive (a reduced level of the wrong size)");
            onBucket(bucket);
        }
    }

    // Counts buckets of frames archived now into the kept levels, in the
    // transaction running, which holds kLevelLock.
    void writeLevels(std::vector<LevelBucket> buckets)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        std::vector<std::string> values;
        std::string sql;
        const auto flush = [&] {
            if (values.empty())
                return;
            run("INSERT INTO level VALUES " + sql +
                    " ON CONFLICT (grain, pdu_type, bucket, source) DO UPDATE SET count = EXCLUDED.count,"
                    " first_time = EXCLUDED.first_time, last_time = EXCLUDED.last_time,"
                    " extremes = EXCLUDED.extremes",
                values);
            values.clear();
            sql.clear();
        };
        // Buckets come ordered by grain, kind, start: the kept rows of each
        // grain and kind are read once for the stretch they cover.
        for (std::size_t begin = 0; begin < buckets.size();) {
            std::size_t end = begin;
            while (end < buckets.size() && buckets[end].grain == buckets[begin].grain &&
                   buckets[end].pduType == buckets[begin].pduType)
                ++end;
            std::map<std::pair<MissionTime, int>, LevelBucket> kept;
            readLevels(
                {buckets[begin].grain, buckets[begin].pduType, buckets[begin].start, buckets[end - 1].start},
                [&](const LevelBucket& b) {
                    kept[{b.start, b.source}] = b;
                });
            for (std::size_t i = begin; i < end; ++i) {
                LevelBucket merged = buckets[i];
                if (const auto found = kept.find({merged.start, merged.source}); found != kept.end()) {
                    merged = found->second;
                    MergeBucket(merged, buckets[i]);
                }
                std::string hex = "\\x";
                for (const std::uint8_t b : EncodeExtremes(merged)) {
                    hex += kHex[b >> 4];
                    hex += kHex[b & 15];
                }
                const std::size_t n = values.size();
                sql += (n == 0 ? "(" : ", (");
                for (std::size_t k = 1; k <= 8; ++k) {
                    sql += '$';
                    sql += std::to_string(n + k);
                    sql += k < 8 ? ", " : ")";
                }
                for (std::string value : {std::to_string(merged.grain), std::to_string(merged.pduType),
                                          std::to_string(merged.start), std::to_string(merged.source),
                                          std::to_string(merged.count), std::to_string(merged.first),
                                          std::to_string(merged.last), hex})
                    values.push_back(std::move(value));
                if (values.size() >= 8 * kLevelRowsPerInsert)
                    flush();
            }
            flush();
            begin = end;
        }
    }

    // The levels of every frame kept, in the transaction running.
    void buildLevels()
    {
        execute("DECLARE every_frame NO SCROLL CURSOR FOR SELECT bytes FROM frame ORDER BY onboard_time, id");
        LevelBuilder levels;
        const std::string fetch = "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM every_frame";
        for (;;) {
            Result rows(PQexecParams(m_connection, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
            check(rows, PGRES_TUPLES_OK);
            const int count = PQntuples(rows.result);
            for (int i = 0; i < count; ++i)
                levels.add(std::span(reinterpret_cast<const std::uint8_t*>(PQgetvalue(rows.result, i, 0)),
                                     static_cast<std::size_t>(PQgetlength(rows.result, i, 0))));
            if (levels.size() >= kLevelBucketsPerWrite)
                writeLevels(levels.take());
            if (count < kFetchRows)
                break;
        }
        writeLevels(levels.take());
        execute("CLOSE every_frame");
    }

    void putCopyData(std::string& text)
    {
        if (!text.empty() && PQputCopyData(m_connection, text.data(), static_cast<int>(text.size())) != 1)
            throw ArchiveError(m_location + ": " + Trimmed(PQerrorMessage(m_connection)));
        text.clear();
    }

    PGconn* m_connection = nullptr;
    std::string m_location;
};

} // namespace

std::string LocationWithoutPassword(const std::string& uri)
{
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    const std::size_t start = scheme + 3;
    const std::size_t at = uri.find('@', start);
    const std::size_t slash = uri.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return uri;
    const std::size_t colon = uri.find(':', start);
    if (colon == std::string::npos || colon > at)
        return uri;
    return uri.substr(0, colon) + uri.substr(at);
}

std::unique_ptr<Archive> OpenPostgresArchive(const std::string& uri)
{
    return std::make_unique<PostgresArchive>(uri);
}

} // namespace orvex::archive
