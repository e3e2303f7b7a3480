// SPDX-License-Identifier: GPL-3.0-or-later
// What both back ends share, written once: adding a batch (its frames into
// their blocks, then the reduced levels), reading frames from the blocks, the
// transaction guard, the schema upgrades (one table of steps, each with its
// SQL per dialect) and the level queries. A back end supplies only its
// dialect: its statements, their binding and its types.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Archive.h"
#include "ArchiveLevels.h"
#include "FrameBlocks.h"

namespace orvex::archive {

enum class Dialect { Sqlite, Postgres };

// One step of the schema: the statements that take an archive of version from
// to from + 1, for each dialect.
struct UpgradeStep {
    int from = 0;
    const char* sqlite = "";
    const char* postgres = "";
    // The reduced levels are made anew from the frames after the steps.
    bool rebuildsLevels = false;
    // The frame rows are packed into blocks after the step's statements,
    // and these run then.
    const char* sqliteAfterPacking = nullptr;
    const char* postgresAfterPacking = nullptr;
};
std::span<const UpgradeStep> UpgradeSteps();

// The tables of the current version, made in a new archive.
const char* CurrentSchema(Dialect dialect);

// The application name kept in every archive, so that another database is
// told apart from an archive.
inline constexpr const char* kApplication = "ORVEX Telemetry Decoder archive";

// A failure that running the same batch again may get past (two writers
// waited for each other).
class RetryableError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

class BackEnd : public Archive, protected LevelStore {
public:
    AddResult addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin) final;
    ArchiveInfo info() final;
    void forEachFrame(const FrameQuery& query, const std::function<void(const StoredFrame&)>& onFrame) final;
    void forEachLevelRow(const LevelQuery& query, const std::function<void(const LevelRow&)>& onRow) final;
    void interrupt() final { m_interruption->interrupt(); }
    void resume() final { m_interruption->resume(); }

protected:
    explicit BackEnd(const OpenOptions& options);

    enum class TransactionKind {
        Read,   // one consistent moment
        Write,  // a batch: SQLite takes the write lock at once
        Schema, // making or upgrading the tables: every other opener waits
    };

    // Rolls back unless committed.
    class Transaction {
    public:
        Transaction(BackEnd& backEnd, TransactionKind kind);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        BackEnd& m_backEnd;
        bool m_open = true;
    };

