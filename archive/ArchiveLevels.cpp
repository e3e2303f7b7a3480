// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLevels.h"

#include <algorithm>
#include <functional>

#include "DecoderState.h"
#include "FrameHeader.h"

namespace orvex::archive {

namespace {

struct KindLists {
    std::vector<int> eps;
    std::vector<int> adcs;
    std::vector<const ParameterRow*> epsRows;
    std::vector<const ParameterRow*> adcsRows;
    std::array<int, kParameterCount + 1> slot{};
    KindLists()
    {
        for (const ParameterRow& param : ParameterCatalogue) {
            const bool eps = param.kind == TelemetryKind::Eps;
            std::vector<int>& list = eps ? this->eps : adcs;
            slot[static_cast<std::size_t>(param.index)] = static_cast<int>(list.size());
            list.push_back(param.index);
            (eps ? epsRows : adcsRows).push_back(&param);
        }
    }
};

const KindLists& Lists()
{
    static const KindLists lists;
    return lists;
}

const std::vector<const ParameterRow*>& RowsOf(int pduType)
{
    return pduType == kEpsPduType ? Lists().epsRows : Lists().adcsRows;
}

bool Wide(const ParameterRow& param)
{
    return param.reader == FieldReader::S16 || param.reader == FieldReader::U16;
}

int FromBits(const ParameterRow& param, unsigned bits)
{
    switch (param.reader) {
    case FieldReader::S8: return static_cast<std::int8_t>(bits);
    case FieldReader::S16: return static_cast<std::int16_t>(bits);
    default: return static_cast<int>(bits);
    }
}

// Bytes of the kept forms, written and read with their bounds checked.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}
    void byte(unsigned value) { m_out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
    void raw(const ParameterRow& param, int value)
    {
        byte(static_cast<unsigned>(value));
        if (Wide(param))
            byte(static_cast<unsigned>(value) >> 8);
    }
    void varint(std::uint64_t value)
    {
        while (value >= 0x80) {
            byte(static_cast<unsigned>(value) | 0x80);
            value >>= 7;
        }
        byte(static_cast<unsigned>(value));
    }

private:
    std::vector<std::uint8_t>& m_out;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    unsigned byte()
    {
        if (m_at >= m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        return m_bytes[m_at++];
    }
    int raw(const ParameterRow& param)
    {
        unsigned bits = byte();
        if (Wide(param))
            bits |= byte() << 8;
        return FromBits(param, bits);
    }
    std::int64_t varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 63; shift += 7) {
            const unsigned b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return static_cast<std::int64_t>(value & (~std::uint64_t{0} >> 1));
        }
        m_ok = false;
        return 0;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

LevelBucket* SourceBucket(LevelRow& row, int source)
{
    const auto at = std::lower_bound(row.sources.begin(), row.sources.end(), source,
                                     [](const LevelBucket& b, int s) { return b.source < s; });
    if (at != row.sources.end() && at->source == source)
        return &*at;
    return nullptr;
}

void EncodeBucket(Writer& out, const LevelBucket& bucket, MissionTime rowStart)
{
    const std::vector<const ParameterRow*>& rows = RowsOf(bucket.pduType);
    out.byte(static_cast<unsigned>(bucket.source));
    out.varint(static_cast<std::uint64_t>(bucket.count));
    out.varint(static_cast<std::uint64_t>(bucket.first - rowStart));
    out.varint(static_cast<std::uint64_t>(bucket.last - bucket.first));
    // Which parameters vary within the bucket, then the values of the bit
    // fields (constant, or the last), a bit each.
    std::vector<std::uint8_t> varies((rows.size() + 7) / 8);
    std::vector<std::uint8_t> bits;
    std::size_t bitCount = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterExtremes& e = bucket.parameters.at(i);
        if (e.minRaw != e.maxRaw)
            varies[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        if (rows[i]->reader == FieldReader::Bit) {
            if (bitCount % 8 == 0)
                bits.push_back(0);
            if (e.lastRaw != 0)
                bits.back() |= static_cast<std::uint8_t>(1u << (bitCount % 8));
            ++bitCount;
        }
    }
    for (const std::uint8_t b : varies)
        out.byte(b);
    for (const std::uint8_t b : bits)
        out.byte(b);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterRow& param = *rows[i];
        const ParameterExtremes& e = bucket.parameters[i];
        const bool varying = e.minRaw != e.maxRaw;
        if (param.reader != FieldReader::Bit) {
            out.raw(param, e.minRaw);
            if (!varying)
                continue;
            out.raw(param, e.maxRaw);
            out.raw(param, e.lastRaw);
        } else if (!varying) {
            continue;
        }
        out.varint(static_cast<std::uint64_t>(e.minTime - bucket.first));
        out.varint(static_cast<std::uint64_t>(e.maxTime - bucket.first));
    }
}

bool DecodeBucket(Reader& in, LevelBucket& bucket, MissionTime rowStart)
{
    const std::vector<const ParameterRow*>& rows = RowsOf(bucket.pduType);
    bucket.source = static_cast<int>(in.byte());
    bucket.count = in.varint();
    bucket.first = rowStart + in.varint();
    bucket.last = bucket.first + in.varint();
    std::vector<std::uint8_t> varies((rows.size() + 7) / 8);
    for (std::uint8_t& b : varies)
        b = static_cast<std::uint8_t>(in.byte());
    std::size_t bitCount = 0;
    for (const ParameterRow* param : rows)
        bitCount += param->reader == FieldReader::Bit ? 1 : 0;
    std::vector<std::uint8_t> bits((bitCount + 7) / 8);
    for (std::uint8_t& b : bits)
        b = static_cast<std::uint8_t>(in.byte());
    bucket.parameters.resize(rows.size());
    std::size_t bit = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParameterRow& param = *rows[i];
        ParameterExtremes& e = bucket.parameters[i];
        const bool varying = (varies[i / 8] >> (i % 8)) & 1;
        if (param.reader == FieldReader::Bit) {
            e.lastRaw = (bits[bit / 8] >> (bit % 8)) & 1;
            ++bit;
            e.minRaw = varying ? 0 : e.lastRaw;
            e.maxRaw = varying ? 1 : e.lastRaw;
        } else {
            e.minRaw = in.raw(param);
            e.maxRaw = varying ? in.raw(param) : e.minRaw;
            e.lastRaw = varying ? in.raw(param) : e.minRaw;
        }
        e.minTime = bucket.first;
        e.maxTime = bucket.first;
        if (varying) {
            e.minTime += in.varint();
            e.maxTime += in.varint();
        }
    }
    return in.ok() && bucket.count > 0 && bucket.source >= 0 && bucket.source < kSourceCount;
}

} // namespace

