// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveBackEnd.h"

#include <algorithm>
#include <map>

#include "FrameHeader.h"

namespace orvex::archive {

namespace {

// Attempts of a batch that two writers' locks cancelled (a deadlock).
constexpr int kBatchAttempts = 8;
// Frame blocks are written in groups of about this many bytes.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;

// A count kept as text; -1 for text that is none.
std::int64_t CountOf(const std::string& text)
{
    // At most 18 digits keeps the value under 10^18, so stoll cannot overflow; empty text, signs
    // and spaces all give -1.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(text);
}

// Six digits at most keeps stoi within int range: "4" passes, while "-1" and "4a" do not.
bool IsVersionText(const std::string& text)
{
    return text.size() <= 6 && CountOf(text) >= 0;
}

} // namespace

void Interruption::interrupt()
{
    // The flag is set before taking the lock, so other threads see the stop even while the
    // canceller is being replaced or is running.
    m_interrupted.store(true);
    const std::lock_guard lock(m_mutex);
    // The canceller runs under the mutex that setCanceller takes, so it cannot be swapped out
    // during the call.
    if (m_cancel)
        m_cancel();
}

void Interruption::setCanceller(std::function<void()> cancel)
{
    const std::lock_guard lock(m_mutex);
    m_cancel = std::move(cancel);
}

// Without a shared Interruption the back end makes its own, so m_interruption is never null and
// checkInterrupted needs no test.
BackEnd::BackEnd(const OpenOptions& options)
    : m_options(options),
      m_interruption(options.interruption ? options.interruption : std::make_shared<Interruption>())
{
}

BackEnd::Transaction::Transaction(BackEnd& backEnd, TransactionKind kind) : m_backEnd(backEnd)
{
    // An interrupted back end throws before beginning, so no transaction is left open.
    backEnd.checkInterrupted();
    backEnd.begin(kind);
}

BackEnd::Transaction::~Transaction()
{
    // Leaving without commit, as an exception does, undoes the writes and drops every cached piece
    // of batch state that may describe them: the held run, the known counter, the added frames and
    // the name ids.
    if (m_open) {
        m_backEnd.rollback();
        m_backEnd.m_run.reset();
        // -1 never equals a valid stored counter, so the next storeFrames reloads its blocks.
        m_backEnd.m_framesWritten = -1;
        m_backEnd.m_added.clear();
        m_backEnd.m_ids.clear();
        m_backEnd.forgetBatch();
    }
}

void BackEnd::Transaction::commit()
{
    m_backEnd.commit();
    // m_open is cleared only after commit returns, so a commit that throws still rolls back in the
    // destructor.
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
    // A missing entry or a different value means another program's database; the error says it is
    // left untouched.
    if (application != kApplication)
        throw ArchiveError(where() + ": not an archive (another program's " +
                           (dialect() == Dialect::Sqlite ? "SQLite database" : "database") +
                           "); it is left as it is");
    const std::string text = metaValue("schema_version").value_or("");
    // Text that is not a short run of digits becomes -1, so it is refused and quoted as the
    // unknown version.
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
        // When the tables exist and are current, this read-only look returns without ever taking
        // the schema lock.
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
    // Tables are created only when makeTables is set and none exist; the application and version
    // entries are written in the same transaction.
    if (makeTables && !hasTables()) {
        execute(CurrentSchema(dialect()));
        setMetaValue("application", kApplication);
        setMetaValue("schema_version", std::to_string(kSchemaVersion));
        m_version = kSchemaVersion;
    } else {
        // The version is read again here because another opener may have upgraded the archive
        // while this one waited for the lock.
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
        // Steps before the archive's version are skipped: an archive at version 2 runs only steps
        // whose from is 2 or more, in the order UpgradeSteps lists them.
        if (step.from < from)
            continue;
        const bool sqlite = dialect() == Dialect::Sqlite;
        execute(sqlite ? step.sqlite : step.postgres);
        // A step with a statement after packing first packs the old frame rows into blocks, then
        // runs that statement.
        if (const char* after = sqlite ? step.sqliteAfterPacking : step.postgresAfterPacking) {
            packFrameRows();
            execute(after);
        }
        rebuild = rebuild || step.rebuildsLevels;
    }
    m_version = kSchemaVersion;
    // Levels are rebuilt once at the end, even when several steps asked for it.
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
            // A batch is counted only once it is full and a new finest bucket begins, so no finest
            // bucket is ever split between two counts.
            if (batch.frames() >= kLevelBatchFrames && bucket != lastBucket) {
                lockWriters();
                UpdateLevels(*this, batch, batchFrom);
                held.clear();
                batchFrom = bucket;
            }
            lastBucket = bucket;
            // A copy is kept because StoredFrame bytes are valid only during the callback, and the
            // batch refers to them until it is counted.
            held.emplace_back(frame.bytes.begin(), frame.bytes.end());
            batch.add(held.back());
        });
        // The last, possibly partial batch is counted after the scan.
        lockWriters();
        UpdateLevels(*this, batch, batchFrom);
    }
}

