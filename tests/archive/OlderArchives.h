// SPDX-License-Identifier: GPL-3.0-or-later
// Archives of the older versions (1 to 3), made by hand as those versions
// laid them out, to open, read and upgrade: SQLite files and PostgreSQL
// databases holding given frames.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Archive.h"
#include "ArchiveTestSupport.h"

namespace orvex::archivetest {

// Every frame received by S1 from old.kss; every seventh also by S2, later.
struct OlderReception {
    // This is an index into the frames vector passed to the builders, and so also into their key
    // list.
    std::size_t frame;
    // The station is 1 or 2, the ids of S1 and S2 in the station tables the builders create.
    int station;
    // The builders write this value as is into the received column.
    std::int64_t received;
};
// Each frame i gets an S1 reception at the first base plus i. Frames whose index is a multiple of
// 7 also get an S2 reception at the second base plus i. For 8 frames that gives 10 receptions: two
// for frame 0, one each for frames 1 to 6, and two for frame 7. A frame's S1 entry always comes
// before its S2 entry.
inline std::vector<OlderReception> OlderReceptions(std::size_t frames)
{
    std::vector<OlderReception> receptions;
    for (std::size_t i = 0; i < frames; ++i) {
        receptions.push_back({i, 1, 1'800'000'000'000 + static_cast<std::int64_t>(i)});
        if (i % 7 == 0)
            receptions.push_back({i, 2, 1'800'000'500'000 + static_cast<std::int64_t>(i)});
    }
    return receptions;
}

// Each byte becomes two lowercase hex digits, high nibble first, so 0xA7 gives "a7". Empty input
// gives an empty string.
inline std::string HexOf(const Bytes& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Version 1 and 2 SQLite: a frame's key is its on-board time times 2^20 plus
// its place among the frames of that second; version 2 adds a level table.
// Version 3: times 2^17, and the levels of version 3 (none kept here).
inline void MakeOlderSqliteArchive(const std::string& path, int version, const std::vector<Bytes>& frames)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A frame's first reception, meaning its station, file and received time, lives in its own
    // frame row. Further receptions go into the reception table, and the receptions view joins
    // both.
    std::string sql = R"(
PRAGMA journal_mode = WAL;
BEGIN;
CREATE TABLE archive_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE station(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE source_file(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);
CREATE TABLE frame(key INTEGER PRIMARY KEY, source INTEGER NOT NULL, pdu_type INTEGER NOT NULL,
  bytes BLOB NOT NULL, station INTEGER NOT NULL REFERENCES station(id),
  file INTEGER NOT NULL REFERENCES source_file(id), received INTEGER NOT NULL);
CREATE TABLE reception(frame INTEGER NOT NULL REFERENCES frame(key),
  station INTEGER NOT NULL REFERENCES station(id), file INTEGER NOT NULL REFERENCES source_file(id),
  received INTEGER NOT NULL, PRIMARY KEY(frame, station, file, received)) WITHOUT ROWID;
CREATE VIEW receptions AS SELECT key AS frame, station, file, received FROM frame
  UNION ALL SELECT frame, station, file, received FROM reception;
INSERT INTO station VALUES (1, 'S1'), (2, 'S2');
INSERT INTO source_file VALUES (1, '/data/old.kss');
INSERT INTO archive_meta VALUES ('application', 'ORVEX Telemetry Decoder archive');
)";
    sql += "INSERT INTO archive_meta VALUES ('schema_version', '" + std::to_string(version) + "');";
    // The key keeps the place among frames of the same time in the low shift bits. The place must
    // stay below 2^shift, which is 131072 for version 3, or it would spill into the time bits.
    const int shift = version >= 3 ? 17 : 20;
    // The frames view recovers the on-board time by shifting the key right by the same amount used
    // to build it.
    sql += "CREATE VIEW frames AS SELECT key, key >> " + std::to_string(shift) +
           " AS onboard_time, source, pdu_type, bytes FROM frame;";
    if (version == 2)
        sql +=
            "CREATE TABLE level(grain INTEGER NOT NULL, pdu_type INTEGER NOT NULL, bucket INTEGER NOT NULL,"
            " source INTEGER NOT NULL, count INTEGER NOT NULL, first_time INTEGER NOT NULL,"
            " last_time INTEGER NOT NULL, extremes BLOB NOT NULL,"
            " PRIMARY KEY(grain, pdu_type, bucket, source)) WITHOUT ROWID;";
    if (version == 3)
        sql += "CREATE TABLE level(key INTEGER PRIMARY KEY, buckets BLOB NOT NULL);"
               "CREATE TABLE level_count(key INTEGER PRIMARY KEY, counts BLOB NOT NULL);";
    // places counts, per on-board time, the frames already seen. With shift 20, the third frame at
    // time 5 gets (5 << 20) | 2 = 5242882. Keys are pushed in frame order, so keys[i] belongs to
    // frames[i].
    std::map<MissionTime, std::int64_t> places;
    std::vector<std::int64_t> keys;
    for (const Bytes& frame : frames) {
        const archive::FrameKey key = archive::FrameKeyOf(frame);
        keys.push_back((key.time << shift) | places[key.time]++);
    }
    // Because OlderReceptions lists a frame's S1 entry first, each frame row is written before any
    // reception row that names its key.
    for (const OlderReception& r : OlderReceptions(frames.size())) {
        const archive::FrameKey key = archive::FrameKeyOf(frames[r.frame]);
        // S1 receptions become frame rows holding the whole frame as a hex blob literal. S2
        // receptions become reception rows that point at the same key, with file 1.
        if (r.station == 1)
            sql += "INSERT INTO frame VALUES (" + std::to_string(keys[r.frame]) + ", " +
                   std::to_string(key.source) + ", " + std::to_string(key.pduType) + ", X'" +
                   HexOf(frames[r.frame]) + "', 1, 1, " + std::to_string(r.received) + ");";
        else
            sql += "INSERT INTO reception VALUES (" + std::to_string(keys[r.frame]) + ", 2, 1, " +
                   std::to_string(r.received) + ");";
    }
    sql += "COMMIT;";
    char* error = nullptr;
    // All statements run in one sqlite3_exec inside the script's single transaction. A failure is
    // reported with SQLite's message, and the error string is freed whether or not one was set.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Version 1 and 2 PostgreSQL: unpartitioned tables, a frame's id from a
// sequence; version 2 adds a level table. Version 3: the tables partitioned
// by on-board time (here one partition for every time), the levels of
// version 3 (none kept here).
inline void MakeOlderPostgresArchive(const PgDatabase& database, int version,
                                     const std::vector<Bytes>& frames, const ScratchDir& dir)
{
    std::string sql = R"(
BEGIN;
CREATE TABLE archive_meta(name text PRIMARY KEY, value text NOT NULL);
CREATE TABLE station(id serial PRIMARY KEY, name text NOT NULL UNIQUE);
CREATE TABLE source_file(id serial PRIMARY KEY, path text NOT NULL UNIQUE);
)";
    // Before version 3, the frame id comes from a bigserial column. Version 3 uses an explicit
    // frame_id sequence and range-partitioned tables, each with a single default partition. In
    // version 3 the reception rows also carry the on-board time, because it is their partition
    // key.
    if (version < 3)
        sql += R"(
CREATE TABLE frame(id bigserial PRIMARY KEY, onboard_time bigint NOT NULL, source smallint NOT NULL,
  pdu_type smallint NOT NULL, bytes bytea NOT NULL, station integer NOT NULL, file integer NOT NULL,
  received bigint NOT NULL);
CREATE UNIQUE INDEX frame_bytes ON frame(onboard_time, bytes);
CREATE INDEX frame_time ON frame(onboard_time, id);
CREATE TABLE reception(frame bigint NOT NULL, station integer NOT NULL, file integer NOT NULL,
  received bigint NOT NULL, PRIMARY KEY(frame, station, file, received));
)";
    else
        sql += R"(
CREATE SEQUENCE frame_id AS bigint;
CREATE TABLE frame(id bigint NOT NULL DEFAULT nextval('frame_id'), onboard_time bigint NOT NULL,
  source smallint NOT NULL, pdu_type smallint NOT NULL, bytes bytea NOT NULL, station integer NOT NULL,
  file integer NOT NULL, received bigint NOT NULL, UNIQUE(onboard_time, bytes))
  PARTITION BY RANGE (onboard_time);
CREATE TABLE reception(onboard_time bigint NOT NULL, frame bigint NOT NULL, station integer NOT NULL,
  file integer NOT NULL, received bigint NOT NULL, PRIMARY KEY(onboard_time, frame, station, file, received))
  PARTITION BY RANGE (onboard_time);
CREATE TABLE frame_every PARTITION OF frame DEFAULT;
CREATE TABLE reception_every PARTITION OF reception DEFAULT;
CREATE TABLE level(grain integer NOT NULL, pdu_type smallint NOT NULL, bucket bigint NOT NULL,
  buckets bytea NOT NULL, PRIMARY KEY(grain, pdu_type, bucket));
CREATE TABLE level_count(pdu_type smallint NOT NULL, block bigint NOT NULL, counts bytea NOT NULL,
  PRIMARY KEY(pdu_type, block));
)";
    // The receptions view is the same in all three versions: frame rows give the first reception
    // and reception rows give the rest.
    sql += R"(