std::span<const int> KindParameters(TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? Lists().eps : Lists().adcs;
}

int KindSlot(int parameter)
{
    return Lists().slot[static_cast<std::size_t>(parameter)];
}

TelemetryKind KindOfPduType(int pduType)
{
    return pduType == kEpsPduType ? TelemetryKind::Eps : TelemetryKind::Adcs;
}

int PduTypeOf(TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? kEpsPduType : kAdcsPduType;
}

bool HasRecords(int pduType)
{
    return pduType == kEpsPduType || pduType == kAdcsPduType;
}

std::optional<std::size_t> GrainIndex(MissionTime grain)
{
    const auto at = std::find(kLevelGrains.begin(), kLevelGrains.end(), grain);
    if (at == kLevelGrains.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - kLevelGrains.begin());
}

MissionTime FloorTo(MissionTime t, MissionTime grain)
{
    return t >= 0 ? t / grain * grain : -((-t + grain - 1) / grain) * grain;
}

void MergeBucket(LevelBucket& into, const LevelBucket& later)
{
    if (later.count == 0)
        return;
    if (into.count == 0) {
        into = later;
        return;
    }
    const bool laterLast = later.last >= into.last;
    for (std::size_t i = 0; i < into.parameters.size() && i < later.parameters.size(); ++i) {
        ParameterExtremes& a = into.parameters[i];
        const ParameterExtremes& b = later.parameters[i];
        if (b.minRaw < a.minRaw || (b.minRaw == a.minRaw && b.minTime < a.minTime)) {
            a.minRaw = b.minRaw;
            a.minTime = b.minTime;
        }
        if (b.maxRaw > a.maxRaw || (b.maxRaw == a.maxRaw && b.maxTime < a.maxTime)) {
            a.maxRaw = b.maxRaw;
            a.maxTime = b.maxTime;
        }
        if (laterLast)
            a.lastRaw = b.lastRaw;
    }
    into.count += later.count;
    into.first = std::min(into.first, later.first);
    into.last = std::max(into.last, later.last);
}