AddResult BackEnd::addFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin)
{
    checkInterrupted();
    // Preparation happens once; only the transaction is repeated.
    prepareBatch(frames);
    for (int attempt = 1;; ++attempt) {
        try {
            // Each attempt gets its own transaction; one that fails rolls back and clears the
            // cached state, so a retry starts fresh.
            Transaction transaction(*this, TransactionKind::Write);
            AddResult result;
            m_added.clear();
            storeFrames(frames, origin, result, m_added);
            // The new frames go to the levels in archive order; until they
            // are counted, the levels' reading of kept frames passes them by.
            m_counted = 0;
            // SIZE_MAX never equals m_counted, so the first level read of this attempt rebuilds
            // the set of uncounted frames.
            m_uncountedFrom = SIZE_MAX;
            LevelBatch levels;
            const auto count = [&](std::size_t upTo) {
                UpdateLevels(*this, levels);
                m_counted = upTo;
            };
            // New frames are counted in chunks of kLevelBatchFrames, with the remainder counted at
            // the end; nothing is counted when the archive keeps no levels.
            for (std::size_t i = 0; i < m_added.size() && keepsLevels(); ++i) {
                levels.add(m_added[i]);
                if (levels.frames() >= kLevelBatchFrames)
                    count(i + 1);
            }
            if (levels.frames() > 0)
                count(m_added.size());
            // Emptied before commit, so later level reads pass no frame by.
            m_added.clear();
            transaction.commit();
            return result;
        } catch (const RetryableError&) {
            // A RetryableError on the eighth attempt is rethrown; any other error leaves at once.
            if (attempt == kBatchAttempts)
                throw;
        }
    }
}

void BackEnd::loadRun(FrameRun& run, MissionTime t)
{
    std::vector<std::pair<BlockKey, std::vector<std::uint8_t>>> held;
    const BlockKey first{t, 0};
    const BlockKey last{t, kBlockSeqs - 1};
    // Reads every block of second t, sequences 0 to kBlockSeqs - 1, copying each block's data into
    // held.
    const std::unique_ptr<BlockCursor> cursor = blocksFrom(first, last);
    BlockKey key;
    std::span<const std::uint8_t> data;
    while (cursor->next(key, data))
        held.emplace_back(key, std::vector<std::uint8_t>(data.begin(), data.end()));
    // The run also receives the key of the block after this second; a load that fails throws, and
    // the batch rolls back.
    if (!run.load(t, std::move(held), blockAfter(last)))
        throw ArchiveError(where() +
                           ": corrupt archive (a frame block that cannot be read); it is left as it is");
}

void BackEnd::settleRun(FrameRun& run)
{
    // Written a few at a time: a batch's memory is its frames and a few
    // blocks.
    std::vector<KeptBlock> written;
    std::size_t bytes = 0;
    const std::vector<BlockKey> removed = run.settle([&](KeptBlock&& block) {
        bytes += block.data.size();
        written.push_back(std::move(block));
        // Blocks are written in groups of about kWriteBytes (1 MiB) so that a large run never
        // holds all of its new blocks at once.
        if (bytes >= kWriteBytes) {
            writeBlocks(written);
            written.clear();
            bytes = 0;
        }
    });
    if (!written.empty())
        writeBlocks(written);
    if (!removed.empty())
        removeBlocks(removed);
}

