// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's tables in both dialects: those of the current version, and
// the steps from every older version.
#include <array>
#include <string>

#include "ArchiveBackEnd.h"

namespace orvex::archive {

namespace {

// SQLite, version 3: a row per frame. A frame's key is its on-board time
// times 2^17 plus its place among the frames of that second in the order they
// were archived. A frame's first reception (station, file, reception time in
// ms since 1970 UTC, 0 when unknown) is kept in its row, every further one in
// reception; the view receptions shows them all.
std::string SqliteFrameTables3(const std::string& suffix)
{
    return "CREATE TABLE frame" + suffix +
           "(key INTEGER PRIMARY KEY, source INTEGER NOT NULL, pdu_type INTEGER NOT NULL,"
           " bytes BLOB NOT NULL, station INTEGER NOT NULL REFERENCES station(id),"
           " file INTEGER NOT NULL REFERENCES source_file(id), received INTEGER NOT NULL);"
           "CREATE TABLE reception" +
           suffix +
           "(frame INTEGER NOT NULL REFERENCES frame(key), station INTEGER NOT NULL REFERENCES station(id),"
           " file INTEGER NOT NULL REFERENCES source_file(id), received INTEGER NOT NULL,"
           " PRIMARY KEY(frame, station, file, received)) WITHOUT ROWID;";
}

// The levels: a level row's key is its grain's index in kLevelGrains times
// 2^52, plus its kind times 2^50, plus its start divided by its grain; a count
// block's key is its kind times 2^50 plus its start divided by
// kCountBlockSeconds.
constexpr const char* kSqliteLevels =
    "CREATE TABLE level(key INTEGER PRIMARY KEY, buckets BLOB NOT NULL);"
    "CREATE TABLE level_count(key INTEGER PRIMARY KEY, counts BLOB NOT NULL);";

// Version 3's views of its frame rows.
constexpr const char* kSqliteViews3 =
    "CREATE VIEW frames AS"
    " SELECT key, key >> 17 AS onboard_time, source, pdu_type, bytes FROM frame;"
    "CREATE VIEW receptions AS"
    " SELECT key AS frame, station, file, received FROM frame"
    " UNION ALL SELECT frame, station, file, received FROM reception;";

// The frames in blocks (FrameBlocks.h): a block's key is the on-board time
// of its first frame times 2^17, plus its number among the blocks that begin
// in that second.
constexpr const char* kSqliteFrameBlocks =
    "CREATE TABLE frame_block(key INTEGER PRIMARY KEY, frames INTEGER NOT NULL, data BLOB NOT NULL);";

const std::string kSqliteSchema =
    std::string("CREATE TABLE archive_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                "CREATE TABLE station(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                "CREATE TABLE source_file(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);") +
    kSqliteFrameBlocks + kSqliteLevels;

// Version 2 kept its levels a row per source.
constexpr const char* kSqliteLevels2 =
    "CREATE TABLE level(grain INTEGER NOT NULL, pdu_type INTEGER NOT NULL, bucket INTEGER NOT NULL,"
    " source INTEGER NOT NULL, count INTEGER NOT NULL, first_time INTEGER NOT NULL,"
    " last_time INTEGER NOT NULL, extremes BLOB NOT NULL,"
    " PRIMARY KEY(grain, pdu_type, bucket, source)) WITHOUT ROWID;";

// Version 2 kept a frame's key as its on-board time times 2^20 plus its place
// in its second.
std::string SqliteKey3(const std::string& key)
{
    return "((" + key + " >> 20) << 17) | (" + key + " & 1048575)";
}

const std::string kSqlite2To3 =
    "CREATE TEMPORARY TABLE upgrade_check(frames INTEGER"
    " CONSTRAINT \"more than 131072 distinct frames with one on-board time\" CHECK (frames = 0));"
    "INSERT INTO upgrade_check SELECT count(*) FROM frame WHERE (key & 1048575) >= 131072;"
    "DROP TABLE upgrade_check;"
    "DROP TABLE level; DROP VIEW frames; DROP VIEW receptions;" +
    SqliteFrameTables3("_3") + "INSERT INTO frame_3 SELECT " + SqliteKey3("key") +
    ", source, pdu_type, bytes, station, file, received FROM frame ORDER BY key;"
    "INSERT INTO reception_3 SELECT " +
    SqliteKey3("r.frame") +
    ", r.station, r.file, r.received FROM reception r;"
    "DROP TABLE reception; DROP TABLE frame;"
    "ALTER TABLE frame_3 RENAME TO frame; ALTER TABLE reception_3 RENAME TO reception;" +
    kSqliteViews3 + kSqliteLevels;

// PostgreSQL. The frames in blocks (FrameBlocks.h), partitioned by month of
// the on-board time of a block's first frame (partitions named
// frame_block_yYYYYmMM, made as frames need them), so that each partition's
// index stays the size of its month.
constexpr const char* kPostgresFrameBlocks =
    "CREATE TABLE frame_block(start bigint NOT NULL, seq integer NOT NULL,"
    "  frames integer NOT NULL, data bytea NOT NULL, PRIMARY KEY(start, seq))"
    "  PARTITION BY RANGE (start);"
    "ALTER TABLE frame_block ALTER COLUMN data SET STORAGE EXTERNAL;";

// Version 3: each frame once, its on-board time and bytes the unique key,
// frame and reception partitioned by month.
constexpr const char* kPostgresFrameTables3 =
    "CREATE SEQUENCE frame_id AS bigint;"
    "CREATE TABLE frame("
    "  id bigint NOT NULL DEFAULT nextval('frame_id'),"
    "  onboard_time bigint NOT NULL,"
    "  source smallint NOT NULL,"
    "  pdu_type smallint NOT NULL,"
    "  bytes bytea NOT NULL,"
    "  station integer NOT NULL,"
    "  file integer NOT NULL,"
    "  received bigint NOT NULL,"
    "  UNIQUE(onboard_time, bytes)) PARTITION BY RANGE (onboard_time);"
    "CREATE TABLE reception("
    "  onboard_time bigint NOT NULL,"
    "  frame bigint NOT NULL,"
    "  station integer NOT NULL,"
    "  file integer NOT NULL,"
    "  received bigint NOT NULL,"
    "  PRIMARY KEY(onboard_time, frame, station, file, received)) PARTITION BY RANGE (onboard_time);"
    "CREATE VIEW receptions AS"
    "  SELECT id AS frame, station, file, received FROM frame"
    "  UNION ALL SELECT frame, station, file, received FROM reception;";

constexpr const char* kPostgresLevels =
    "CREATE TABLE level(grain integer NOT NULL, pdu_type smallint NOT NULL, bucket bigint NOT NULL,"
    "  buckets bytea NOT NULL, PRIMARY KEY(grain, pdu_type, bucket));"
    "CREATE TABLE level_count(pdu_type smallint NOT NULL, block bigint NOT NULL, counts bytea NOT NULL,"
    "  PRIMARY KEY(pdu_type, block));";

const std::string kPostgresSchema =
    std::string("CREATE TABLE archive_meta(name text PRIMARY KEY, value text NOT NULL);"
                "CREATE TABLE station(id serial PRIMARY KEY, name text NOT NULL UNIQUE);"
                "CREATE TABLE source_file(id serial PRIMARY KEY, path text NOT NULL UNIQUE);") +
    kPostgresFrameBlocks + kPostgresLevels;

constexpr const char* kPostgresLevels2 =
    "CREATE TABLE level(grain integer NOT NULL, pdu_type smallint NOT NULL, bucket bigint NOT NULL,"
    " source smallint NOT NULL, count bigint NOT NULL, first_time bigint NOT NULL,"
    " last_time bigint NOT NULL, extremes bytea NOT NULL, PRIMARY KEY(grain, pdu_type, bucket, source));";

// Version 2's tables were not partitioned: they are renamed, their rows
// copied into the partitions their months need, and dropped.
const std::string kPostgres2To3 =
    std::string(
        "DROP VIEW receptions; DROP TABLE level;"
        "ALTER TABLE frame RENAME TO frame_2; ALTER TABLE reception RENAME TO reception_2;"
        "ALTER TABLE frame_2 RENAME CONSTRAINT frame_pkey TO frame_2_pkey;"
        "ALTER TABLE reception_2 RENAME CONSTRAINT reception_pkey TO reception_2_pkey;"
        "ALTER INDEX frame_bytes RENAME TO frame_2_bytes; ALTER INDEX frame_time RENAME TO frame_2_time;") +
    kPostgresFrameTables3 +
    "DO $$ DECLARE m timestamp; lo bigint; hi bigint; BEGIN"
    "  FOR m IN SELECT DISTINCT"
    "      date_trunc('month', timestamp '2000-01-01' + onboard_time * interval '1 second') FROM frame_2 LOOP"
    "    lo := extract(epoch FROM m - timestamp '2000-01-01')::bigint;"
    "    hi := extract(epoch FROM m + interval '1 month' - timestamp '2000-01-01')::bigint;"
    "    EXECUTE format('CREATE TABLE frame_%s PARTITION OF frame FOR VALUES FROM (%s) TO (%s)',"
    "                   to_char(m, '\"y\"YYYY\"m\"MM'), lo, hi);"
    "    EXECUTE format('CREATE TABLE reception_%s PARTITION OF reception FOR VALUES FROM (%s) TO (%s)',"
    "                   to_char(m, '\"y\"YYYY\"m\"MM'), lo, hi);"
    "  END LOOP;"
    "  PERFORM setval('frame_id', (SELECT coalesce(max(id), 0) + 1 FROM frame_2), false);"
    "END $$;"
    "INSERT INTO frame SELECT id, onboard_time, source, pdu_type, bytes, station, file, received"
    "  FROM frame_2;"
    "INSERT INTO reception SELECT f.onboard_time, r.frame, r.station, r.file, r.received"
    "  FROM reception_2 r JOIN frame_2 f ON f.id = r.frame;"
    "DROP TABLE reception_2; DROP TABLE frame_2;" +
    kPostgresLevels;

// Version 3's frame rows are packed into blocks, then dropped.
const std::array<UpgradeStep, 3> kSteps{{
    {1, kSqliteLevels2, kPostgresLevels2, true},
    {2, kSqlite2To3.c_str(), kPostgres2To3.c_str(), true},
    {3, kSqliteFrameBlocks, kPostgresFrameBlocks, false,
     "DROP VIEW frames; DROP VIEW receptions; DROP TABLE reception; DROP TABLE frame;",
     "DROP VIEW receptions; DROP TABLE reception; DROP TABLE frame; DROP SEQUENCE frame_id;"},
}};

} // namespace

std::span<const UpgradeStep> UpgradeSteps()
{
    static_assert(kSteps.size() == kSchemaVersion - 1, "a step from every older version");
    return kSteps;
}

const char* CurrentSchema(Dialect dialect)
{
    return dialect == Dialect::Sqlite ? kSqliteSchema.c_str() : kPostgresSchema.c_str();
}

} // namespace orvex::archive
