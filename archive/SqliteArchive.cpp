// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqliteArchive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ArchiveBackEnd.h"
#include "FrameHeader.h"
#include "IsoTime.h"
#include "OutputWriters.h"
#include "SafeFiles.h"

namespace orvex::archive {

namespace {

using Clock = std::chrono::steady_clock;

// The frame keys of version 3: on-board time, then place in the second.
constexpr int kSlotBits = 17;
// The keys of level rows and count blocks.
constexpr int kGrainShift = 52;
// Level keys hold the grain index from bit 52, the kind group at bit 50, and the start divided by
// the grain below bit 50; count keys leave out the grain.
constexpr int kLevelKindShift = 50;

// Only two groups: kEpsPduType keys as 0 and every other PDU type as 1, so level and count keys of
// two types other than kEpsPduType coincide.
int KindGroup(int pduType)
{
    return pduType == kEpsPduType ? 0 : 1;
}

// How frame keys are laid out: version 3 (the on-board time times 2^17 plus
// the place in the second), or versions 1 and 2 (times 2^20), which an archive
// opened for reading keeps.
struct KeyLayout {
    int slotBits = kSlotBits;

    // The largest time whose keys stay below 2^62: 2^45 - 1 with 17 slot bits, 2^42 - 1 with 20.
    MissionTime lastTime() const { return (MissionTime{1} << (62 - slotBits)) - 1; }
    std::int64_t first(MissionTime t) const { return t << slotBits; }
    // Sets every slot bit: with 17 slot bits, time 2 gives keys 262144 through 393215, all of that
    // second.
    std::int64_t last(MissionTime t) const { return first(t) | ((std::int64_t{1} << slotBits) - 1); }
    MissionTime timeOf(std::int64_t key) const { return key >> slotBits; }
    // The same shift as timeOf, written as SQL so that grouping, min and max can work on the
    // stored key column.
    std::string timeSql() const { return "(key >> " + std::to_string(slotBits) + ")"; }
};

// A frame block's key: its first frame's on-board time times 2^17, plus its
// number in that second.
std::int64_t BlockRowKey(const BlockKey& key)
{
    // Time 5 with seq 3 gives 5 * 131072 + 3 = 655363; the shift stays 17 whatever KeyLayout the
    // archive's frame keys use.
    return key.time << 17 | key.seq;
}
BlockKey BlockKeyOf(std::int64_t key)
{
    // Inverse of BlockRowKey: the high bits give the time and the mask with kBlockSeqs - 1 gives
    // the seq.
    return {key >> 17, key & (kBlockSeqs - 1)};
}

std::string SystemReason(sqlite3* db)
{
    // Appends the errno of the connection's last failed system call, if it recorded one.
    const int error = db ? sqlite3_system_errno(db) : 0;
    return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

std::string SqliteReason(sqlite3* db, int code)
{
    // Extended result codes are on (see Connection::open), so the low byte gives the primary code
    // that the cases below test.
    const int primary = code & 0xFF;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return "corrupt archive (" + message + "); it is left as it is";
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return "the archive is locked by another program (" + message + ")";
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
        primary == SQLITE_FULL || primary == SQLITE_PERM)
        return message + SystemReason(db);
    return message;
}

// One connection: its failures are told with the archive's location.
class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // sqlite3_open_v2 may leave a handle even when it fails; fail then reads its message from it,
    // and close releases it later.
    void open(const std::string& name, int flags, const std::string& where)
    {
        m_where = where;
        const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* get() const { return m_db; }
    const std::string& where() const { return m_where; }
    // Told a statement that was stopped or waited in vain; throws when the
    // archive stopped it.
    void onInterrupt(std::function<void(int code)> check) { m_onInterrupt = std::move(check); }

    // The hook runs first so the archive can throw its own interruption or timeout error; if it
    // returns, an interrupt becomes ArchiveInterrupted and every other code an ArchiveError with
    // the location and SqliteReason.
    [[noreturn]] void fail(int code) const
    {
        const int primary = code & 0xFF;
        if ((primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY) && m_onInterrupt)
            m_onInterrupt(code);
        if ((code & 0xFF) == SQLITE_INTERRUPT)
            throw ArchiveInterrupted(m_where + ": interrupted");
        throw ArchiveError(m_where + ": " + SqliteReason(m_db, code));
    }
    void execute(const std::string& sql) const
    {
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }

private:
    sqlite3* m_db = nullptr;
    std::string m_where;
    std::function<void(int code)> m_onInterrupt;
};

// A prepared statement whose every binding and step is checked.
class Statement {
public:
    // A failed prepare throws through the connection, so a Statement exists only when its SQL
    // compiled; the persistent flag suits statements kept for many runs.
    Statement(const Connection& connection, const std::string& sql) : m_connection(connection)
    {
        const int rc = sqlite3_prepare_v3(connection.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                          &m_statement, nullptr);
        if (rc != SQLITE_OK)
            connection.fail(rc);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value)
    {
        return check(sqlite3_bind_int64(m_statement, index, value));
    }
    // The bytes must stay as they are until the statement is reset.
    Statement& bind(int index, std::span<const std::uint8_t> bytes)
    {
        // An empty span passes a non-null pointer so the value binds as a zero-length blob rather
        // than NULL; SQLITE_STATIC makes SQLite read the caller's bytes in place, hence the rule
        // above.
        return check(sqlite3_bind_blob(m_statement, index,
                                       bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                                       static_cast<int>(bytes.size()), SQLITE_STATIC));
    }
    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
        return check(sqlite3_bind_text(m_statement, index, text.c_str(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT));
    }
    // true for a row, false when done.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Reset before throwing so that a cached statement can be bound and stepped again by the
        // next call.
        sqlite3_reset(m_statement);
        m_connection.fail(rc);
    }
    // Steps a statement that returns no row.
    void run()
    {
        step();
        // Resets at once, so the statement can be bound again for the next row and holds nothing
        // open between runs.
        reset();
    }
    void reset() { sqlite3_reset(m_statement); }

    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // The span points into SQLite's row and stays valid only until the next step or reset; a NULL
    // column gives an empty span.
    std::span<const std::uint8_t> blob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
        return {bytes, bytes ? static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)) : 0};
    }
    std::string text(int column) const
    {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return chars ? std::string(chars, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                     : std::string();
    }

private:
    Statement& check(int rc)
    {
        if (rc != SQLITE_OK)
            m_connection.fail(rc);
        return *this;
    }
    sqlite3_stmt* m_statement = nullptr;
    // Must outlive the statement; SqliteArchive clears its cached statements before it closes the
    // connection.
    const Connection& m_connection;
};

