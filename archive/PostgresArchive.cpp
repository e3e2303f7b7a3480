// SPDX-License-Identifier: GPL-3.0-or-later
#include "PostgresArchive.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "ArchiveBackEnd.h"
#include "FrameHeader.h"

namespace orvex::archive {

namespace {

using Clock = std::chrono::steady_clock;

// Schema changes are serialised between writers that find an empty database
// or an older version; so are the making of partitions and the writers'
// batches, which read frame blocks and level rows and write them back.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(72657678)";
// Taken by lockWriters at most once per transaction. Like kSchemaLock, it is a transaction-scoped
// advisory lock, so COMMIT or ROLLBACK releases it.
constexpr const char* kWritersLock = "SELECT pg_advisory_xact_lock(72657679)";
// Taken by makePartition only when a month's table is missing, so concurrent writers create each
// partition one at a time.
constexpr const char* kPartitionLock = "SELECT pg_advisory_xact_lock(72657680)";
// Rows written per statement.
constexpr std::size_t kRowsPerInsert = 1000;
// Frames fetched per round trip by a query.
constexpr int kFetchRows = 20000;

// Owns one PGresult and clears it when destroyed. It is move-only, so a result handed out by run
// is cleared exactly once, and a moved-from one holds null.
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
        // The five-character SQLSTATE, or empty when the result carries none.
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        return code ? code : "";
    }
    int rows() const { return PQntuples(result); }
    std::span<const std::uint8_t> bytes(int row, int column) const
    {
        // Points into the PGresult's own memory, so the span is valid only while this Result
        // lives.
        return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(result, row, column)),
                static_cast<std::size_t>(PQgetlength(result, row, column))};
    }
    // A binary integer field of size bytes.
    std::int64_t integer(int row, int column) const
    {
        // Decodes a big-endian field and sign-extends it. A 2-byte field FF FE gives 0xFFFE, whose
        // top bit is set, so the upper 48 bits are filled and the result is -2. It holds only for
        // results fetched in binary format.
        const std::span<const std::uint8_t> field = bytes(row, column);
        std::uint64_t value = 0;
        for (const std::uint8_t b : field)
            value = (value << 8) | b;
        const unsigned bits = static_cast<unsigned>(field.size()) * 8;
        if (bits > 0 && bits < 64 && (value >> (bits - 1)) != 0)
            value |= ~std::uint64_t{0} << bits; // negative
        return static_cast<std::int64_t>(value);
    }
};

// Drops the trailing newline and spaces that libpq's error messages end with, before they are
// joined into one line.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// "{1,2,3}": an array parameter in text.
std::string ArrayText(std::span<const MissionTime> values)
{
    std::string text = "{";
    for (const MissionTime v : values) {
        // A size above 1 means a value already follows the brace, so a comma goes before the next
        // one.
        if (text.size() > 1)
            text += ',';
        text += std::to_string(v);
    }
    return text + "}";
}

// The month partition that time t falls in: its name's suffix and its range.
struct Month {
    std::string name; // yYYYYmMM
    MissionTime from = 0;
    MissionTime to = 0; // exclusive
    // Months are ordered by their start, so the set in prepareBatch keeps one entry per month.
    friend bool operator<(const Month& a, const Month& b) { return a.from < b.from; }
};

Month MonthOf(MissionTime t)
{
    // Times before the epoch are filed in the epoch's month, and a time the calendar cannot
    // convert falls back to MissionEpoch.
    CalendarDateTime date = MissionTimeToDate(std::max<MissionTime>(t, 0)).value_or(MissionEpoch);
    date.day = 1;
    date.hour = date.minute = date.second = 0;
    CalendarDateTime next = date;
    // December rolls over to January of the following year, which gives the exclusive upper bound.
    if (++next.month > 12) {
        next.month = 1;
        ++next.year;
    }
    char name[16];
    // Year and month are zero-padded, so month 3 of year Y gives yYYYYm03; the name becomes the
    // suffix of a frame_block_ table.
    std::snprintf(name, sizeof name, "y%04dm%02d", date.year, date.month);
    return Month{name, MissionTimeFromDate(date).value_or(0), MissionTimeFromDate(next).value_or(0)};
}

