// SPDX-License-Identifier: GPL-3.0-or-later
// What both back ends share, written once: adding a batch (its frames through
// the back end, then the reduced levels), the transaction guard, the schema
// upgrades (one table of steps, each with its SQL per dialect) and the level
// queries. A back end supplies only its dialect: its statements, their
// binding and its types.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Archive.h"
#include "ArchiveLevels.h"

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
    // Whether the archive keeps levels of the current form.
    bool keepsLevels() const { return m_version == kSchemaVersion; }
    // Throws ArchiveInterrupted when the work is to stop.
    void checkInterrupted() const;
    Interruption& interruption() { return *m_interruption; }
    const OpenOptions& options() const { return m_options; }

    // The dialect.
    virtual Dialect dialect() const = 0;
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
    // Keeps the frames of a batch, in the transaction running: each new
    // frame is handed to onNew in archive order. Until it is, the frame is
    // none of those forEachKeptFrame gives.
    virtual void storeFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin,
                             AddResult& result,
                             const std::function<void(std::span<const std::uint8_t>)>& onNew) = 0;
    // The frames of a query, in the transaction running.
    virtual void scanFrames(const FrameQuery& query,
                            const std::function<void(const StoredFrame&)>& onFrame) = 0;
    // Serialises the level updates of writers, in the transaction running.
    virtual void lockLevels() {}
    // Every kept level row of the query, ordered by start, in the
    // transaction running.
    virtual void readLevelRange(const LevelQuery& query, const std::function<void(LevelRow&&)>& onRow) = 0;
    // The new frames handed to the levels so far are counted now.
    virtual void levelsCounted() {}
    // Called after a transaction that wrote ended without a commit.
    virtual void forgetBatch() {}

private:
    void upgrade(int from);
    void rebuildLevels();

    OpenOptions m_options;
    std::shared_ptr<Interruption> m_interruption;
    int m_version = 0;
};

} // namespace orvex::archive