// Refuses a file that is not an SQLite database, its first bytes read through
// the connection's own file: opening and closing the file beside SQLite would
// drop the locks every connection of this program holds on it (POSIX locks
// belong to the process), and another program could then take the archive's
// -wal and -shm for unused and remove them.
void CheckSqliteFile(sqlite3* db, const std::string& where)
{
    // Every SQLite database begins with the 16 bytes compared below: the literal's 15 characters
    // and its terminating NUL.
    sqlite3_file* file = nullptr;
    std::array<char, 16> magic{};
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xRead(file, magic.data(), magic.size(), 0) != SQLITE_OK ||
        std::memcmp(magic.data(), "SQLite format 3", magic.size()) != 0)
        throw ArchiveError(where + ": not an archive (not an SQLite database); it is left as it is");
}

// The folder a file is in ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    // "data/a.db" gives "data", and "a.db" gives ".".
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Makes a new archive at path: written under a temporary name beside it and
// linked to the name once complete, so that the name never shows half an
// archive; a signal meanwhile removes the temporary files (once the program
// has RemoveTemporaryFilesOnSignals in force). Another program that made one
// meanwhile wins.
void CreateArchive(const std::string& path, const std::string& where)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code error;
        // The error_code form reports a failure instead of throwing; folders that already exist
        // are no error.
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
            throw ArchiveError(where + ": cannot make its folder (" + error.message() + ")");
    }
    // The process id keeps names apart between programs, and the atomic counter between archives
    // made by this one, even from several threads.
    static std::atomic<unsigned> made{0};
    const std::string temporary = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    // A tool that removes its temporary files on a signal removes these too.
    const TemporaryFileListing listed(temporary, true);
    const auto removeTemporary = [&] {
        ::unlink(temporary.c_str());
        for (const std::string_view suffix : kDatabaseCompanionSuffixes)
            ::unlink((temporary + std::string(suffix)).c_str());
    };
    // Made here first, so that a refusal comes with the system's reason.
    const int descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        throw ArchiveError(where + ": cannot be made (" + std::strerror(errno) + ")");
    ::close(descriptor);
    try {
        Connection connection;
        connection.open(temporary, SQLITE_OPEN_READWRITE, where);
        // The page size must be set before the first table exists, and BEGIN makes the schema and
        // the metadata land in one commit.
        connection.execute("PRAGMA page_size = 8192; BEGIN");
        connection.execute(CurrentSchema(Dialect::Sqlite));
        connection.execute(std::string("INSERT INTO archive_meta VALUES ('application', '") + kApplication +
                           "'), ('schema_version', '" + std::to_string(kSchemaVersion) + "'); COMMIT");
        // WAL is switched on only after COMMIT because the journal mode cannot change inside a
        // transaction; the connection closes as the try block ends, before link.
        connection.execute("PRAGMA journal_mode = WAL");
    } catch (...) {
        // A failure removes the temporary file and its companions and leaves path untouched.
        removeTemporary();
        throw;
    }
    // link, unlike rename, fails with EEXIST when path already exists, so an archive another
    // program made meanwhile is kept and used instead of this one.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int linkError = errno;
    // Either way the finished archive is under path now, so the temporary name and any companion
    // files go.
    removeTemporary();
    if (linked != 0 && linkError != EEXIST)
        throw ArchiveError(where + ": " + std::strerror(linkError));
}

