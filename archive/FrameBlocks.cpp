// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameBlocks.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "Archive.h"
#include "IsoTime.h"

namespace orvex::archive {

namespace {

// a + b and a - b, wrapping around (a reception time read from a corrupt
// block is wrong, not undefined).
std::int64_t Plus(std::int64_t a, std::int64_t b)
{
    // Unsigned arithmetic wraps modulo 2^64 and the cast back gives the two's-complement result,
    // so Plus(INT64_MAX, 1) is INT64_MIN. BlockReader uses it to undo the deltas that Minus wrote.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t Minus(std::int64_t a, std::int64_t b)
{
    // Minus(INT64_MIN, 1) gives INT64_MAX, and Plus(INT64_MAX, 1) restores INT64_MIN, so any pair
    // of reception times round-trips through a delta.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// A block: its number of frames, then each frame: its time after the one
// before (the first after the key's), its size and bytes, its number of
// receptions and each: station, file, reception time after the one before
// in the block (signed).
void Encode(MissionTime start, std::int64_t count, const auto& forEachFrame, std::vector<std::uint8_t>& out)
{
    // Every field goes through this one writer, in the same order that BlockReader::next reads it
    // back.
    PackedWriter writer(out);
    // The frame count comes first, so the reader knows where the block must end.
    writer.varint(static_cast<std::uint64_t>(count));
    // Time deltas start from the block's start time: settle passes the first frame's time, so the
    // first delta is 0.
    MissionTime time = start;
    // The running reception time starts at 0 in each block and carries across frames, as
    // m_received does in BlockReader.
    std::int64_t received = 0;
    forEachFrame([&](MissionTime t, std::span<const std::uint8_t> bytes, const auto& forEachReception,
                     std::size_t receptions) {
        // Written unsigned, so frames must come in non-decreasing time, which settle ensures by
        // sorting first. For frames at 100, 100 and 103 with start 100, the deltas are 0, 0 and 3.
        writer.varint(static_cast<std::uint64_t>(t - time));
        time = t;
        writer.varint(bytes.size());
        writer.bytes(bytes);
        // The count precedes the receptions; a reader treats fewer than one as corrupt.
        writer.varint(receptions);
        forEachReception([&](const Reception& r) {
            writer.varint(static_cast<std::uint64_t>(r.station));
            writer.varint(static_cast<std::uint64_t>(r.file));
            // Signed because reception times need not rise. For receptions at 1000 and then 900,
            // this writes 1000 and then -100.
            writer.signedVarint(Minus(r.received, received));
            received = r.received;
        });
    });
}

} // namespace

// Hashes the bytes in place through a string_view, with no copy. The hash lives only in memory, to
// find equal frames; it is never encoded into a block.
std::size_t FrameHash(std::span<const std::uint8_t> bytes)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// m_bytes points into data, so data must outlive the frames read. m_time starts at the key's time
// because the first delta is relative to it.
BlockReader::BlockReader(const BlockKey& key, std::span<const std::uint8_t> data)
    : m_in(data), m_time(key.time)
{
    // A count that reads as negative marks the block corrupt before any frame is read.
    m_left = m_in.varint();
    m_corrupt = !m_in.ok() || m_left < 0;
}

bool BlockReader::next()
{
    // Once corrupt, every later call returns false.
    if (m_corrupt)
        return false;
    // After the last counted frame, any trailing bytes make the block corrupt, so a block must end
    // exactly where its count says.
    if (m_left == 0) {
        m_corrupt = !m_in.atEnd();
        return false;
    }
    --m_left;
    const std::int64_t step = m_in.varint();
    // The step is checked before it is added, so m_time + step never passes kLastFrameTime and
    // cannot overflow.
    if (step > kLastFrameTime - m_time) {
        m_corrupt = true;
        return false;
    }
    m_time += step;
    // A view into the block's data, not a copy.
    m_bytes = m_in.bytes(static_cast<std::size_t>(m_in.varint()));
    const std::int64_t receptions = m_in.varint();
    // The vector is reused, so receptions() from the previous frame is no longer valid.
    m_receptions.clear();
    // The loop stops as soon as the reader fails, so a huge count in damaged data does not run on.
    for (std::int64_t i = 0; i < receptions && m_in.ok(); ++i) {
        Reception r;
        r.station = m_in.varint();
        r.file = m_in.varint();
        // m_received carries over from the previous frame, matching Encode's running value.
        r.received = Plus(m_received, m_in.signedVarint());
        m_received = r.received;
        m_receptions.push_back(r);
    }
    // Every frame needs at least one reception, because FrameRun::append takes receptions.front().
    m_corrupt = !m_in.ok() || receptions < 1 || m_time > kLastFrameTime;
    return !m_corrupt;
}

// Assigning a default run drops the held buffers as well, together with the entries that point
// into them.
void FrameRun::reset()
{
    *this = FrameRun{};
}

// Each block's bytes move into m_held. Growing the outer vector moves the inner vectors without
// moving their buffers, so entries keep valid pointers.
bool FrameRun::load(MissionTime t, std::vector<std::pair<BlockKey, std::vector<std::uint8_t>>> blocks,
                    std::optional<BlockKey> next)
{
    reset();
    m_loaded = true;
    m_next = next;
    // With no block before (t, 0), the run covers every earlier time.
    m_coversFrom = std::numeric_limits<MissionTime>::min();
    for (auto& [key, data] : blocks) {
        // Earlier blocks may hold frames of this block's first second, so coverage starts one
        // second later. For a block (95, 2), the run covers from 96.
        if (key < BlockKey{t, 0})
            m_coversFrom = key.time + 1;
        // Records where this block's entries begin, which settle uses to see whether the block
        // changed.
        m_kept.push_back({key, m_entries.size()});
        m_held.push_back(std::move(data));
        BlockReader reader(key, m_held.back());
        while (reader.next())
            append(reader.time(), reader.bytes(), FrameHash(reader.bytes()), reader.receptions());
        // Stops at the first unreadable block; later blocks are not read.
        if (reader.corrupt())
            return false;
    }
    // append marks every entry as changed, but loaded frames are already kept.
    for (Entry& e : m_entries)
        e.changed = false;
    // Entries at or past this index come from add() and belong to no kept block yet.
    m_keptEntries = m_entries.size();
    return true;
}

bool FrameRun::covers(MissionTime t) const
{
    // Both bounds are needed. The block at m_next begins in that second, so frames of that second
    // may lie outside the run. For m_coversFrom 96 and m_next (130, 0), this covers 96 through
    // 129.
    return m_loaded && t >= m_coversFrom && (!m_next || t < m_next->time);
}

void FrameRun::append(MissionTime time, std::span<const std::uint8_t> bytes, std::size_t hash,
                      std::span<const Reception> receptions)
{
    // Only an earlier time clears m_sorted; equal times keep archive order.
    if (!m_entries.empty() && time < m_entries.back().time)
        m_sorted = false;
    // The entry does not own its bytes; they stay in m_held or with the caller.
    Entry entry{time, bytes.data(), static_cast<std::uint32_t>(bytes.size()), hash, receptions.front(),
                -1,   true};
    // Further receptions are chained in m_more in the order given.
    for (const Reception& r : receptions.subspan(1))
        link(entry, m_more, r);
    m_entries.push_back(entry);
    // Keeps the table at most half full. At 33 entries with 64 slots, 66 > 64, so it grows to 128.
    // The first append finds the table empty and builds 64 slots.
    if (2 * m_entries.size() > m_byHash.size())
        reindex();
    else
        index(static_cast<std::uint32_t>(m_entries.size() - 1));
}

FrameRun::Added FrameRun::add(MissionTime time, std::span<const std::uint8_t> bytes,
                              const Reception& reception, bool copy)
{
    const std::size_t hash = FrameHash(bytes);
    // On an empty table this wraps, but the loop condition checks emptiness before any slot is
    // read.
    const std::size_t mask = m_byHash.size() - 1;
    // Linear probing stops at the first empty slot. One always exists because the table is at most
    // half full.
    for (std::size_t slot = hash & mask; !m_byHash.empty() && m_byHash[slot] != 0; slot = (slot + 1) & mask) {
        Entry& e = m_entries[m_byHash[slot] - 1];
        // The hash is compared first and then time and bytes, so the same bytes at another time
        // count as a different frame.
        if (e.hash != hash)
            continue;
        const std::span<const std::uint8_t> kept = bytesOf(e);
        if (e.time != time || !std::equal(kept.begin(), kept.end(), bytes.begin(), bytes.end()))
            continue;
        // A reception already on the frame changes nothing.
        if (e.first == reception)
            return Added::Known;
        for (std::int32_t m = e.more; m >= 0; m = m_more[static_cast<std::size_t>(m)].next)
            if (m_more[static_cast<std::size_t>(m)].reception == reception)
                return Added::Known;
        // The entry is marked so that settle rewrites its block.
        link(e, m_more, reception);
        e.changed = true;
        m_changed = true;
        return Added::Reception;
    }
    // The copy goes into m_held and the span is re-pointed at it, so the entry no longer depends
    // on the caller's bytes.
    if (copy) {
        m_held.emplace_back(bytes.begin(), bytes.end());
        bytes = m_held.back();
    }
    // A new frame goes last in archive order; append clears m_sorted when its time is earlier.
    append(time, bytes, hash, std::span(&reception, 1));
    m_changed = true;
    return Added::Frame;
}

void FrameRun::link(Entry& entry, std::vector<More>& more, const Reception& reception)
{
    // The new node's index is taken before the push. The chain is then walked to its tail, so
    // receptions keep the order in which they came.
    const auto added = static_cast<std::int32_t>(more.size());
    more.push_back({reception, -1});
    if (entry.more < 0) {
        entry.more = added;
        return;
    }
    std::int32_t m = entry.more;
    while (more[static_cast<std::size_t>(m)].next >= 0)
        m = more[static_cast<std::size_t>(m)].next;
    more[static_cast<std::size_t>(m)].next = added;
}

void FrameRun::reindex()
{
    // Slots are a power of two, at least twice the entries, because index() masks with size - 1.
    // For 100 entries this gives 256.
    std::size_t slots = 64;
    while (slots < 2 * m_entries.size())
        slots *= 2;
    // A zero marks an empty slot.
    m_byHash.assign(slots, 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        index(static_cast<std::uint32_t>(i));
}

void FrameRun::index(std::uint32_t entry)
{
    const std::size_t mask = m_byHash.size() - 1;
    std::size_t slot = m_entries[entry].hash & mask;
    while (m_byHash[slot] != 0)
        slot = (slot + 1) & mask;
    // Stored as index + 1, so that entry 0 is not mistaken for an empty slot.
    m_byHash[slot] = entry + 1;
}

std::vector<BlockKey> FrameRun::settle(const std::function<void(KeptBlock&&)>& onWrite)
{
    std::vector<BlockKey> removed;
    // With nothing added since load or the last settle, nothing is written and nothing is removed.
    if (!m_changed)
        return removed;
    // A kept block is written again only when its frames changed: new ones
    // come after the kept ones unless they had to be sorted in.
    const bool reordered = !m_sorted;
    if (!m_sorted) {
        // A stable sort keeps first-archived order within a second. The hash slots hold positions,
        // so they are rebuilt.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.time < b.time; });
        reindex();
        m_sorted = true;
    }
    std::vector<Kept> blocks;
    const std::size_t n = m_entries.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t start = i;
        const MissionTime t = m_entries[i].time;
        // A later block in the same second takes the next seq. The first block keeps the first
        // kept block's key when it starts in the same second, as (95, 2) does.
        BlockKey key{t, 0};
        if (!blocks.empty() && blocks.back().key.time == t)
            key.seq = blocks.back().key.seq + 1;
        else if (blocks.empty() && !m_kept.empty() && m_kept.front().key.time == t)
            key = m_kept.front().key;
        // The seq must stay below kBlockSeqs.
        if (key.seq >= kBlockSeqs)
            throw ArchiveError("more than " + std::to_string(kBlockSeqs * kBlockFrames) +
                               " distinct frames with one on-board time (" + IsoTimeText(t) + ")");
        std::size_t bytes = 0;
        for (; i < n; ++i) {
            const std::size_t count = i - start;
            const bool full = bytes >= kBlockBytes || count >= kBlockFrames;
            const bool overfull = bytes >= 4 * kBlockBytes || count >= 4 * kBlockFrames;
            // No block begins in the second of the block after the run:
            // the blocks of that second are not the run's.
            const bool beyond = m_next && m_entries[i].time >= m_next->time;
            // A block closes only once it holds a frame and is full. Normally it also waits for a
            // new second: it closes at the first new second after 512 frames, or within one second
            // at 2048. Frames of m_next's second always stay in the block being filled.
            if (count > 0 && full && (m_entries[i].time != m_entries[i - 1].time || overfull) && !beyond)
                break;
            // Bytes are counted after the check, so a block may pass kBlockBytes by its last
            // frame.
            bytes += m_entries[i].size;
        }
        const auto kept =
            std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.key == key; });
        // The end of the matching kept block's entries is the next kept block's first entry, or
        // m_keptEntries for the last one. New frames start past m_keptEntries, so a last block
        // that gained frames no longer matches.
        const std::size_t keptEnd = kept == m_kept.end()       ? 0
                                    : kept + 1 == m_kept.end() ? m_keptEntries
                                                               : (kept + 1)->firstEntry;
        // A block is skipped only when it has the same key, the same entry range and no changed
        // entry.
        const bool same = !reordered && kept != m_kept.end() && kept->firstEntry == start && keptEnd == i &&
                          std::none_of(m_entries.begin() + static_cast<std::ptrdiff_t>(start),
                                       m_entries.begin() + static_cast<std::ptrdiff_t>(i),
                                       [](const Entry& e) { return e.changed; });
        // Unchanged blocks are still listed, so the new kept list is complete.
        blocks.push_back({key, start});
        if (same)
            continue;
        KeptBlock block{key, static_cast<std::int64_t>(i - start), {}, kept != m_kept.end()};
        Encode(
            t, static_cast<std::int64_t>(i - start),
            [&](const auto& onFrame) {
                for (std::size_t k = start; k < i; ++k) {
                    const Entry& e = m_entries[k];
                    // The reception count is written before the receptions, so it is counted
                    // first.
                    std::size_t receptions = 1;
                    for (std::int32_t m = e.more; m >= 0; m = m_more[static_cast<std::size_t>(m)].next)
                        ++receptions;
                    onFrame(
                        e.time, bytesOf(e),
                        [&](const auto& onReception) {
                            // The first reception and then the chain, the same order load reads
                            // them in.
                            onReception(e.first);
                            for (std::int32_t m = e.more; m >= 0;
                                 m = m_more[static_cast<std::size_t>(m)].next)
                                onReception(m_more[static_cast<std::size_t>(m)].reception);
                        },
                        receptions);
                }
            },
            block.data);
        onWrite(std::move(block));
    }
    // For example, when frames shift so that fewer blocks form, the keys that are no longer
    // produced are returned for deletion.
    for (const Kept& old : m_kept)
        if (std::none_of(blocks.begin(), blocks.end(), [&](const Kept& k) { return k.key == old.key; }))
            removed.push_back(old.key);
    m_kept = std::move(blocks);
    // Every entry now belongs to a kept block, and none is changed.
    m_keptEntries = n;
    for (Entry& e : m_entries)
        e.changed = false;
    m_changed = false;
    return removed;
}

void FrameRun::keepTail()
{
    // Runs only after settle; while frames are unsettled, it does nothing.
    if (m_entries.empty() || m_changed)
        return;
    // From the last block that begins before the last time.
    const MissionTime last = m_entries.back().time;
    std::size_t from = m_kept.size();
    // Steps back past the blocks that start at or after the last time, and then one more, because
    // the block before them may hold frames of that second. For keys (90, 0), (100, 0) and (100,
    // 1) with last 100, from ends at 0.
    while (from > 0 && m_kept[from - 1].key.time >= last)
        --from;
    from = from > 0 ? from - 1 : 0;
    const std::size_t firstEntry = m_kept.empty() ? 0 : m_kept[from].firstEntry;
    // Dropped blocks may hold frames of the first kept block's second, so coverage narrows to the
    // next second.
    if (from > 0)
        m_coversFrom = std::max(m_coversFrom, m_kept[from].key.time + 1);
    std::vector<Entry> entries(m_entries.begin() + static_cast<std::ptrdiff_t>(firstEntry), m_entries.end());
    std::size_t size = 0;
    for (const Entry& e : entries)
        size += e.size;
    std::vector<std::uint8_t> own;
    // The exact reserve keeps own.data() from moving while the pointers below are taken.
    own.reserve(size);
    std::vector<More> more;
    for (Entry& e : entries) {
        const std::span<const std::uint8_t> bytes = bytesOf(e);
        e.bytes = own.data() + own.size();
        own.insert(own.end(), bytes.begin(), bytes.end());
        // Chains are rebuilt into a fresh vector, so nodes of dropped entries go.
        const std::int32_t was = e.more;
        e.more = -1;
        for (std::int32_t m = was; m >= 0; m = m_more[static_cast<std::size_t>(m)].next)
            link(e, more, m_more[static_cast<std::size_t>(m)].reception);
    }
    m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(from));
    // Indices shift down by the number of dropped entries.
    for (Kept& k : m_kept)
        k.firstEntry -= firstEntry;
    m_keptEntries -= firstEntry;
    m_entries = std::move(entries);
    // The old buffers are released; every entry now points into own.
    m_held.clear();
    m_held.push_back(std::move(own));
    m_more = std::move(more);
    // Entry indices changed, so the hash table is rebuilt.
    reindex();
}

} // namespace orvex::archive