void MergeRow(LevelRow& into, const LevelRow& later)
{
    into.count += later.count;
    for (const LevelBucket& bucket : later.sources) {
        if (LevelBucket* kept = SourceBucket(into, bucket.source)) {
            MergeBucket(*kept, bucket);
            continue;
        }
        const auto at = std::lower_bound(into.sources.begin(), into.sources.end(), bucket.source,
                                         [](const LevelBucket& b, int s) { return b.source < s; });
        LevelBucket& added = *into.sources.insert(at, bucket);
        added.grain = into.grain;
        added.start = into.start;
    }
}

// A row: its count, the number of transceiver buckets, then each of them:
// source, count, the offsets of its first time from the row's start and of
// its last time from its first; a bit per parameter that varies within the
// bucket; a bit per bit field (its value, or its last one); then per
// parameter the minimum (one byte for an 8-bit field, two for a 16-bit one,
// low byte first; none for a bit field) and, where it varies, the maximum,
// the last value and the offsets of the minimum's and the maximum's time from
// the bucket's first time. Counts and offsets are unsigned varints (seven
// bits a byte, low first). A value that does not vary was there from the
// bucket's first record on.
std::vector<std::uint8_t> EncodeLevelRow(const LevelRow& row)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(8 + row.sources.size() * RowsOf(row.pduType).size() * 8);
    Writer out(bytes);
    out.varint(static_cast<std::uint64_t>(row.count));
    out.byte(static_cast<unsigned>(row.sources.size()));
    for (const LevelBucket& bucket : row.sources)
        EncodeBucket(out, bucket, row.start);
    return bytes;
}

bool DecodeLevelRow(LevelRow& row, std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    row.count = in.varint();
    const unsigned sources = in.byte();
    if (!in.ok() || sources > static_cast<unsigned>(kSourceCount) || row.count <= 0)
        return false;
    row.sources.assign(sources, LevelBucket{});
    for (LevelBucket& bucket : row.sources) {
        bucket.grain = row.grain;
        bucket.start = row.start;
        bucket.pduType = row.pduType;
        if (!DecodeBucket(in, bucket, row.start))
            return false;
    }
    return in.ok() && in.atEnd();
}

// The finest buckets that hold records, each as the distance from the one
// before (from the block's start for the first) and its count, both varints.
std::vector<std::uint8_t> EncodeCountBlock(const CountBlock& block)
{
    std::vector<std::uint8_t> bytes;
    Writer out(bytes);
    std::size_t next = 0;
    for (std::size_t i = 0; i < block.counts.size(); ++i) {
        if (block.counts[i] == 0)
            continue;
        out.varint(i - next);
        out.varint(static_cast<std::uint64_t>(block.counts[i]));
        next = i + 1;
    }
    return bytes;
}

bool DecodeCountBlock(CountBlock& block, std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    block.counts.fill(0);
    std::size_t at = 0;
    while (in.ok() && !in.atEnd()) {
        at += static_cast<std::size_t>(in.varint());
        const std::int64_t count = in.varint();
        if (at >= block.counts.size() || count <= 0)
            return false;
        block.counts[at++] = count;
    }
    return in.ok();
}

LevelBuilder::LevelBuilder(std::size_t firstGrain, std::size_t lastGrain)
    : m_firstGrain(std::min(firstGrain, kLevelGrainCount - 1)),
      m_lastGrain(std::clamp(lastGrain, m_firstGrain, kLevelGrainCount - 1))
{
}