// A path as an SQLite URI filename, its special characters escaped.
std::string FileUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        // These three would start an escape, the query or the fragment of the URI; '#' becomes
        // %23, so "a#b" becomes "file:a%23b".
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

class SqliteArchive final : public BackEnd {
public:
    SqliteArchive(std::string path, const OpenOptions& options)
        : BackEnd(options), m_path(std::move(path)), m_where(LocationWithoutPassword(m_path))
    {
        const bool reading = options.mode == OpenMode::Read;
        struct stat existing {};
        if (::stat(m_path.c_str(), &existing) != 0) {
            if (errno != ENOENT)
                throw ArchiveError(m_where + ": " + std::strerror(errno));
            if (reading)
                throw ArchiveError(m_where + ": no archive there (" + std::strerror(ENOENT) + ")");
            // A writer makes a missing archive; a reader never does.
            CreateArchive(m_path, m_where);
        } else if (!S_ISREG(existing.st_mode)) {
            throw ArchiveError(m_where + ": not an archive (not a regular file)");
        }
        if (::access(m_path.c_str(), R_OK) != 0)
            throw ArchiveError(m_where + ": " + std::strerror(errno));
        // One connection per archive object, used by one thread at a time.
        // A reader that may write the file and its folder opens it as a
        // writer would, with every write refused (query_only): the last
        // connection to close then removes the -wal and -shm files, so
        // reading leaves nothing behind; one that may not opens it read-only.
        const bool mayWrite = !reading || (::access(m_path.c_str(), W_OK) == 0 &&
                                           ::access(FolderOf(m_path).c_str(), W_OK) == 0);
        // NOMUTEX drops SQLite's own locking of the connection, which the one-thread-at-a-time use
        // above permits.
        const int flags = (mayWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
        openConnection(m_path, flags);
        CheckSqliteFile(m_connection.get(), m_where);
        // query_only makes every writing statement fail while the connection keeps the normal
        // locking and shared WAL index.
        if (reading && mayWrite)
            m_connection.execute("PRAGMA query_only = ON");
        if (reading && !readable()) {
            // A WAL archive whose folder may not be written and that has no
            // -shm beside it: read as it stands, which is safe while nothing
            // can write it (no -wal either).
            struct stat wal {};
            if (::stat((m_path + "-wal").c_str(), &wal) == 0)
                throw ArchiveError(m_where + ": cannot be read (" + m_unreadable + ")");
            m_connection.close();
            // immutable=1 makes SQLite read the file without locks or a -shm, which is why an
            // existing -wal is refused above.
            openConnection(FileUri(m_path) + "?immutable=1", flags | SQLITE_OPEN_URI);
        }
        // A negative cache size counts kibibytes: 16384 KiB, so 16 MiB of page cache.
        m_connection.execute("PRAGMA cache_size = -16384");
        checkTables();
        if (reading) {
            // The schema is read in one read transaction, so it comes from a single consistent
            // snapshot.
            Transaction transaction(*this, TransactionKind::Read);
            readSchema();
            transaction.commit();
        } else {
            {
                // Refuses another program's database before anything is written.
                Transaction look(*this, TransactionKind::Read);
                readSchema();
                look.commit();
            }
            // In WAL mode NORMAL syncs at checkpoints rather than at each commit; the database
            // stays consistent after a crash though the last commits may be lost.
            m_connection.execute("PRAGMA synchronous = NORMAL");
            if (journalMode() != "wal")
                m_connection.execute("PRAGMA journal_mode = WAL");
            settleSchema(false);
        }
        // Archives of schema versions 1 and 2 keep keys with 20 slot bits, so every frame key
        // turned into a time or bound from one goes through m_layout.
        if (version() < 3)
            m_layout = KeyLayout{20};
    }

    ~SqliteArchive() override
    {
        // The canceller captures the raw handle, so it is cleared first; the cached statements are
        // finalized before the connection they refer to is closed.
        interruption().setCanceller({});
        m_statements.clear();
        m_connection.close();
    }

    void summariseFrameRows(ArchiveInfo& info) override
    {
        // Times come from the key through timeSql, so min and max are on-board times in the
        // archive's own key layout.
        const std::string time = m_layout.timeSql();
        Statement sources(m_connection,
                          "SELECT source, count(*), sum(pdu_type = 9), sum(pdu_type = 0), min(" + time +
                              "), max(" + time + ") FROM frame GROUP BY source ORDER BY source");
        // Each row gives the source, its frame count, the counts with pdu_type 9 and 0, and its
        // first and last time, in that order.
        while (sources.step())
            info.sources.push_back({static_cast<int>(sources.integer(0)), sources.integer(1),
                                    sources.integer(2), sources.integer(3), sources.integer(4),
                                    sources.integer(5)});
        // A station's count adds the frames whose own station column names it and the reception
        // rows that name it.
        Statement stations(
            m_connection,
            "SELECT s.name, (SELECT count(*) FROM frame f WHERE f.station = s.id) +"
            " (SELECT count(*) FROM reception r WHERE r.station = s.id) FROM station s ORDER BY s.name");
        while (stations.step())
            info.stations.push_back({stations.text(0), stations.integer(1)});
    }

    std::string description() const override { return backEndName() + (" " + m_where); }

protected:
    Dialect dialect() const override { return Dialect::Sqlite; }
    const char* backEndName() const override { return "SQLite"; }
    const std::string& where() const override { return m_where; }

    void begin(TransactionKind kind) override
    {
        // The deadline covers the whole transaction from BEGIN until commit or rollback;
        // onProgress interrupts any statement once it has passed.
        if (options().statementTimeoutMs > 0)
            m_deadline = Clock::now() + std::chrono::milliseconds(options().statementTimeoutMs);
        // BEGIN IMMEDIATE takes the write lock at once, so a writer waits in onBusy at the start
        // rather than failing later when its read lock would need upgrading.
        m_connection.execute(kind == TransactionKind::Read ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    void commit() override
    {
        m_connection.execute("COMMIT");
        m_deadline.reset();
    }
    void rollback() noexcept override
    {
        // Called while exceptions unwind, so it never throws and its own failure is ignored.
        sqlite3_exec(m_connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_deadline.reset();
    }
    void execute(const std::string& sql) override { m_connection.execute(sql); }

    std::optional<std::string> metaValue(const std::string& name) override
    {
        Statement select(m_connection, "SELECT value FROM archive_meta WHERE name = ?1");
        select.bind(1, name);
        if (!select.step())
            return std::nullopt;
        return select.text(0);
    }
    void setMetaValue(const std::string& name, const std::string& value) override
    {
        Statement write(m_connection, "INSERT OR REPLACE INTO archive_meta VALUES (?1, ?2)");
        write.bind(1, name).bind(2, value).run();
    }
    bool hasTables() override { return true; }

    std::int64_t idOf(const char* table, const char* column, const std::string& value) override
    {
        // INSERT OR IGNORE leaves an existing row alone on a constraint conflict; the SELECT then
        // finds the id whether the row is new or old.
        Statement add(m_connection,
                      std::string("INSERT OR IGNORE INTO ") + table + "(" + column + ") VALUES (?1)");
        add.bind(1, value).run();
        Statement find(m_connection, std::string("SELECT id FROM ") + table + " WHERE " + column + " = ?1");
        find.bind(1, value);
        if (!find.step())
            throw ArchiveError(m_where + ": cannot keep " + value);
        return find.integer(0);
    }
    std::vector<std::pair<std::int64_t, std::string>> stationNames() override
    {
        std::vector<std::pair<std::int64_t, std::string>> names;
        Statement select(m_connection, "SELECT id, name FROM station");
        while (select.step())
            names.emplace_back(select.integer(0), select.text(1));
        return names;
    }

    // The frame blocks.
    class SqliteBlockCursor final : public BlockCursor {
    public:
        SqliteBlockCursor(const Connection& connection, const BlockKey& from, const BlockKey& to)
            : m_select(connection,
                       "SELECT key, data FROM frame_block WHERE key BETWEEN ?1 AND ?2 ORDER BY key")
        {
            m_select.bind(1, BlockRowKey(from)).bind(2, BlockRowKey(to));
        }
        bool next(BlockKey& key, std::span<const std::uint8_t>& data) override
        {
            // data is valid only until the next call, as the cursor's statement moves to the next
            // row.
            if (!m_select.step())
                return false;
            key = BlockKeyOf(m_select.integer(0));
            data = m_select.blob(1);
            return true;
        }

    private:
        Statement m_select;
    };
    std::unique_ptr<BlockCursor> blocksFrom(const BlockKey& first, const BlockKey& last) override
    {
        // A block is keyed by its first frame, so frames at first may sit in the last block that
        // starts earlier; the cursor starts there. With first keyed 0, the range 0 to -1 is empty
        // and first itself is used.
        const std::optional<BlockKey> before = oneKey(statement(Sql::BlockBefore), 0, BlockRowKey(first) - 1);
        return std::make_unique<SqliteBlockCursor>(m_connection, before.value_or(first), last);
    }
    std::optional<BlockKey> blockAfter(const BlockKey& key) override
    {
        // Searches from just past key up to the highest key a block can have.
        return oneKey(statement(Sql::BlockAfter), BlockRowKey(key) + 1,
                      BlockRowKey({kLastFrameTime, kBlockSeqs - 1}));
    }
    void writeBlocks(std::span<const KeptBlock> blocks) override
    {
        Statement& write = statement(Sql::WriteBlock);
        for (const KeptBlock& block : blocks)
            write.bind(1, BlockRowKey(block.key)).bind(2, block.frames).bind(3, block.data).run();
    }
    void removeBlocks(std::span<const BlockKey> keys) override
    {
        Statement& remove = statement(Sql::RemoveBlock);
        for (const BlockKey& key : keys)
            remove.bind(1, BlockRowKey(key)).run();
    }

    void scanFrameRows(const FrameQuery& query,
                       const std::function<void(const StoredFrame&)>& onFrame) override;
    void forEachFrameRow(const std::function<void(MissionTime, std::span<const std::uint8_t>,
                                                  std::span<const Reception>)>& onFrame) override
    {
        Statement select(
            m_connection,
            "SELECT key, bytes, station, file, received, (SELECT group_concat(r.station || ' ' ||"
            " r.file || ' ' || r.received, ' ') FROM reception r WHERE r.frame = key) FROM frame"
            " ORDER BY key");
        std::vector<Reception> receptions;
        while (select.step()) {
            // The frame's own station, file and received make its first reception; the subquery's
            // space-separated "station file received" triples follow.
            receptions.assign(1, {select.integer(2), select.integer(3), select.integer(4)});
            if (!select.isNull(5)) {
                std::istringstream more(select.text(5));
                // Reads three numbers at a time until the text ends; a NULL from the subquery
                // means the frame has no further receptions.
                for (Reception r; more >> r.station >> r.file >> r.received;)
                    receptions.push_back(r);
            }
            // The bytes and the receptions are valid only during onFrame: the next step reuses
            // both.
            onFrame(m_layout.timeOf(select.integer(0)), select.blob(1), receptions);
        }
    }

    void readLevelRange(const LevelQuery& query, const std::function<void(LevelRow&&)>& onRow) override
    {
        const std::size_t grain = *GrainIndex(query.grain);
        // A negative from is clamped to 0, and grain - 1 is added before FloorTo so that a from
        // inside a grain moves to the next grain start rather than the one before it.
        const MissionTime from = FloorTo(std::max<MissionTime>(query.from, 0) + query.grain - 1, query.grain);
        if (query.to < from)
            return;
        Statement& select = statement(Sql::LevelRange);
        // With the grain and the kind group fixed in the high bits, keys of one grain and group
        // run in order of start, so BETWEEN yields the rows from from to query.to in time order.
        select.bind(1, levelKey(grain, query.pduType, from))
            .bind(2, levelKey(grain, query.pduType, query.to));
        while (select.step())
            onRow(levelRow(grain, query.pduType, select.integer(0), select.blob(1)));
        select.reset();
    }

    // The level store.
    void readCountBlocks(int pduType, std::span<const MissionTime> starts,
                         const std::function<void(CountBlock&&)>& onBlock) override
    {
        Statement& select = statement(Sql::CountBlock);
        for (const MissionTime start : starts) {
            select.bind(1, countKey(pduType, start));
            // A missing block is skipped; the reset after each key readies the cached statement
            // for the next.
            if (select.step())
                onBlock(countBlock(pduType, start, select.blob(0)));
            select.reset();
        }
    }
    void writeCountBlocks(std::span<const CountBlock> blocks) override
    {
        Statement& write = statement(Sql::WriteCountBlock);
        for (const CountBlock& block : blocks) {
            const std::vector<std::uint8_t> bytes = EncodeCountBlock(block);
            // The encoded bytes are bound in place, so they must live until run has stepped and
            // reset the statement, which happens before bytes goes out of scope.
            write.bind(1, countKey(block.pduType, block.start)).bind(2, bytes).run();
        }
    }
    void readLevelRows(int pduType, std::span<const std::pair<MissionTime, MissionTime>> grainStarts,
                       const std::function<void(LevelRow&&)>& onRow) override
    {
        Statement& select = statement(Sql::LevelRow);
        // Each pair is a grain length and a start; the grain is turned into its index for the key.
        for (const auto& [grain, start] : grainStarts) {
            const std::size_t index = *GrainIndex(grain);
            const std::int64_t key = levelKey(index, pduType, start);
            select.bind(1, key);
            if (select.step())
                onRow(levelRow(index, pduType, key, select.blob(0)));
            select.reset();
        }
    }
    void writeLevelRows(std::span<const LevelRow> rows) override
    {
        Statement& write = statement(Sql::WriteLevelRow);
        for (const LevelRow& row : rows) {
            const std::vector<std::uint8_t> bytes = EncodeLevelRow(row);
            write.bind(1, levelKey(*GrainIndex(row.grain), row.pduType, row.start)).bind(2, bytes).run();
        }
    }

private:
    // The statements a batch runs many times, prepared once.
    enum class Sql {
        BlockBefore,
        BlockAfter,
        WriteBlock,
        RemoveBlock,
        LevelRange,
        LevelRow,
        WriteLevelRow,
        CountBlock,
        WriteCountBlock,
        Count
    };
    // Prepared on first use and kept until the archive is destroyed; kText must list the SQL in
    // the order of the Sql enumerators.
    Statement& statement(Sql sql)
    {
        static constexpr std::array<const char*, static_cast<std::size_t>(Sql::Count)> kText{
            "SELECT max(key) FROM frame_block WHERE key BETWEEN ?1 AND ?2",
            "SELECT min(key) FROM frame_block WHERE key BETWEEN ?1 AND ?2",
            "INSERT OR REPLACE INTO frame_block VALUES (?1, ?2, ?3)",
            "DELETE FROM frame_block WHERE key = ?1",
            "SELECT key, buckets FROM level WHERE key BETWEEN ?1 AND ?2 ORDER BY key",
            "SELECT buckets FROM level WHERE key = ?1",
            "INSERT OR REPLACE INTO level VALUES (?1, ?2)",
            "SELECT counts FROM level_count WHERE key = ?1",
            "INSERT OR REPLACE INTO level_count VALUES (?1, ?2)",
        };
        const auto index = static_cast<std::size_t>(sql);
        // The first request sizes the cache for every statement at once.
        if (m_statements.size() <= index)
            m_statements.resize(kText.size());
        if (!m_statements[index])
            m_statements[index] = std::make_unique<Statement>(m_connection, kText[index]);
        return *m_statements[index];
    }

    void openConnection(const std::string& name, int flags)
    {
        m_connection.open(name, flags, m_where);
        sqlite3* db = m_connection.get();
        sqlite3_busy_handler(db, &SqliteArchive::onBusy, this);
        // The progress handler runs every 1000 virtual machine instructions so that onProgress can
        // stop a long query.
        sqlite3_progress_handler(db, 1000, &SqliteArchive::onProgress, this);
        // sqlite3_interrupt may be called from another thread, so a cancel made elsewhere stops
        // the statement running here.
        interruption().setCanceller([db] { sqlite3_interrupt(db); });
        // A cancel wins over anything else; an interrupt after the deadline is a timeout; any
        // other code falls through to fail's own error.
        m_connection.onInterrupt([this](int code) {
            if (interruption().interrupted())
                throw ArchiveInterrupted(m_where + ": interrupted");
            if ((code & 0xFF) == SQLITE_INTERRUPT && m_deadline && Clock::now() >= *m_deadline)
                throw ArchiveError(m_where + ": a query took longer than its time limit of " +
                                   std::to_string(options().statementTimeoutMs) + " ms");
        });
    }

    // Whether the archive's first page can be read; why not, when it cannot.
    bool readable()
    {
        // Reading sqlite_master needs the archive's first page; CANTOPEN and READONLY are kept as
        // the reason for the immutable fallback, and any other failure throws at once.
        const int rc =
            sqlite3_exec(m_connection.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return true;
        if ((rc & 0xFF) != SQLITE_CANTOPEN && (rc & 0xFF) != SQLITE_READONLY)
            m_connection.fail(rc);
        m_unreadable = SqliteReason(m_connection.get(), rc);
        return false;
    }

    std::string journalMode()
    {
        Statement mode(m_connection, "PRAGMA journal_mode");
        return mode.step() ? mode.text(0) : std::string();
    }

    void checkTables()
    {
        Statement table(m_connection,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'archive_meta'");
        // A missing archive_meta table means an SQLite database of some other program, which is
        // refused untouched.
        if (!table.step() || table.integer(0) == 0)
            throw ArchiveError(m_where +
                               ": not an archive (an SQLite database without the archive's tables); "
                               "it is left as it is");
    }

    // Returning 0 gives up, so the statement fails with SQLITE_BUSY and fail reports it; returning
    // 1 retries. Count 0 marks the first call of a new wait, so with busyTimeoutMs 50 it sleeps
    // about 10 ms at a time and gives up after some 50 ms.
    static int onBusy(void* self, int count)
    {
        auto* archive = static_cast<SqliteArchive*>(self);
        if (archive->interruption().interrupted())
            return 0;
        const Clock::time_point now = Clock::now();
        if (count == 0)
            archive->m_busySince = now;
        const auto limit = archive->m_busySince + std::chrono::milliseconds(archive->options().busyTimeoutMs);
        if (now >= limit)
            return 0;
        // The last sleep is cut to what remains of the limit.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), limit - now));
        return 1;
    }

    // A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT, which the
    // connection's hook turns into an interruption or a timeout.
    static int onProgress(void* self)
    {
        auto* archive = static_cast<SqliteArchive*>(self);
        if (archive->interruption().interrupted())
            return 1;
        return archive->m_deadline && Clock::now() >= *archive->m_deadline ? 1 : 0;
    }

    std::int64_t levelKey(std::size_t grain, int pduType, MissionTime start) const
    {
        // With grain index 1, a type other than kEpsPduType and a grain of 60, start 3600 gives 1
        // << 52 | 1 << 50 | 60.
        return static_cast<std::int64_t>(grain) << kGrainShift |
               std::int64_t{KindGroup(pduType)} << kLevelKindShift | (start / kLevelGrains[grain]);
    }
    std::int64_t countKey(int pduType, MissionTime start) const
    {
        // The start is divided down to its block number, so any start inside one block of
        // kCountBlockSeconds gives the same key.
        return std::int64_t{KindGroup(pduType)} << kLevelKindShift | (start / kCountBlockSeconds);
    }
    LevelRow levelRow(std::size_t grain, int pduType, std::int64_t key,
                      std::span<const std::uint8_t> bytes) const
    {
        LevelRow row;
        row.grain = kLevelGrains[grain];
        row.pduType = pduType;
        // The low 50 bits hold the start divided by the grain; multiplying gives it back, as 60 *
        // 60 = 3600 in the example above.
        row.start = (key & ((std::int64_t{1} << kLevelKindShift) - 1)) * row.grain;
        if (!DecodeLevelRow(row, bytes))
            throw ArchiveError(m_where +
                               ": corrupt archive (a level row that cannot be read); it is left as it is");
        return row;
    }
    CountBlock countBlock(int pduType, MissionTime start, std::span<const std::uint8_t> bytes) const
    {
        CountBlock block{pduType, start, {}};
        if (!DecodeCountBlock(block, bytes))
            throw ArchiveError(m_where +
                               ": corrupt archive (a count block that cannot be read); it is left as it is");
        return block;
    }

    std::optional<BlockKey> oneKey(Statement& select, std::int64_t from, std::int64_t to)
    {
        // max and min return one row even over an empty range, holding NULL, hence the isNull
        // check; the reset readies the cached statement.
        select.bind(1, from).bind(2, to);
        std::optional<BlockKey> key;
        if (select.step() && !select.isNull(0))
            key = BlockKeyOf(select.integer(0));
        select.reset();
        return key;
    }

    std::string m_path;
    std::string m_where;
    Connection m_connection;
    // 17 slot bits unless the archive's schema version is below 3.
    KeyLayout m_layout;
    std::vector<std::unique_ptr<Statement>> m_statements;
    // Set by begin when a statement timeout is configured and cleared on commit or rollback; read
    // by onProgress and the interrupt hook.
    std::optional<Clock::time_point> m_deadline;
    // When the current busy wait began; onBusy resets it on each new wait.
    Clock::time_point m_busySince{};
    // Why the first page could not be read, used in the error when a -wal forbids the immutable
    // fallback.
    std::string m_unreadable;
};

void SqliteArchive::scanFrameRows(const FrameQuery& query,
                                  const std::function<void(const StoredFrame&)>& onFrame)
{
    const MissionTime from = std::max<MissionTime>(query.from.value_or(0), 0);
    // A missing bound means no limit; both are clamped to the times a key can hold, so first and
    // last cannot overflow.
    const MissionTime to = std::min(query.to.value_or(m_layout.lastTime()), m_layout.lastTime());
    if (to < from)
        return;
    std::string sql = "SELECT key, source, pdu_type, ";
    sql += query.withBytes ? "bytes" : "NULL";
    // The earliest positive received value among the frame's own and its receptions'; NULL when
    // none is above 0.
    sql += query.withReceived ? ", (SELECT min(received) FROM (SELECT frame.received AS received UNION ALL"
                                " SELECT received FROM reception WHERE frame = key) WHERE received > 0)"
                              : ", NULL";
    sql += " FROM frame WHERE key BETWEEN ?1 AND ?2";
    // Placeholders keep fixed numbers, so each bind below matches its clause whichever filters are
    // present; ?4 appears twice and is bound once.
    if (query.source)
        sql += " AND source = ?3";
    if (query.station)
        sql += " AND (station = (SELECT id FROM station WHERE name = ?4) OR EXISTS (SELECT 1 FROM reception r"
               " WHERE r.frame = key AND r.station = (SELECT id FROM station WHERE name = ?4)))";
    if (query.pduType)
        sql += " AND pdu_type = ?5";
    sql += " ORDER BY key";
    Statement select(m_connection, sql);
    select.bind(1, m_layout.first(from)).bind(2, m_layout.last(to));
    if (query.source)
        select.bind(3, std::int64_t{*query.source});
    if (query.station)
        select.bind(4, *query.station);
    if (query.pduType)
        select.bind(5, std::int64_t{*query.pduType});
    // One frame is reused for every row; received is reset each time so that a NULL does not keep
    // the previous row's value.
    StoredFrame frame;
    while (select.step()) {
        frame.time = m_layout.timeOf(select.integer(0));
        frame.source = static_cast<int>(select.integer(1));
        frame.pduType = static_cast<int>(select.integer(2));
        // Points into the current row, empty when bytes were not asked for, and is valid only
        // during onFrame.
        frame.bytes = select.blob(3);
        frame.received.reset();
        if (!select.isNull(4))
            frame.received = static_cast<std::uint64_t>(select.integer(4));
        onFrame(frame);
    }
}

} // namespace

std::unique_ptr<Archive> OpenSqliteArchive(const std::string& path, const OpenOptions& options)
{
    // The constructor opens the archive, or makes one when opened for writing, and throws
    // ArchiveError when it cannot.
    return std::make_unique<SqliteArchive>(path, options);
}

} // namespace orvex::archive