void BackEnd::storeFrames(std::span<const IncomingFrame> frames, const ReceptionOrigin& origin,
                          AddResult& result, std::vector<std::span<const std::uint8_t>>& added)
{
    // The writers' lock is taken before the counter is read, so no other writer can change it
    // during the batch.
    lockWriters();
    // The blocks held from the batch before are those kept while nobody
    // else wrote frames since.
    const std::int64_t written = CountOf(metaValue("frames_written").value_or("0"));
    // frames_written counts batches that changed frames. If it is 5 and this object last left 5,
    // the held run is kept; if another writer raised it to 6, the run is reloaded.
    if (written < 0 || written != m_framesWritten)
        m_run.reset();
    const auto idOfName = [&](const char* table, const char* column, const std::string& name) {
        if (const auto known = m_ids.find({table, name}); known != m_ids.end())
            return known->second;
        return m_ids[{table, name}] = idOf(table, column, name);
    };
    const std::int64_t file = idOfName("source_file", "path", origin.file);
    // Slot 0 is origin.station (index -1) and slot i + 1 is otherStations[i]; at() throws for an
    // index outside the list.
    std::vector<std::optional<std::int64_t>> stations(origin.otherStations.size() + 1);
    const auto stationOf = [&](int index) {
        std::optional<std::int64_t>& id = stations.at(static_cast<std::size_t>(index + 1));
        if (!id)
            id = idOfName("station", "name",
                          index < 0 ? origin.station
                                    : origin.otherStations.at(static_cast<std::size_t>(index)));
        return *id;
    };
    // In the order of the frames' seconds (of one second, the batch's order).
    struct Item {
        MissionTime time;
        std::uint32_t at;
        bool operator<(const Item& other) const { return time < other.time; }
    };
    std::vector<Item> items;
    items.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        items.push_back({std::clamp<MissionTime>(FrameKeyOf(frames[i].bytes).time, 0, kLastFrameTime),
                         static_cast<std::uint32_t>(i)});
    // The stable sort keeps the batch's own order within one second and is skipped when the batch
    // is already in order.
    if (!std::is_sorted(items.begin(), items.end()))
        std::stable_sort(items.begin(), items.end());
    bool wrote = false;
    for (const Item& item : items) {
        const IncomingFrame& frame = frames[item.at];
        // A frame outside the held run first writes the current run out, then loads the blocks of
        // its own second.
        if (!m_run.covers(item.time)) {
            settleRun(m_run);
            loadRun(m_run, item.time);
        }
        const Reception reception{stationOf(frame.station), file, static_cast<std::int64_t>(frame.received)};
        // A new frame counts as added and is sent to the levels; a new reception of a known frame
        // only marks the batch as written.
        switch (m_run.add(item.time, frame.bytes, reception)) {
        case FrameRun::Added::Frame:
            ++result.added;
            added.push_back(frame.bytes);
            wrote = true;
            break;
        case FrameRun::Added::Reception: wrote = true; break;
        case FrameRun::Added::Known: break;
        }
    }
    settleRun(m_run);
    m_run.keepTail();
    m_framesWritten = written;
    if (wrote) {
        // An invalid stored counter counts as 0, giving 1. This object then matches the new
        // counter, so its next batch keeps the run unless another writer intervenes.
        m_framesWritten = std::max<std::int64_t>(written, 0) + 1;
        setMetaValue("frames_written", std::to_string(m_framesWritten));
    }
}

void BackEnd::packFrameRows()
{
    // Version 3's rows in archive order into blocks, written as they fill.
    FrameRun run;
    // The run starts empty at time 0 with no following block.
    run.load(0, {}, std::nullopt);
    std::size_t held = 0;
    forEachFrameRow(
        [&](MissionTime time, std::span<const std::uint8_t> bytes, std::span<const Reception> receptions) {
            time = std::clamp<MissionTime>(time, 0, kLastFrameTime);
            for (const Reception& reception : receptions)
                run.add(time, bytes, reception, true);
            // Every kLevelBatchFrames frames the run is written out and trimmed, which bounds
            // memory and lets an interruption stop the packing.
            if (++held >= kLevelBatchFrames) {
                settleRun(run);
                run.keepTail();
                held = 0;
                checkInterrupted();
            }
        });
    settleRun(run);
}

ArchiveInfo BackEnd::info()
{
    ArchiveInfo info;
    info.backEnd = backEndName();
    info.location = where();
    info.schemaVersion = version();
    Transaction transaction(*this, TransactionKind::Read);
    // A current archive is summarised from its blocks; an older one that was opened for reading is
    // summarised from its rows.
    if (version() == kSchemaVersion)
        summariseFrames(info);
    else
        summariseFrameRows(info);
    transaction.commit();
    return info;
}

void BackEnd::summariseFrames(ArchiveInfo& info)
{
    std::map<int, SourceSummary> sources;
    std::map<std::int64_t, std::int64_t> receptions;
    {
        const std::unique_ptr<BlockCursor> cursor = blocksFrom({0, 0}, {kLastFrameTime, kBlockSeqs - 1});
        BlockKey key;
        std::span<const std::uint8_t> data;
        while (cursor->next(key, data)) {
            BlockReader reader(key, data);
            while (reader.next()) {
                const FrameKey frame = FrameKeyOf(reader.bytes());
                SourceSummary& source = sources[frame.source];
                // A source's first frame sets its summary to one frame, with first and last both
                // at that time.
                if (source.frames++ == 0)
                    source = {frame.source, 1, 0, 0, reader.time(), reader.time()};
                source.epsFrames += frame.pduType == kEpsPduType ? 1 : 0;
                source.adcsFrames += frame.pduType == kAdcsPduType ? 1 : 0;
                source.first = std::min(source.first, reader.time());
                source.last = std::max(source.last, reader.time());
                // Receptions are counted per station id; a station with none still gets 0 when
                // read by name below.
                for (const Reception& r : reader.receptions())
                    ++receptions[r.station];
            }
            // Checked after each block's frames, so a damaged block stops the summary.
            if (reader.corrupt())
                throw ArchiveError(where() + ": corrupt archive (a frame block that cannot be read)");
        }
    }
    for (const auto& [index, source] : sources)
        info.sources.push_back(source);
    std::vector<std::pair<std::int64_t, std::string>> names = stationNames();
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [id, name] : names)
        info.stations.push_back({name, receptions[id]});
}