CREATE VIEW receptions AS SELECT id AS frame, station, file, received FROM frame
  UNION ALL SELECT frame, station, file, received FROM reception;
INSERT INTO station(name) VALUES ('S1'), ('S2');
INSERT INTO source_file(path) VALUES ('/data/old.kss');
INSERT INTO archive_meta VALUES ('application', 'ORVEX Telemetry Decoder archive');
)";
    sql += "INSERT INTO archive_meta VALUES ('schema_version', '" + std::to_string(version) + "');";
    // The version 2 level table keeps one row per grain, type, bucket and source.
    if (version == 2)
        sql +=
            "CREATE TABLE level(grain integer NOT NULL, pdu_type smallint NOT NULL, bucket bigint NOT NULL,"
            " source smallint NOT NULL, count bigint NOT NULL, first_time bigint NOT NULL,"
            " last_time bigint NOT NULL, extremes bytea NOT NULL,"
            " PRIMARY KEY(grain, pdu_type, bucket, source));";
    // Frame ids are written explicitly as index plus 1, and an S2 row names the same id. For
    // version 3 the S2 row leads with the frame's on-board time to fill the partition column.
    for (const OlderReception& r : OlderReceptions(frames.size())) {
        const archive::FrameKey key = archive::FrameKeyOf(frames[r.frame]);
        if (r.station == 1)
            sql += "INSERT INTO frame VALUES (" + std::to_string(r.frame + 1) + ", " +
                   std::to_string(key.time) + ", " + std::to_string(key.source) + ", " +
                   std::to_string(key.pduType) + ", '\\x" + HexOf(frames[r.frame]) + "', 1, 1, " +
                   std::to_string(r.received) + ");\n";
        else
            sql += "INSERT INTO reception VALUES (" +
                   (version >= 3 ? std::to_string(key.time) + ", " : std::string()) +
                   std::to_string(r.frame + 1) + ", 2, 1, " + std::to_string(r.received) + ");\n";
    }
    // A bigserial column's sequence is named frame_id_seq, while version 3's sequence is frame_id.
    // Setting it to n+1 with is_called false makes the next generated id follow the explicit ids 1
    // to n.
    sql += "SELECT setval('" + std::string(version >= 3 ? "frame_id" : "frame_id_seq") + "', " +
           std::to_string(frames.size() + 1) + ", false);\nCOMMIT;\n";
    // The script goes to a file named after the database and runs through psql with
    // ON_ERROR_STOP=1. Any failing statement therefore gives a nonzero exit, and the check reports
    // psql's error output.
    const std::string file = dir.file(database.name() + ".sql", sql);
    const RunResult r = RunTool(std::string(PgServer::kBin) + "/psql",
                                {"-h", database.server().dir(), "-U", "orvex", "-d", database.name(), "-q",
                                 "-v", "ON_ERROR_STOP=1", "-f", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

} // namespace orvex::archivetest