// Appends a binary COPY field.
class CopyRow {
public:
    // A binary COPY tuple starts with a 16-bit field count. Each field follows as a 32-bit length
    // and then its bytes, all big-endian.
    explicit CopyRow(std::string& out, std::int16_t fields) : m_out(out) { integer(fields, 2); }
    void field(std::int64_t value, int size)
    {
        integer(size, 4);
        integer(value, size);
    }
    void field(std::span<const std::uint8_t> bytes)
    {
        integer(static_cast<std::int64_t>(bytes.size()), 4);
        m_out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

private:
    void integer(std::int64_t value, int size)
    {
        // Writes the low size bytes of value, the most significant first.
        for (int i = size - 1; i >= 0; --i)
            m_out += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    std::string& m_out;
};

// The cancel requests on their way to the server. A request makes a
// connection of its own, which a lost network can hold for minutes: it is
// sent from a thread of its own, so that interrupt() returns at once, and the
// next statement waits until it is delivered (a late one would stop that
// statement).
struct CancelRequests {
    std::mutex mutex;
    std::condition_variable delivered;
    // Cancel requests sent but not yet delivered; guarded by mutex.
    int sending = 0;

    // sending is raised before the thread starts, so a statement issued right after interrupt()
    // already waits. The thread holds self, which keeps this object alive even if the archive
    // closes before PQcancel returns. The error text is not reported.
    void send(const std::shared_ptr<PGcancel>& cancel, const std::shared_ptr<CancelRequests>& self)
    {
        {
            const std::lock_guard lock(mutex);
            ++sending;
        }
        std::thread([cancel, self] {
            char error[256];
            PQcancel(cancel.get(), error, sizeof error);
            const std::lock_guard lock(self->mutex);
            --self->sending;
            self->delivered.notify_all();
        }).detach();
    }
    void awaitDelivery()
    {
        std::unique_lock lock(mutex);
        // Returns at once when no request is in flight.
        delivered.wait(lock, [this] { return sending == 0; });
    }
};

// A BackEnd over a PostgreSQL database through libpq. It uses one connection and text parameters,
// writes frame blocks into month partitions by binary COPY, and lets an interruption cancel the
// running statement.
class PostgresArchive final : public BackEnd {
public:
    PostgresArchive(const std::string& uri, const OpenOptions& options)
        : BackEnd(options), m_where(LocationWithoutPassword(uri))
    {
        // connect closes the connection itself when it throws.
        connect(uri);
        // The destructor does not run for an archive refused here.
        try {
            execute("SET client_min_messages = warning");
            if (options.statementTimeoutMs > 0)
                execute("SET statement_timeout = " + std::to_string(options.statementTimeoutMs));
            if (options.mode == OpenMode::Read) {
                // Makes every later transaction of this session read-only.
                execute("SET default_transaction_read_only = on");
                Transaction transaction(*this, TransactionKind::Read);
                // In read mode an empty database is refused rather than given a schema.
                if (!hasTables())
                    throw ArchiveError(m_where +
                                       ": no archive there (a database without the archive's tables)");
                readSchema();
                transaction.commit();
            } else {
                settleSchema(true);
            }
        } catch (...) {
            close();
            throw;
        }
    }

    ~PostgresArchive() override { close(); }

    void summariseFrameRows(ArchiveInfo& info) override
    {
        // One row per source: its total frames, the counts of two PDU types and its time span. The
        // results are binary, so integer() can read each value.
        const Result sources =
            run("SELECT source::bigint, count(*), count(*) FILTER (WHERE pdu_type = 9),"
                " count(*) FILTER (WHERE pdu_type = 0), min(onboard_time), max(onboard_time)"
                " FROM frame GROUP BY source ORDER BY source",
                {}, true);
        for (int i = 0; i < sources.rows(); ++i)
            info.sources.push_back({static_cast<int>(sources.integer(i, 0)), sources.integer(i, 1),
                                    sources.integer(i, 2), sources.integer(i, 3), sources.integer(i, 4),
                                    sources.integer(i, 5)});
        // A station's count adds the frames it received first to the further receptions credited
        // to it.
        const Result stations = run("SELECT s.name, (SELECT count(*) FROM frame f WHERE f.station = s.id) +"
                                    " (SELECT count(*) FROM reception r WHERE r.station = s.id)"
                                    " FROM station s ORDER BY s.name",
                                    {}, true);
        for (int i = 0; i < stations.rows(); ++i) {
            const std::span<const std::uint8_t> name = stations.bytes(i, 0);
            info.stations.push_back({std::string(name.begin(), name.end()), stations.integer(i, 1)});
        }
    }

    std::string description() const override { return backEndName() + (" " + m_where); }

protected:
    Dialect dialect() const override { return Dialect::Postgres; }
    const char* backEndName() const override { return "PostgreSQL"; }
    const std::string& where() const override { return m_where; }

    void begin(TransactionKind kind) override
    {
        // The writers' lock belongs to a transaction, so each new transaction must take it again.
        m_writersLocked = false;
        switch (kind) {
        // Repeatable read gives every statement of a read transaction the same snapshot.
        case TransactionKind::Read: execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); break;
        case TransactionKind::Write: execute("BEGIN"); break;
        case TransactionKind::Schema:
            execute("BEGIN");
            execute(kSchemaLock);
            break;
        }
    }
    void commit() override { execute("COMMIT"); }
    void rollback() noexcept override
    {
        // There is nothing to roll back on a closed or broken connection. The method is noexcept,
        // so the rollback's own errors are dropped.
        if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
            return;
        m_cancelRequests->awaitDelivery(); // so that no cancel request stops the rollback
        PQclear(PQexec(m_connection, "ROLLBACK"));
    }
    void execute(const std::string& sql) override
    {
        beforeStatement();
        Result result(PQexec(m_connection, sql.c_str()));
        // Statements that return rows are accepted too, such as the pg_advisory_xact_lock selects.
        if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK)
            fail(result);
    }
    std::optional<std::string> metaValue(const std::string& name) override
    {
        const Result value = run("SELECT value FROM archive_meta WHERE name = $1", {name}, false);
        if (value.rows() == 0)
            return std::nullopt;
        // The value is read in text format, so it comes back as the stored text.
        return std::string(PQgetvalue(value.result, 0, 0));
    }
    void setMetaValue(const std::string& name, const std::string& value) override
    {
        run("INSERT INTO archive_meta VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET value = "
            "EXCLUDED.value",
            {name, value}, false);
    }
    bool hasTables() override
    {
        // to_regclass gives NULL for a missing table; "t" is boolean true in text form.
        if (firstText("SELECT to_regclass('archive_meta') IS NOT NULL") == "t")
            return true;
        // Any other table in the current schema marks a database used for something else. It is
        // refused instead of being given the archive's tables.
        if (firstText("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()") != "0")
            throw ArchiveError(m_where +
                               ": not an archive (a database with other tables); it is left as it is");
        return false;
    }

