// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveBackEnd.h"

#include <algorithm>

#include "FrameHeader.h"

namespace orvex::archive {

namespace {

// Attempts of a batch that two writers' locks cancelled (a deadlock).
constexpr int kBatchAttempts = 8;

bool IsVersionText(const std::string& text)
{
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void Interruption::interrupt()
{
    m_interrupted.store(true);
    const std::lock_guard lock(m_mutex);
    if (m_cancel)
        m_cancel();
}

void Interruption::setCanceller(std::function<void()> cancel)
{
    const std::lock_guard lock(m_mutex);
    m_cancel = std::move(cancel);
}

BackEnd::BackEnd(const OpenOptions& options)
    : m_options(options),
      m_interruption(options.interruption ? options.interruption : std::make_shared<Interruption>())
{
}

BackEnd::Transaction::Transaction(BackEnd& backEnd, TransactionKind kind) : m_backEnd(backEnd)
{
    backEnd.checkInterrupted();
    backEnd.begin(kind);
}

BackEnd::Transaction::~Transaction()
{
    if (m_open) {
        m_backEnd.rollback();
        m_backEnd.forgetBatch();
    }
}

void BackEnd::Transaction::commit()
{
    m_backEnd.commit();
    m_open = false;
}

void BackEnd::checkInterrupted() const
{
    if (m_interruption->interrupted())
        throw ArchiveInterrupted(where() + ": interrupted");
}

void BackEnd::readSchema()
{
    const std::optional<std::string> application = metaValue("application");
    if (application != kApplication)
        throw ArchiveError(where() + ": not an archive (another program's " +
                           (dialect() == Dialect::Sqlite ? "SQLite database" : "database") +
                           "); it is left as it is");
    const std::string text = metaValue("schema_version").value_or("");
    m_version = IsVersionText(text) ? std::stoi(text) : -1;
    if (m_version < 1 || m_version > kSchemaVersion)
        throw ArchiveError(where() + ": archive of an unknown version (schema version " + text +
                           "; this program knows versions 1 to " + std::to_string(kSchemaVersion) +
                           "); it is left as it is");
}

void BackEnd::settleSchema(bool makeTables)
{
    {
        // Tables of the current version need no lock.
        Transaction look(*this, TransactionKind::Read);
        if (hasTables()) {
            readSchema();
            if (m_version == kSchemaVersion) {
                look.commit();
                return;
            }
        }
        look.commit();
    }
    // The version is read again under the lock that an upgrade holds:
    // openers at the same time wait, then find the tables upgraded.
    Transaction transaction(*this, TransactionKind::Schema);
    if (makeTables && !hasTables()) {
        execute(CurrentSchema(dialect()));
        setMetaValue("application", kApplication);
        setMetaValue("schema_version", std::to_string(kSchemaVersion));
        m_version = kSchemaVersion;
    } else {
        readSchema();
        if (m_version < kSchemaVersion)
            upgrade(m_version);
    }
    transaction.commit();
}

void BackEnd::upgrade(int from)
{
    bool rebuild = false;
    for (const UpgradeStep& step : UpgradeSteps()) {
        if (step.from < from)
            continue;
        execute(dialect() == Dialect::Sqlite ? step.sqlite : step.postgres);
        rebuild = rebuild || step.rebuildsLevels;
    }
    m_version = kSchemaVersion;
    if (rebuild)
        rebuildLevels();
    setMetaValue("schema_version", std::to_string(kSchemaVersion));
}

void BackEnd::rebuildLevels()
{
    // Kind by kind in archive order, in batches that end where a finest
    // bucket ends: every frame before the end has been counted, none after.
    for (const int pduType : {kEpsPduType, kAdcsPduType}) {
        FrameQuery query;
        query.pduType = pduType;
        LevelBatch batch;
        // The batch's bytes, held while it is counted.
        std::vector<std::vector<std::uint8_t>> held;
        MissionTime batchFrom = 0;
        MissionTime lastBucket = 0;
        scanFrames(query, [&](const StoredFrame& frame) {
            const MissionTime bucket = FloorTo(frame.time, kLevelGrains.front());
            if (batch.frames() >= kLevelBatchFrames && bucket != lastBucket) {
                lockLevels();
                UpdateLevels(*this, batch, batchFrom);
                held.clear();
                batchFrom = bucket;
            }
            lastBucket = bucket;
            held.emplace_back(frame.bytes.begin(), frame.bytes.end());
            batch.add(held.back());
        });
        lockLevels();
        UpdateLevels(*this, batch, batchFrom);
    }
}

AddResult BackEnd::addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin)
{
    checkInterrupted();
    prepareBatch(frames);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(*this, TransactionKind::Write);
            AddResult result;
            LevelBatch levels;
            storeFrames(frames, origin, result, [&](std::span<const std::uint8_t> frame) {
                if (!keepsLevels())
                    return;
                levels.add(frame);
                if (levels.frames() >= kLevelBatchFrames) {
                    lockLevels();
                    UpdateLevels(*this, levels);
                    levelsCounted();
                }
            });
            if (levels.frames() > 0) {
                lockLevels();
                UpdateLevels(*this, levels);
                levelsCounted();
            }
            transaction.commit();
            return result;
        } catch (const RetryableError&) {
            if (attempt == kBatchAttempts)
                throw;
        }
    }
}

void BackEnd::forEachFrame(const FrameQuery& query, const std::function<void(const StoredFrame&)>& onFrame)
{
    // One read transaction: the frames of one consistent moment.
    Transaction transaction(*this, TransactionKind::Read);
    scanFrames(query, onFrame);
    transaction.commit();
}

void BackEnd::forEachLevelRow(const LevelQuery& query, const std::function<void(const LevelRow&)>& onRow)
{
    if (!keepsLevels() || !GrainIndex(query.grain) || !HasRecords(query.pduType)) {
        checkInterrupted();
        return;
    }
    Transaction transaction(*this, TransactionKind::Read);
    readLevelRange(query, [&](LevelRow&& row) { onRow(row); });
    transaction.commit();
}

} // namespace orvex::archive