void LevelBuilder::add(std::span<const std::uint8_t> kissFrame)
{
    const FrameBufferBytes& buffer = m_buffer.place(kissFrame);
    const FrameHeader header = *ReadFrameHeader(buffer);
    if (!HasRecords(header.pduType))
        return;
    const MissionTime grain = kLevelGrains[m_firstGrain];
    const MissionTime start = FloorTo(header.time, grain);
    const MissionTime t = header.time;
    LevelRow*& row = m_recent[header.pduType == kEpsPduType ? 0 : 1];
    if (!row || row->start != start) {
        const auto [at, made] = m_finest.try_emplace({header.pduType, start});
        row = &at->second;
        if (made) {
            row->grain = grain;
            row->pduType = header.pduType;
            row->start = start;
        }
    }
    ++row->count;
    ++m_frames;
    const int source = buffer[kSourceIndex];
    if (source >= kSourceCount)
        return;
    const std::vector<const ParameterRow*>& params = RowsOf(header.pduType);
    LevelBucket* bucket = SourceBucket(*row, source);
    if (!bucket) {
        LevelBucket made{grain, start, source, header.pduType, 0, t, t, {}};
        made.parameters.resize(params.size());
        const auto at = std::lower_bound(row->sources.begin(), row->sources.end(), source,
                                         [](const LevelBucket& b, int s) { return b.source < s; });
        bucket = &*row->sources.insert(at, std::move(made));
    }
    const bool first = bucket->count == 0;
    const bool latest = first || t >= bucket->last;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int raw = ReadRaw(*params[i], buffer);
        ParameterExtremes& e = bucket->parameters[i];
        if (first) {
            e = ParameterExtremes{raw, t, raw, t, raw};
            continue;
        }
        if (raw < e.minRaw || (raw == e.minRaw && t < e.minTime)) {
            e.minRaw = raw;
            e.minTime = t;
        }
        if (raw > e.maxRaw || (raw == e.maxRaw && t < e.maxTime)) {
            e.maxRaw = raw;
            e.maxTime = t;
        }
        if (latest)
            e.lastRaw = raw;
    }
    ++bucket->count;
    bucket->first = std::min(bucket->first, t);
    bucket->last = std::max(bucket->last, t);
}

std::vector<LevelRow> LevelBuilder::take()
{
    std::vector<LevelRow> out;
    out.reserve(m_finest.size() * 2 + 8);
    for (auto& [key, row] : m_finest)
        out.push_back(std::move(row));
    m_finest.clear();
    m_recent = {};
    m_frames = 0;
    // Each coarser grain from the one before it, row by row in time order.
    std::size_t begin = 0;
    for (std::size_t g = m_firstGrain + 1; g <= m_lastGrain; ++g) {
        const MissionTime grain = kLevelGrains[g];
        std::map<std::pair<int, MissionTime>, LevelRow> coarser;
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            const LevelRow& fine = out[i];
            const auto [at, made] = coarser.try_emplace({fine.pduType, FloorTo(fine.start, grain)});
            if (made) {
                at->second.grain = grain;
                at->second.pduType = fine.pduType;
                at->second.start = at->first.second;
            }
            MergeRow(at->second, fine);
        }
        begin = end;
        for (auto& [key, row] : coarser)
            out.push_back(std::move(row));
    }
    for (LevelRow& row : out)
        for (LevelBucket& bucket : row.sources) {
            bucket.grain = row.grain;
            bucket.start = row.start;
        }
    std::stable_sort(out.begin(), out.end(), [](const LevelRow& a, const LevelRow& b) {
        return std::tuple(a.pduType, a.grain, a.start) < std::tuple(b.pduType, b.grain, b.start);
    });
    return out;
}

namespace {

// The records of a bucket in the count blocks read.
std::int64_t CountIn(const std::map<MissionTime, CountBlock>& blocks, MissionTime start, MissionTime grain)
{
    const auto block = blocks.find(FloorTo(start, kCountBlockSeconds));
    if (block == blocks.end())
        return 0;
    const MissionTime finest = kLevelGrains.front();
    const auto first = static_cast<std::size_t>((start - block->first) / finest);
    const auto count = static_cast<std::size_t>(std::min(grain, kCountBlockSeconds) / finest);
    std::int64_t sum = 0;
    for (std::size_t i = first; i < first + count && i < kCountBlockBuckets; ++i)
        sum += block->second.counts[i];
    return sum;
}

} // namespace