    void prepareBatch(std::span<const IncomingFrame> frames) override
    {
        // The month partitions the frames need, each made once under a
        // lock, in a transaction of its own.
        std::set<Month> needed;
        for (const IncomingFrame& frame : frames) {
            // The time is clamped into [0, kLastFrameTime], so any frame key maps to some month.
            const MissionTime t = std::clamp<MissionTime>(FrameKeyOf(frame.bytes).time, 0, kLastFrameTime);
            // The set keeps one entry per month, however many frames fall in it.
            if (!hasPartition(t))
                needed.insert(MonthOf(t));
        }
        for (const Month& month : needed) {
            // Each partition commits on its own, so it exists before the batch's own transaction
            // writes into it.
            Transaction transaction(*this, TransactionKind::Write);
            makePartition(month);
            transaction.commit();
        }
    }

    std::int64_t idOf(const char* table, const char* column, const std::string& value) override
    {
        // Inserting if absent and then selecting gives the same id whether this call or another
        // writer added the value.
        run(std::string("INSERT INTO ") + table + "(" + column + ") VALUES ($1) ON CONFLICT DO NOTHING",
            {value}, false);
        const Result id =
            run(std::string("SELECT id::bigint FROM ") + table + " WHERE " + column + " = $1", {value}, true);
        // Zero rows after the insert throws ArchiveError naming the value.
        if (id.rows() == 0)
            throw ArchiveError(m_where + ": cannot keep " + value);
        return id.integer(0, 0);
    }
    std::vector<std::pair<std::int64_t, std::string>> stationNames() override
    {
        std::vector<std::pair<std::int64_t, std::string>> names;
        const Result rows = run("SELECT id::bigint, name FROM station", {}, true);
        for (int i = 0; i < rows.rows(); ++i) {
            const std::span<const std::uint8_t> name = rows.bytes(i, 1);
            names.emplace_back(rows.integer(i, 0), std::string(name.begin(), name.end()));
        }
        return names;
    }
    // Drops the partition cache, so later batches check the database again.
    void forgetBatch() override { m_partitions.clear(); }

    // The frame blocks, read a page at a time in key order.
    class PostgresBlockCursor final : public BlockCursor {
    public:
        // The last block before from first.
        PostgresBlockCursor(PostgresArchive& archive, const BlockKey& from, const BlockKey& to)
            : m_archive(archive), m_from(from), m_to(to)
        {
        }
        // The first query (m_after false) sorts the last block before the start key together with
        // the blocks from that key up to the end key. Each later page starts strictly after the
        // last key returned. A page shorter than kBlocksPerPage ends the scan.
        bool next(BlockKey& key, std::span<const std::uint8_t>& data) override
        {
            // Moves within the current page; at its end a new page is fetched.
            if (!m_page || ++m_row >= m_page->rows()) {
                if (m_page && m_page->rows() < kBlocksPerPage)
                    return false;
                m_page.reset();
                const std::string range =
                    std::string("SELECT start, seq, data FROM frame_block WHERE"
                                " start BETWEEN $1::bigint AND $3::bigint AND (start, seq) ") +
                    (m_after ? ">" : ">=") +
                    " ($1::bigint, $2::integer) AND (start, seq) <= ($3::bigint, $4::integer)"
                    " ORDER BY start, seq LIMIT " +
                    std::to_string(kBlocksPerPage);
                const std::string before =
                    "SELECT start, seq, data FROM frame_block WHERE start <= $1::bigint"
                    " AND (start, seq) < ($1::bigint, $2::integer)"
                    " ORDER BY start DESC, seq DESC LIMIT 1";
                // seq is cast to bigint, so integer() reads it as 8 bytes like start.
                m_page.emplace(m_archive.run(!m_after
                                                 ? "SELECT start, seq::bigint, data FROM ((" + before +
                                                       ") UNION ALL (" + range + ")) b ORDER BY start, seq"
                                                 : "SELECT start, seq::bigint, data FROM (" + range + ") b",
                                             {std::to_string(m_from.time), std::to_string(m_from.seq),
                                              std::to_string(m_to.time), std::to_string(m_to.seq)},
                                             true));
                m_row = 0;
                if (m_page->rows() == 0)
                    return false;
            }
            key = {m_page->integer(m_row, 0), m_page->integer(m_row, 1)};
            // data points into the page's PGresult and stays valid only until a later call
            // replaces the page.
            data = m_page->bytes(m_row, 2);
            // Remembers the key, so the next page resumes just after it.
            m_from = key;
            m_after = true;
            return true;
        }