void BackEnd::scanFrames(const FrameQuery& query, const std::function<void(const StoredFrame&)>& onFrame)
{
    if (version() < kSchemaVersion) {
        scanFrameRows(query, onFrame);
        return;
    }
    const MissionTime from = std::max<MissionTime>(query.from.value_or(0), 0);
    const MissionTime to = std::min(query.to.value_or(kLastFrameTime), kLastFrameTime);
    // An inverted range returns nothing: from 50 to 10 scans no block.
    if (to < from)
        return;
    std::optional<std::int64_t> station;
    if (query.station) {
        // A station name is matched to its id; an unknown name matches no frame, so the scan
        // returns at once.
        for (const auto& [id, name] : stationNames())
            if (name == *query.station)
                station = id;
        if (!station)
            return;
    }
    const BlockKey first{from, 0};
    const std::unique_ptr<BlockCursor> cursor = blocksFrom(first, {to, kBlockSeqs - 1});
    StoredFrame frame;
    std::size_t handed = 0;
    BlockKey key;
    std::span<const std::uint8_t> data;
    while (cursor->next(key, data)) {
        BlockReader r(key, data);
        while (r.next()) {
            // Frames earlier than from inside the first block are skipped; the first frame after
            // to ends the whole scan, since blocks and frames come in time order.
            if (r.time() < from)
                continue;
            if (r.time() > to)
                return;
            const FrameKey frameKey = FrameKeyOf(r.bytes());
            const std::span<const Reception> receptions = r.receptions();
            if ((query.source && frameKey.source != *query.source) ||
                (query.pduType && frameKey.pduType != *query.pduType) ||
                (station && std::none_of(receptions.begin(), receptions.end(),
                                         [&](const Reception& x) { return x.station == *station; })))
                continue;
            frame.time = r.time();
            frame.source = frameKey.source;
            frame.pduType = frameKey.pduType;
            frame.bytes = query.withBytes ? r.bytes() : std::span<const std::uint8_t>();
            frame.received.reset();
            // The earliest positive reception time is kept; receptions recorded as 0 are unknown
            // and are ignored.
            if (query.withReceived)
                for (const Reception& x : receptions)
                    if (x.received > 0 &&
                        (!frame.received || static_cast<std::uint64_t>(x.received) < *frame.received))
                        frame.received = static_cast<std::uint64_t>(x.received);
            onFrame(frame);
            // An interruption is checked every 4096 frames handed out.
            if (++handed % 4096 == 0)
                checkInterrupted();
        }
        if (r.corrupt())
            throw ArchiveError(where() + ": corrupt archive (a frame block that cannot be read)");
    }
}

void BackEnd::forEachKeptFrame(int pduType, MissionTime from, MissionTime to,
                               const std::function<void(std::span<const std::uint8_t>)>& onFrame)
{
    FrameQuery query;
    query.from = from;
    query.to = to;
    query.pduType = pduType;
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // While new frames of the batch are still uncounted, the frames from m_counted on are skipped
    // by their bytes, so that UpdateLevels does not count them twice; the set is rebuilt only when
    // m_counted has moved since the last build.
    if (m_counted < m_added.size() && m_uncountedFrom != m_counted) {
        m_uncounted.clear();
        for (std::size_t i = m_counted; i < m_added.size(); ++i)
            m_uncounted.insert(text(m_added[i]));
        m_uncountedFrom = m_counted;
    }
    const bool passBy = m_counted < m_added.size();
    scanFrames(query, [&](const StoredFrame& frame) {
        if (!passBy || !m_uncounted.contains(text(frame.bytes)))
            onFrame(frame.bytes);
    });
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
    // Without levels, with a grain that is not in kLevelGrains, or for a kind without records,
    // nothing is returned, but a pending interruption is still raised.
    if (!keepsLevels() || !GrainIndex(query.grain) || !HasRecords(query.pduType)) {
        checkInterrupted();
        return;
    }
    Transaction transaction(*this, TransactionKind::Read);
    readLevelRange(query, [&](LevelRow&& row) { onRow(row); });
    transaction.commit();
}

} // namespace orvex::archive
