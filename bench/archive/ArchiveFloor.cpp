// SPDX-License-Identifier: GPL-3.0-or-later
// bench_archive_floor: the plainest SQLite import of a KISS log, the floor an
// archive import is measured against. The log is read and cut into frames as
// orvex-archive import reads and cuts it; every data frame goes into a plain
// table (an integer key and the bytes) through one prepared statement, 10 000
// frames per transaction, in WAL mode, with the SQLite the archive links.
//
//   bench_archive_floor LOG DATABASE    (DATABASE must not exist)
//
// Prints the frames written. bench/run takes its CPU time from outside.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FileBlocks.h"
#include "FrameHeader.h"
#include "KissDeframer.h"

namespace {

constexpr std::size_t kBatchFrames = 10000;

bool Run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "bench_archive_floor: %s\n", error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_archive_floor LOG DATABASE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_archive_floor: %s: %s\n", argv[2], sqlite3_errmsg(db));
        return 1;
    }
    if (!Run(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                 "CREATE TABLE frame(key INTEGER PRIMARY KEY, bytes BLOB NOT NULL)"))
        return 1;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v3(db, "INSERT INTO frame VALUES (?1, ?2)", -1, SQLITE_PREPARE_PERSISTENT, &insert,
                       nullptr);
    std::int64_t key = 0;
    bool ok = Run(db, "BEGIN");
    orvex::KissDeframer deframer;
    std::string reason;
    orvex::ForEachFileBlock(
        argv[1],
        [&](std::span<const std::uint8_t> block) {
            deframer.feed(block, [&](const orvex::KissFrameView& frame) {
                if (!ok || frame.kept.empty() || frame.kept[0] == orvex::kReceptionTimeCommand)
                    return;
                sqlite3_bind_int64(insert, 1, key++);
                sqlite3_bind_blob(insert, 2, frame.kept.data(), static_cast<int>(frame.kept.size()),
                                  SQLITE_STATIC);
                ok = sqlite3_step(insert) == SQLITE_DONE;
                sqlite3_reset(insert);
                if (ok && key % kBatchFrames == 0)
                    ok = Run(db, "COMMIT; BEGIN");
            });
        },
        &reason);
    ok = ok && reason.empty() && Run(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
    if (!ok) {
        std::fprintf(stderr, "bench_archive_floor: %s\n", reason.empty() ? "cannot write" : reason.c_str());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(key));
    return 0;
}