    private:
        // The number of blocks fetched per round trip.
        static constexpr int kBlocksPerPage = 64;
        PostgresArchive& m_archive;
        BlockKey m_from;
        BlockKey m_to;
        bool m_after = false;
        std::optional<Result> m_page;
        int m_row = 0;
    };
    std::unique_ptr<BlockCursor> blocksFrom(const BlockKey& first, const BlockKey& last) override
    {
        return std::make_unique<PostgresBlockCursor>(*this, first, last);
    }
    std::optional<BlockKey> blockAfter(const BlockKey& key) override
    {
        // The first key strictly after key in (start, seq) order; nothing when there is none.
        return oneKey("SELECT start, seq::bigint FROM frame_block WHERE start >= $1::bigint"
                      " AND (start, seq) > ($1::bigint, $2::integer) ORDER BY start, seq LIMIT 1",
                      key);
    }
    void writeBlocks(std::span<const KeptBlock> blocks) override
    {
        // The months' partitions: made before a batch, or here while
        // version 3's frames are packed (under the schema's lock).
        for (const KeptBlock& block : blocks)
            if (!hasPartition(block.key.time))
                makePartition(MonthOf(block.key.time));
        // The writers' lock is held and the blocks kept were read under it:
        // the blocks replaced go first, then every block goes straight in.
        std::vector<BlockKey> replaced;
        for (const KeptBlock& block : blocks)
            if (block.replaces)
                replaced.push_back(block.key);
        // The replaced rows are deleted before COPY, which only inserts, so their keys are free
        // for the new rows.
        removeBlocks(replaced);
        {
            beforeStatement();
            // This result only switches the connection into copy-in mode; the rows follow as data.
            Result copy(PQexec(m_connection, "COPY frame_block FROM STDIN (FORMAT binary)"));
            check(copy, PGRES_COPY_IN);
        }
        // The 19-byte binary COPY header: the format's signature, a zero flags field and a zero
        // header-extension length.
        std::string data("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
        for (const KeptBlock& block : blocks) {
            // Four fields per row: start as 8 bytes, seq and the frame count as 4 each, and then
            // the block's bytes.
            CopyRow row(data, 4);
            row.field(block.key.time, 8);
            row.field(block.key.seq, 4);
            row.field(block.frames, 4);
            row.field(block.data);
            // Data goes out in pieces of about 1 MiB, so the buffer does not grow with the batch.
            if (data.size() >= (1u << 20))
                putCopyData(data);
        }
        // A field count of -1 ends the binary COPY data.
        data += "\xFF\xFF";
        putCopyData(data);
        if (PQputCopyEnd(m_connection, nullptr) != 1)
            throw ArchiveError(m_where + ": " + Trimmed(PQerrorMessage(m_connection)));
        // The final result says whether the server accepted the rows.
        Result end(PQgetResult(m_connection));
        check(end, PGRES_COMMAND_OK);
        // The remaining results are drained, so the connection is free for the next command.
        while (PGresult* more = PQgetResult(m_connection))
            PQclear(more);
    }
    void removeBlocks(std::span<const BlockKey> keys) override
    {
        // An empty list sends no statement.
        if (keys.empty())
            return;
        std::vector<MissionTime> starts;
        std::vector<std::int64_t> seqs;
        for (const BlockKey& key : keys) {
            starts.push_back(key.time);
            seqs.push_back(key.seq);
        }
        // unnest pairs the two arrays by position, which gives one (start, seq) row per key.
        run("DELETE FROM frame_block WHERE (start, seq) IN (SELECT * FROM unnest($1::bigint[], "
            "$2::integer[]))",
            {ArrayText(starts), ArrayText(seqs)}, false);
    }

    void forEachFrameRow(const std::function<void(MissionTime, std::span<const std::uint8_t>,
                                                  std::span<const Reception>)>& onFrame) override
    {
        // A server-side cursor holds at most kFetchRows frames in memory at a time. Further
        // receptions come as one space-separated text holding station, file and received for each
        // reception, matched within the frame's own time.
        execute("DECLARE frame_rows NO SCROLL CURSOR FOR SELECT onboard_time, bytes, station::bigint, "
                "file::bigint,"
                " received, (SELECT string_agg(r.station || ' ' || r.file || ' ' || r.received, ' ') FROM"
                " reception r WHERE r.onboard_time = f.onboard_time AND r.frame = f.id) FROM frame f"
                " ORDER BY onboard_time, id");
        std::vector<Reception> receptions;
        for (;;) {
            const Result rows =
                run("FETCH FORWARD " + std::to_string(kFetchRows) + " FROM frame_rows", {}, true);
            for (int i = 0; i < rows.rows(); ++i) {
                // The frame's own station, file and received time come first in the list.
                receptions.assign(1, {rows.integer(i, 2), rows.integer(i, 3), rows.integer(i, 4)});
                if (!PQgetisnull(rows.result, i, 5)) {
                    const std::span<const std::uint8_t> text = rows.bytes(i, 5);
                    std::istringstream more(std::string(text.begin(), text.end()));
                    // The text "3 7 100 4 8 120" adds the receptions (3, 7, 100) and (4, 8, 120);
                    // parsing stops at the end of the text.
                    for (Reception r; more >> r.station >> r.file >> r.received;)
                        receptions.push_back(r);
                }
                onFrame(rows.integer(i, 0), rows.bytes(i, 1), receptions);
            }
            // A short batch means the cursor is exhausted.
            if (rows.rows() < kFetchRows)
                break;
        }
        execute("CLOSE frame_rows");
    }

    void scanFrameRows(const FrameQuery& query,
                       const std::function<void(const StoredFrame&)>& onFrame) override
    {
        // Each call gets a fresh cursor name, so two scans in one session never share a name.
        const std::string cursor = "frames_" + std::to_string(++m_cursors);
        std::string sql =
            "DECLARE " + cursor + " NO SCROLL CURSOR FOR SELECT onboard_time, source, pdu_type, ";
        sql += query.withBytes ? "bytes" : "NULL::bytea";
        // A frame's further receptions: in the partition of its time (the
        // tables of versions 1 and 2 have no such column).
        const std::string ofFrame =
            version() < 3 ? "r.frame = f.id" : "r.onboard_time = f.onboard_time AND r.frame = f.id";
        // The earliest positive received time among the frame's own and its further receptions.
        // Zero and negative times are ignored, and the value is NULL when none is positive.
        sql += query.withReceived
                   ? ", (SELECT min(t) FROM (SELECT f.received AS t UNION ALL SELECT received FROM"
                     " reception r WHERE " +
                         ofFrame + ") t WHERE t > 0)"
                   : ", NULL::bigint";
        sql += " FROM frame f WHERE onboard_time BETWEEN $1::bigint AND $2::bigint";
        // An open end becomes 0 or 1 << 62, and a negative from is raised to 0.
        std::vector<std::string> values{std::to_string(std::max<MissionTime>(query.from.value_or(0), 0)),
                                        std::to_string(query.to.value_or(std::int64_t{1} << 62))};
        if (query.source) {
            values.push_back(std::to_string(*query.source));
            // Each optional filter takes the next parameter number, counted after its value is
            // pushed.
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
            // A station matches when it received the frame first or holds any further reception of
            // it.
            sql += " AND (f.station = " + station + " OR EXISTS (SELECT 1 FROM reception r WHERE " + ofFrame +
                   " AND r.station = " + station + "))";
        }
        sql += " ORDER BY onboard_time, id";
        run(sql, values, false);
        const std::string fetch = "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + cursor;
        // One frame object is reused for every row. Its bytes point into the current fetch's
        // result, so they hold only during onFrame.
        StoredFrame frame;
        for (;;) {
            const Result rows = run(fetch, {}, true);
            for (int i = 0; i < rows.rows(); ++i) {
                frame.time = rows.integer(i, 0);
                frame.source = static_cast<int>(rows.integer(i, 1));
                frame.pduType = static_cast<int>(rows.integer(i, 2));
                frame.bytes = {};
                // The bytes column is NULL when withBytes is off, which leaves the span empty.
                if (!PQgetisnull(rows.result, i, 3))
                    frame.bytes = rows.bytes(i, 3);
                frame.received.reset();
                if (!PQgetisnull(rows.result, i, 4))
                    frame.received = static_cast<std::uint64_t>(rows.integer(i, 4));
                onFrame(frame);
            }
            if (rows.rows() < kFetchRows)
                break;
        }
        execute("CLOSE " + cursor);
    }

    void lockWriters() override
    {
        // The lock is taken once per transaction; begin clears the flag because the lock ends with
        // the transaction.
        if (!m_writersLocked)
            execute(kWritersLock);
        m_writersLocked = true;
    }

    void readLevelRange(const LevelQuery& query, const std::function<void(LevelRow&&)>& onRow) override
    {
        // Both ends of the bucket range are included.
        const Result rows =
            run("SELECT bucket, buckets FROM level WHERE grain = $1::integer AND pdu_type = $2::smallint"
                " AND bucket BETWEEN $3::bigint AND $4::bigint ORDER BY bucket",
                {std::to_string(query.grain), std::to_string(query.pduType), std::to_string(query.from),
                 std::to_string(query.to)},
                true);
        for (int i = 0; i < rows.rows(); ++i)
            onRow(levelRow(query.grain, query.pduType, rows.integer(i, 0), rows.bytes(i, 1)));
    }

    // The level store.
    void readCountBlocks(int pduType, std::span<const MissionTime> starts,
                         const std::function<void(CountBlock&&)>& onBlock) override
    {
        if (starts.empty())
            return;
        // ANY matches every listed block start that has a row; a start without a row gives no
        // block.
        countBlocks(run("SELECT block, counts FROM level_count WHERE pdu_type = $1::smallint"
                        " AND block = ANY($2::bigint[]) ORDER BY block",
                        {std::to_string(pduType), ArrayText(starts)}, true),
                    pduType, onBlock);
    }
    void writeCountBlocks(std::span<const CountBlock> blocks) override
    {
        // Three values per row; the third, the encoded counts, is sent as bytes.
        upsert("level_count", "(pdu_type, block)", "counts = EXCLUDED.counts", blocks.size(), 3,
               [&](std::size_t i, std::vector<std::string>& values) {
                   values.push_back(std::to_string(blocks[i].pduType));
                   values.push_back(std::to_string(blocks[i].start));
                   const std::vector<std::uint8_t> counts = EncodeCountBlock(blocks[i]);
                   values.emplace_back(counts.begin(), counts.end());
               });
    }
    void readLevelRows(int pduType, std::span<const std::pair<MissionTime, MissionTime>> grainStarts,
                       const std::function<void(LevelRow&&)>& onRow) override
    {
        if (grainStarts.empty())
            return;
        std::vector<MissionTime> grains;
        std::vector<MissionTime> starts;
        for (const auto& [grain, start] : grainStarts) {
            grains.push_back(grain);
            starts.push_back(start);
        }
        // Only the listed (grain, bucket) pairs are read, and pairs without a row are skipped.
        // There is no ORDER BY, so rows come in the server's order.
        const Result rows =
            run("SELECT grain::bigint, bucket, buckets FROM level WHERE pdu_type = $1::smallint"
                " AND (grain, bucket) IN (SELECT * FROM unnest($2::integer[], $3::bigint[]))",
                {std::to_string(pduType), ArrayText(grains), ArrayText(starts)}, true);
        for (int i = 0; i < rows.rows(); ++i)
            onRow(levelRow(rows.integer(i, 0), pduType, rows.integer(i, 1), rows.bytes(i, 2)));
    }
    void writeLevelRows(std::span<const LevelRow> rows) override
    {
        // Four values per row; an existing row with the same key takes the new buckets.
        upsert("level", "(grain, pdu_type, bucket)", "buckets = EXCLUDED.buckets", rows.size(), 4,
               [&](std::size_t i, std::vector<std::string>& values) {
                   values.push_back(std::to_string(rows[i].grain));
                   values.push_back(std::to_string(rows[i].pduType));
                   values.push_back(std::to_string(rows[i].start));
                   const std::vector<std::uint8_t> row = EncodeLevelRow(rows[i]);
                   values.emplace_back(row.begin(), row.end());
               });
    }

private:
    void connect(const std::string& uri)
    {
        // The defaults come before the URI, whose own settings win.
        const std::string timeout = std::to_string(std::max(options().connectTimeoutSeconds, 1));
        // The timeout is at least one second, since a connect_timeout of 0 would let libpq wait
        // without limit. With expand_dbname set (the final 1), the URI given as dbname is
        // expanded, and its settings override these defaults.
        const char* keys[] = {
            "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
            "keepalives_count", "application_name", "dbname",          nullptr};
        const char* values[] = {timeout.c_str(), "1", "60", "10", "6", "orvex", uri.c_str(), nullptr};
        // Starts a non-blocking connection; the loop below drives it to the end.
        m_connection = PQconnectStartParams(keys, values, 1);
        if (!m_connection)
            throw ArchiveError(m_where + ": out of memory");
        if (PQstatus(m_connection) == CONNECTION_BAD) {
            const std::string reason = Trimmed(PQerrorMessage(m_connection));
            close();
            throw ArchiveError(m_where + ": " + reason);
        }
        int seconds = 0;
        // The effective connect_timeout is read back because the URI may have changed it; 0 leaves
        // the wait without a deadline.
        if (PQconninfoOption* settings = PQconninfo(m_connection)) {
            for (const PQconninfoOption* o = settings; o->keyword; ++o)
                if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val)
                    seconds = std::atoi(o->val);
            PQconninfoFree(settings);
        }
        const std::optional<Clock::time_point> deadline =
            seconds > 0 ? std::optional(Clock::now() + std::chrono::seconds(seconds)) : std::nullopt;
        // Polled, so that the time-out holds whatever the server does and an
        // interruption ends the wait.
        PostgresPollingStatusType status = PGRES_POLLING_WRITING;
        // Polling starts as if libpq had asked to write, which a fresh PQconnectStartParams
        // connection requires.
        while (status != PGRES_POLLING_OK) {
            if (status == PGRES_POLLING_FAILED) {
                const std::string reason = Trimmed(PQerrorMessage(m_connection));
                close();
                throw ArchiveError(m_where + ": " + reason);
            }
            // Waits for whichever direction libpq last asked for.
            pollfd socket{PQsocket(m_connection),
                          static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            for (;;) {
                if (interruption().interrupted()) {
                    close();
                    throw ArchiveInterrupted(m_where + ": interrupted");
                }
                if (deadline && Clock::now() >= *deadline) {
                    close();
                    throw ArchiveError(m_where + ": no answer within the connect time-out of " +
                                       std::to_string(seconds) + " s");
                }
                // Wakes every 50 ms to check the interruption and the deadline. A ready socket, or
                // a poll error, hands control back to PQconnectPoll.
                if (::poll(&socket, 1, 50) != 0)
                    break;
            }
            status = PQconnectPoll(m_connection);
        }
        // The cancel object is shared with the canceller, so interrupt() can signal the server
        // from any thread.
        const std::shared_ptr<PGcancel> cancel(PQgetCancel(m_connection), PQfreeCancel);
        interruption().setCanceller(
            [cancel, requests = m_cancelRequests] { requests->send(cancel, requests); });
    }

    // Before each statement: throws while interrupted, and waits while a
    // cancel request is on its way.
    void beforeStatement()
    {
        checkInterrupted();
        m_cancelRequests->awaitDelivery();
    }

    void close()
    {
        // The canceller is cleared first, so an interruption after close sends no request.
        interruption().setCanceller({});
        if (m_connection)
            PQfinish(m_connection);
        m_connection = nullptr;
    }

    // Turns a failed result into one of the archive's exceptions and never returns.
    [[noreturn]] void fail(const Result& result)
    {
        const std::string state = result.state();
        // When the result carries no message, the connection's message is used instead.
        std::string message = Trimmed(PQresultErrorMessage(result.result));
        if (message.empty())
            message = Trimmed(PQerrorMessage(m_connection));
        // 57014 is query_canceled. It means an interruption, or the statement_timeout when one is
        // set.
        if (state == "57014") {
            if (interruption().interrupted() || options().statementTimeoutMs <= 0)
                throw ArchiveInterrupted(m_where + ": interrupted");
            throw ArchiveError(m_where + ": a query took longer than its time limit of " +
                               std::to_string(options().statementTimeoutMs) + " ms");
        }
        // A lost connection is named in the message.
        if (PQstatus(m_connection) != CONNECTION_OK)
            message = "the server is gone (" + message + ")";
        // Deadlocks and serialization failures may succeed on a new attempt, so they throw
        // RetryableError.
        if (state == "40P01" || state == "40001")
            throw RetryableError(m_where + ": " + message);
        throw ArchiveError(m_where + ": " + message);
    }

    void check(const Result& result, ExecStatusType expected)
    {
        if (result.status() != expected)
            fail(result);
    }

    // One statement with text parameters and results in text or binary.
    // bytesEvery: every bytesEvery-th value (the last of each row) is bytes
    // sent as they are, the others text; 0 for text only.
    Result run(const std::string& sql, const std::vector<std::string>& values, bool binary,
               std::size_t bytesEvery = 0)
    {
        beforeStatement();
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (std::size_t i = 0; i < values.size(); ++i) {
            pointers.push_back(values[i].c_str());
            // With bytesEvery 3, values 2, 5, 8 and so on go out as binary bytes and the rest as
            // text.
            const bool bytes = bytesEvery > 0 && (i + 1) % bytesEvery == 0;
            // The lengths are used only for binary values; text values are read up to their
            // terminating zero.
            lengths.push_back(static_cast<int>(values[i].size()));
            formats.push_back(bytes ? 1 : 0);
        }
        // The final argument asks for every result column in binary when binary is set, so
        // integer() and bytes() can read them.
        Result result(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   pointers.data(), lengths.data(), formats.data(), binary ? 1 : 0));
        if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK)
            fail(result);
        return result;
    }

    std::string firstText(const std::string& sql)
    {
        const Result result = run(sql, {}, false);
        // Read in text format, so the value is a readable string; empty when there is no row.
        return result.rows() > 0 ? PQgetvalue(result.result, 0, 0) : "";
    }

    // Reads one (start, seq) key from binary columns; nothing when no row matches.
    std::optional<BlockKey> oneKey(const char* sql, const BlockKey& key)
    {
        const Result row = run(sql, {std::to_string(key.time), std::to_string(key.seq)}, true);
        if (row.rows() == 0)
            return std::nullopt;
        return BlockKey{row.integer(0, 0), row.integer(0, 1)};
    }

    bool hasPartition(MissionTime t) const
    {
        // Month ranges are half-open, so a time equal to a month's to belongs to the next month.
        return std::any_of(m_partitions.begin(), m_partitions.end(),
                           [&](const Month& m) { return t >= m.from && t < m.to; });
    }
    // Makes a month's partition when it is missing, in the transaction
    // running.
    void makePartition(const Month& month)
    {
        // The lock is taken only when the table is missing. CREATE TABLE IF NOT EXISTS covers a
        // writer that created the table while this one waited.
        if (firstText("SELECT to_regclass('frame_block_" + month.name + "') IS NOT NULL") != "t") {
            execute(kPartitionLock);
            execute("CREATE TABLE IF NOT EXISTS frame_block_" + month.name +
                    " PARTITION OF frame_block FOR VALUES FROM (" + std::to_string(month.from) + ") TO (" +
                    std::to_string(month.to) + ")");
        }
        // The month is cached even when its table already existed, so the check is not repeated.
        m_partitions.push_back(month);
    }

    // INSERT ... ON CONFLICT DO UPDATE of count rows of columns values each,
    // the last the row's bytes, kRowsPerInsert a statement.
    void upsert(const char* table, const char* key, const char* update, std::size_t count,
                std::size_t columns,
                const std::function<void(std::size_t, std::vector<std::string>&)>& rowValues)
    {
        // At most kRowsPerInsert rows per statement keep the parameter count bounded.
        for (std::size_t begin = 0; begin < count; begin += kRowsPerInsert) {
            std::vector<std::string> values;
            std::string sql = std::string("INSERT INTO ") + table + " VALUES ";
            for (std::size_t i = begin; i < std::min(count, begin + kRowsPerInsert); ++i) {
                sql += i == begin ? "(" : ", (";
                for (std::size_t c = 1; c <= columns; ++c) {
                    sql += '$';
                    // Numbers continue across rows: with 3 columns the second row gets $4, $5 and
                    // $6, since values already holds the first row's 3 values.
                    sql += std::to_string(values.size() + c);
                    sql += c < columns ? ", " : ")";
                }
                rowValues(i, values);
            }
            // Passing columns as bytesEvery sends each row's last value as binary bytes.
            run(sql + " ON CONFLICT " + key + " DO UPDATE SET " + update, values, false, columns);
        }
    }

    LevelRow levelRow(MissionTime grain, int pduType, MissionTime start,
                      std::span<const std::uint8_t> bytes) const
    {
        LevelRow row;
        row.grain = grain;
        row.pduType = pduType;
        row.start = start;
        // A row whose bytes do not decode is reported as a corrupt archive.
        if (!DecodeLevelRow(row, bytes))
            throw ArchiveError(m_where + ": corrupt archive (a level row that cannot be read)");
        return row;
    }

    void countBlocks(const Result& rows, int pduType, const std::function<void(CountBlock&&)>& onBlock) const
    {
        for (int i = 0; i < rows.rows(); ++i) {
            // The block's start comes from the row; its counts are filled in by decoding.
            CountBlock block{pduType, rows.integer(i, 0), {}};
            if (!DecodeCountBlock(block, rows.bytes(i, 1)))
                throw ArchiveError(m_where + ": corrupt archive (a count block that cannot be read)");
            onBlock(std::move(block));
        }
    }

    void putCopyData(std::string& data)
    {
        // An empty buffer sends nothing. The buffer is cleared after each send so it can be
        // reused.
        if (!data.empty() && PQputCopyData(m_connection, data.data(), static_cast<int>(data.size())) != 1)
            throw ArchiveError(m_where + ": " + Trimmed(PQerrorMessage(m_connection)));
        data.clear();
    }

    // The URI without its password, put in front of every error message.
    std::string m_where;
    PGconn* m_connection = nullptr;
    // Shared with the canceller and with each detached cancel thread, so it lives as long as
    // whichever ends last.
    const std::shared_ptr<CancelRequests> m_cancelRequests = std::make_shared<CancelRequests>();
    // True once this transaction holds the writers' lock.
    bool m_writersLocked = false;
    // Months whose partition is known to exist; cleared by forgetBatch.
    std::vector<Month> m_partitions;
    // Numbers the cursors that scanFrameRows declares.
    int m_cursors = 0;
};

} // namespace

std::unique_ptr<Archive> OpenPostgresArchive(const std::string& uri, const OpenOptions& options)
{
    // The constructor connects and checks the schema; on failure it throws and leaves no
    // connection open.
    return std::make_unique<PostgresArchive>(uri, options);
}

} // namespace orvex::archive