    // Brings the tables to the current version inside one Schema
    // transaction: made when the archive has none yet (makeTables), upgraded
    // step by step from an older version. Sets version().
    void settleSchema(bool makeTables);
    // Reads the version without writing (an archive opened for reading).
    void readSchema();
    // The archive's version as opened.
    int version() const { return m_version; }
    // Whether the archive keeps levels of the current form (version 3 kept
    // them as version 4 does).
    bool keepsLevels() const { return m_version >= 3; }
    // Throws ArchiveInterrupted when the work is to stop.
    void checkInterrupted() const;
    Interruption& interruption() { return *m_interruption; }
    const OpenOptions& options() const { return m_options; }
    // The dialect, and its name in listings ("SQLite", "PostgreSQL").
    virtual Dialect dialect() const = 0;
    virtual const char* backEndName() const = 0;
    // The location for messages, without its password.
    virtual const std::string& where() const = 0;
    virtual void begin(TransactionKind kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Runs statements (separated by semicolons) that return no rows.
    virtual void execute(const std::string& sql) = 0;
    // The value of archive_meta's row name; nothing when there is none, or no
    // such table (a database with other tables, makeTables: throws).
    virtual std::optional<std::string> metaValue(const std::string& name) = 0;
    virtual void setMetaValue(const std::string& name, const std::string& value) = 0;
    // Whether the database holds the archive's tables; throws for one that
    // holds other tables only.
    virtual bool hasTables() = 0;
    // Before a batch's transaction: what the batch needs made beforehand.
    virtual void prepareBatch(std::span<const IncomingFrame> frames) { (void)frames; }
    // The id of a row of station (name) or source_file (path), made when
    // there is none.
    virtual std::int64_t idOf(const char* table, const char* column, const std::string& value) = 0;
    // Every station: id and name.
    virtual std::vector<std::pair<std::int64_t, std::string>> stationNames() = 0;
    // Serialises the writers of frames and levels, in the transaction
    // running (SQLite's write transaction already does).
    virtual void lockWriters() {}

    // The frame blocks, in the transaction running.
    class BlockCursor {
    public:
        virtual ~BlockCursor() = default;
        // The next block; its data is valid until the next call.
        virtual bool next(BlockKey& key, std::span<const std::uint8_t>& data) = 0;
    };
    // The last block before first, when there is one, then the blocks with
    // keys in [first, last], ascending.
    virtual std::unique_ptr<BlockCursor> blocksFrom(const BlockKey& first, const BlockKey& last) = 0;
    // The key of the first block after key.
    virtual std::optional<BlockKey> blockAfter(const BlockKey& key) = 0;
    // Writes the blocks, replacing those of the same keys.
    virtual void writeBlocks(std::span<const KeptBlock> blocks) = 0;
    virtual void removeBlocks(std::span<const BlockKey> keys) = 0;

    // An archive of an older version, read as it is: its frames' sources
    // and its stations' receptions, and the frames of a query, from its rows,
    // in the transaction running.
    virtual void summariseFrameRows(ArchiveInfo& info) = 0;
    virtual void scanFrameRows(const FrameQuery& query,
                               const std::function<void(const StoredFrame&)>& onFrame) = 0;
    // Every frame row of version 3 in archive order, with its receptions,
    // for packing.
    virtual void forEachFrameRow(const std::function<void(MissionTime, std::span<const std::uint8_t>,
                                                          std::span<const Reception>)>& onFrame) = 0;

    // Every kept level row of the query, ordered by start, in the
    // transaction running.
    virtual void readLevelRange(const LevelQuery& query, const std::function<void(LevelRow&&)>& onRow) = 0;
    // Called after a transaction that wrote ended without a commit.
    virtual void forgetBatch() {}

private:
    void upgrade(int from);
    void rebuildLevels();
    void packFrameRows();
    // The frames' sources and the stations' receptions, from the blocks.
    void summariseFrames(ArchiveInfo& info);
    // The frames of a query, in the transaction running.
    void scanFrames(const FrameQuery& query, const std::function<void(const StoredFrame&)>& onFrame);
    // Keeps the frames of a batch in the transaction running; the new ones
    // are appended to added, in archive order.
    void storeFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin, AddResult& result,
                     std::vector<std::span<const std::uint8_t>>& added);
    // Reads the blocks that hold frames of time t into run.
    void loadRun(FrameRun& run, MissionTime t);
    // Writes what changed in run.
    void settleRun(FrameRun& run);
    void forEachKeptFrame(int pduType, MissionTime from, MissionTime to,
                          const std::function<void(std::span<const std::uint8_t>)>& onFrame) final;

    OpenOptions m_options;
    std::shared_ptr<Interruption> m_interruption;
    int m_version = 0;
    // The blocks the last batch ended in, while nobody else wrote.
    FrameRun m_run;
    std::int64_t m_framesWritten = -1;
    // The ids of stations and files (table and name), as of the
    // transaction running or committed.
    std::map<std::pair<const char*, std::string>, std::int64_t> m_ids;
    // The new frames of the batch being added; those from m_counted on are
    // not counted into the levels yet, and are the set m_uncounted when
    // m_uncountedFrom is m_counted.
    std::vector<std::span<const std::uint8_t>> m_added;
    std::size_t m_counted = 0;
    std::unordered_set<std::string_view> m_uncounted;
    std::size_t m_uncountedFrom = SIZE_MAX;
};

} // namespace orvex::archive