void UpdateLevels(LevelStore& store, LevelBuilder& batch, std::optional<MissionTime> before)
{
    const std::vector<LevelRow> rows = batch.take();
    // A bucket that reaches a row: made from every frame it holds up to now.
    const auto fromFrames = [&](const LevelRow& batchRow) {
        const std::size_t g = *GrainIndex(batchRow.grain);
        LevelBuilder one(g, g);
        MissionTime to = batchRow.start + batchRow.grain - 1;
        if (before)
            to = std::min(to, *before - 1);
        store.forEachKeptFrame(batchRow.pduType, batchRow.start, to,
                               [&](std::span<const std::uint8_t> frame) { one.add(frame); });
        std::vector<LevelRow> made = one.take();
        return made.empty() ? batchRow : std::move(made.front());
    };
    for (std::size_t kindBegin = 0; kindBegin < rows.size();) {
        const int pduType = rows[kindBegin].pduType;
        std::size_t kindEnd = kindBegin;
        while (kindEnd < rows.size() && rows[kindEnd].pduType == pduType)
            ++kindEnd;
        // The count blocks of the finest buckets the batch adds to.
        const MissionTime finest = kLevelGrains.front();
        std::vector<MissionTime> blockStarts;
        for (std::size_t i = kindBegin; i < kindEnd && rows[i].grain == finest; ++i) {
            const MissionTime start = FloorTo(rows[i].start, kCountBlockSeconds);
            if (blockStarts.empty() || blockStarts.back() != start)
                blockStarts.push_back(start);
        }
        std::map<MissionTime, CountBlock> blocks;
        store.readCountBlocks(pduType, blockStarts, [&](CountBlock&& block) {
            const MissionTime start = block.start;
            blocks.insert_or_assign(start, std::move(block));
        });

        std::vector<LevelRow> writes;
        for (std::size_t grainBegin = kindBegin; grainBegin < kindEnd;) {
            const MissionTime grain = rows[grainBegin].grain;
            std::size_t grainEnd = grainBegin;
            while (grainEnd < kindEnd && rows[grainEnd].grain == grain)
                ++grainEnd;
            const std::span<const LevelRow> batchRows(rows.data() + grainBegin, grainEnd - grainBegin);
            // The rows kept already: up to a block's length, those the
            // counts say exist; beyond it, any there is.
            std::vector<MissionTime> keptStarts;
            for (const LevelRow& row : batchRows)
                if (grain > kCountBlockSeconds || CountIn(blocks, row.start, grain) >= kLevelRowRecords)
                    keptStarts.push_back(row.start);
            std::map<MissionTime, LevelRow> kept;
            store.readLevelRows(grain, pduType, keptStarts, [&](LevelRow&& row) {
                const MissionTime start = row.start;
                kept.insert_or_assign(start, std::move(row));
            });
            for (const LevelRow& row : batchRows) {
                if (const auto found = kept.find(row.start); found != kept.end()) {
                    LevelRow merged = std::move(found->second);
                    MergeRow(merged, row);
                    writes.push_back(std::move(merged));
                    continue;
                }
                std::int64_t earlier = 0;
                if (grain <= kCountBlockSeconds) {
                    earlier = CountIn(blocks, row.start, grain);
                } else {
                    store.readCountBlockRange(pduType, row.start, row.start + grain - kCountBlockSeconds,
                                              [&](CountBlock&& block) {
                                                  for (const std::int64_t c : block.counts)
                                                      earlier += c;
                                              });
                }
                if (earlier + row.count < kLevelRowRecords)
                    continue;
                writes.push_back(earlier == 0 ? row : fromFrames(row));
            }
            grainBegin = grainEnd;
        }
        store.writeLevelRows(writes);

        std::vector<CountBlock> counted;
        for (std::size_t i = kindBegin; i < kindEnd && rows[i].grain == finest; ++i) {
            const MissionTime start = FloorTo(rows[i].start, kCountBlockSeconds);
            auto [at, made] = blocks.try_emplace(start);
            if (made) {
                at->second.pduType = pduType;
                at->second.start = start;
            }
            at->second.counts[static_cast<std::size_t>((rows[i].start - start) / finest)] += rows[i].count;
            if (counted.empty() || counted.back().start != start)
                counted.push_back(CountBlock{pduType, start, {}});
        }
        for (CountBlock& block : counted)
            block = blocks.at(block.start);
        store.writeCountBlocks(counted);
        kindBegin = kindEnd;
    }
}

} // namespace orvex::archive
