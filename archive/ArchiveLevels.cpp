// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLevels.h"

#include <algorithm>
#include <functional>

#include "Archive.h"
#include "DecoderState.h"
#include "FrameHeader.h"
#include "PackedBytes.h"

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
            // The local bool eps hides the member list of the same name, so the member is reached
            // through this->; every kind other than EPS goes to the ADCS lists.
            std::vector<int>& list = eps ? this->eps : adcs;
            // The slot is taken before push_back, so it is the position the index is about to take
            // in its kind's list: the third EPS parameter of the catalogue gets slot 2.
            slot[static_cast<std::size_t>(param.index)] = static_cast<int>(list.size());
            // The row pointers are pushed in the same step, so epsRows and adcsRows stay parallel
            // to eps and adcs, and position i in a bucket's parameters means the same parameter in
            // both.
            list.push_back(param.index);
            (eps ? epsRows : adcsRows).push_back(&param);
        }
    }
};

const KindLists& Lists()
{
    // A function-local static, built on the first call and shared by every later one, so the
    // catalogue is walked once.
    static const KindLists lists;
    return lists;
}

const std::vector<const ParameterRow*>& RowsOf(int pduType)
{
    // Any PDU type other than kEpsPduType gets the ADCS rows, so the row list, and with it the
    // size of every encoded bucket, rests on the caller's pduType.
    return pduType == kEpsPduType ? Lists().epsRows : Lists().adcsRows;
}

bool Wide(const ParameterRow& param)
{
    // Only S16 and U16 fields take two bytes in the kept form; every other reader is written as
    // one byte.
    return param.reader == FieldReader::S16 || param.reader == FieldReader::U16;
}

int FromBits(const ParameterRow& param, unsigned bits)
{
    // Widens the raw bits by the reader's signedness: 65534 read as S16 gives -2, as U16 stays
    // 65534, and 255 read as S8 gives -1.
    switch (param.reader) {
    case FieldReader::S8: return static_cast<std::int8_t>(bits);
    case FieldReader::S16: return static_cast<std::int16_t>(bits);
    default: return static_cast<int>(bits);
    }
}

// Bytes of the kept forms, with the parameters' raw values.
class Writer : public PackedWriter {
public:
    using PackedWriter::PackedWriter;
    // Negative values are cast to unsigned, so their two's-complement low byte (and second byte
    // for a wide field) is written; FromBits on the reading side restores the sign.
    void raw(const ParameterRow& param, int value)
    {
        byte(static_cast<unsigned>(value));
        if (Wide(param))
            byte(static_cast<unsigned>(value) >> 8);
    }
};

class Reader : public PackedReader {
public:
    using PackedReader::PackedReader;
    int raw(const ParameterRow& param)
    {
        // The low byte comes first and the high byte is shifted in second, mirroring Writer::raw.
        unsigned bits = byte();
        if (Wide(param))
            bits |= byte() << 8;
        return FromBits(param, bits);
    }
};

LevelBucket* SourceBucket(LevelRow& row, int source)
{
    // row.sources is kept ascending by source, so a binary search finds the transceiver's bucket;
    // a null result means the row has none for it yet.
    const auto at = std::lower_bound(row.sources.begin(), row.sources.end(), source,
                                     [](const LevelBucket& b, int s) { return b.source < s; });
    if (at != row.sources.end() && at->source == source)
        return &*at;
    return nullptr;
}

// Times are written as unsigned offsets from rowStart and from bucket.first, so the bucket's first
// time must not precede rowStart, and its last, minimum and maximum times must not precede its
// first.
void EncodeBucket(Writer& out, const LevelBucket& bucket, MissionTime rowStart)
{
    const std::vector<const ParameterRow*>& rows = RowsOf(bucket.pduType);
    // The source goes out as a single byte; add never makes a bucket for a source at or above
    // kSourceCount.
    out.byte(static_cast<unsigned>(bucket.source));
    out.varint(static_cast<std::uint64_t>(bucket.count));
    out.varint(static_cast<std::uint64_t>(bucket.first - rowStart));
    out.varint(static_cast<std::uint64_t>(bucket.last - bucket.first));
    // Which parameters vary within the bucket, then the values of the bit
    // fields (constant, or the last), a bit each.
    std::vector<std::uint8_t> varies((rows.size() + 7) / 8);
    // Bit-field values are packed low bit first, a new byte being started at every eighth bit
    // field: ten bit fields take two bytes, the second holding only its two low bits.
    std::vector<std::uint8_t> bits;
    std::size_t bitCount = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // at() throws std::out_of_range if the bucket holds fewer extremes than its kind has
        // parameters.
        const ParameterExtremes& e = bucket.parameters.at(i);
        if (e.minRaw != e.maxRaw)
            varies[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        if (rows[i]->reader == FieldReader::Bit) {
            if (bitCount % 8 == 0)
                bits.push_back(0);
            // Only the last value of a bit field is stored; when it does not vary it is also its
            // minimum and maximum, which is how DecodeBucket rebuilds all three.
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
        // A non-bit field always writes its minimum; its maximum and last value are written only
        // when it varies, being equal to the minimum otherwise. A bit field writes no value here
        // at all.
        if (param.reader != FieldReader::Bit) {
            out.raw(param, e.minRaw);
            if (!varying)
                continue;
            out.raw(param, e.maxRaw);
            out.raw(param, e.lastRaw);
        } else if (!varying) {
            continue;
        }
        // Reached only for varying parameters, bit fields included: a constant value's times are
        // not stored, and decoding sets them to the bucket's first time.
        out.varint(static_cast<std::uint64_t>(e.minTime - bucket.first));
        out.varint(static_cast<std::uint64_t>(e.maxTime - bucket.first));
    }
}

bool DecodeBucket(Reader& in, LevelBucket& bucket, MissionTime rowStart)
{
    // bucket.pduType must be set before the call, because it selects the row list and so the
    // number of bitmap bytes and values to read.
    const std::vector<const ParameterRow*>& rows = RowsOf(bucket.pduType);
    bucket.source = static_cast<int>(in.byte());
    bucket.count = in.varint();
    bucket.first = rowStart + in.varint();
    bucket.last = bucket.first + in.varint();
    std::vector<std::uint8_t> varies((rows.size() + 7) / 8);
    for (std::uint8_t& b : varies)
        b = static_cast<std::uint8_t>(in.byte());
    std::size_t bitCount = 0;
    // The number of bit fields is not in the bytes but counted from the catalogue, so reader and
    // writer must see the same catalogue.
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
            // A varying bit field must have held both 0 and 1 within the bucket, so its minimum
            // and maximum follow without being stored.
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
    // in.ok() is checked once after all reads, so a short input is only reported here. Also
    // rejects a zero count and a source outside 0 to kSourceCount - 1.
    return in.ok() && bucket.count > 0 && bucket.source >= 0 && bucket.source < kSourceCount;
}

} // namespace

std::span<const int> KindParameters(TelemetryKind kind)
{
    // The span views the static lists, so it stays valid for the rest of the program.
    return kind == TelemetryKind::Eps ? Lists().eps : Lists().adcs;
}

int KindSlot(int parameter)
{
    return Lists().slot[static_cast<std::size_t>(parameter)];
}

TelemetryKind KindOfPduType(int pduType)
{
    // Any PDU type other than kEpsPduType is taken as ADCS.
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
    // Only an exact grain length matches: 40 gives index 2, while 30 gives nothing.
    const auto at = std::find(kLevelGrains.begin(), kLevelGrains.end(), grain);
    if (at == kLevelGrains.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - kLevelGrains.begin());
}

MissionTime FloorTo(MissionTime t, MissionTime grain)
{
    // C++ division truncates toward zero, so a negative t is floored through the ceiling of -t: t
    // = -5, grain = 10 gives (5 + 9) / 10 = 1, hence -10; t = 15 gives 10.
    return t >= 0 ? t / grain * grain : -((-t + grain - 1) / grain) * grain;
}

void MergeBucket(LevelBucket& into, const LevelBucket& later)
{
    // An empty later leaves into as it is, and an empty into takes later whole, grain and start
    // included.
    if (later.count == 0)
        return;
    if (into.count == 0) {
        into = later;
        return;
    }
    // The >= lets the later-archived bucket supply the last value when both end at the same time.
    const bool laterLast = later.last >= into.last;
    // Only the parameters present in both buckets are merged.
    for (std::size_t i = 0; i < into.parameters.size() && i < later.parameters.size(); ++i) {
        ParameterExtremes& a = into.parameters[i];
        const ParameterExtremes& b = later.parameters[i];
        // A tie on the value keeps the earlier time, so minTime stays the earliest frame holding
        // the minimum; maxTime follows the same rule below.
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
    // The row count also covers records of sources without a bucket, so it is summed on its own
    // rather than from the buckets.
    into.count += later.count;
    for (const LevelBucket& bucket : later.sources) {
        if (LevelBucket* kept = SourceBucket(into, bucket.source)) {
            MergeBucket(*kept, bucket);
            continue;
        }
        // A source new to into is inserted where the ascending order needs it, and it takes into's
        // grain and start because a bucket from a finer row carries the finer ones.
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
    // Only a capacity guess: a few header bytes plus about eight bytes per parameter per bucket.
    bytes.reserve(8 + row.sources.size() * RowsOf(row.pduType).size() * 8);
    Writer out(bytes);
    out.varint(static_cast<std::uint64_t>(row.count));
    // The number of buckets is one byte; DecodeLevelRow rejects more than kSourceCount.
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
    // grain, start and pduType are not in the bytes and must already be set on row. A row with no
    // records is rejected as malformed.
    if (!in.ok() || sources > static_cast<unsigned>(kSourceCount) || row.count <= 0)
        return false;
    // Each bucket takes the row's grain, start and kind before it is decoded, since DecodeBucket
    // selects its parameter list by pduType.
    row.sources.assign(sources, LevelBucket{});
    for (LevelBucket& bucket : row.sources) {
        bucket.grain = row.grain;
        bucket.start = row.start;
        bucket.pduType = row.pduType;
        if (!DecodeBucket(in, bucket, row.start))
            return false;
    }
    // atEnd makes trailing bytes count as a malformed row.
    return in.ok() && in.atEnd();
}

// The finest buckets that hold records, each as the distance from the one
// before (from the block's start for the first) and its count, both varints.
std::vector<std::uint8_t> EncodeCountBlock(const CountBlock& block)
{
    std::vector<std::uint8_t> bytes;
    Writer out(bytes);
    // next is the index just after the last bucket written, so each delta counts the empty buckets
    // skipped: counts at indices 3 and 7 give the pairs (3, c3) and (3, c7), since 7 - 4 = 3. A
    // block with no records gives no bytes.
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
        // The delta moves at to the bucket, and the at++ below mirrors next = i + 1 in the
        // encoder.
        at += static_cast<std::size_t>(in.varint());
        const std::int64_t count = in.varint();
        // An index past the block or a count of zero or less is rejected; the encoder never writes
        // zeros. Empty bytes decode to an all-zero block and return true.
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
    // The frame is laid out in m_buffer, and both the header and the parameter values below are
    // read from that layout.
    const FrameBufferBytes& buffer = m_buffer.place(kissFrame);
    const FrameHeader header = *ReadFrameHeader(buffer);
    if (!HasRecords(header.pduType))
        return;
    // Frames only go into the builder's first grain; every coarser grain is derived from those
    // rows in take().
    const MissionTime grain = kLevelGrains[m_firstGrain];
    const MissionTime start = FloorTo(header.time, grain);
    const MissionTime t = header.time;
    // A cached pointer per kind into m_finest. std::map nodes do not move on insert, so it stays
    // valid until take() clears the map and resets it; frames of one bucket arriving together skip
    // the map lookup.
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
    // Counted before the source check, so frames of a source at or above kSourceCount count toward
    // the row but get no bucket.
    ++row->count;
    ++m_frames;
    const int source = buffer[kSourceIndex];
    if (source >= kSourceCount)
        return;
    const std::vector<const ParameterRow*>& params = RowsOf(header.pduType);
    LevelBucket* bucket = SourceBucket(*row, source);
    if (!bucket) {
        // A new bucket starts with count 0, which makes the loop below initialise every parameter
        // from this frame.
        LevelBucket made{grain, start, source, header.pduType, 0, t, t, {}};
        made.parameters.resize(params.size());
        const auto at = std::lower_bound(row->sources.begin(), row->sources.end(), source,
                                         [](const LevelBucket& b, int s) { return b.source < s; });
        bucket = &*row->sources.insert(at, std::move(made));
    }
    const bool first = bucket->count == 0;
    // The >= lets the frame added later win among equal times, so lastRaw follows archive order on
    // ties.
    const bool latest = first || t >= bucket->last;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int raw = ReadRaw(*params[i], buffer);
        ParameterExtremes& e = bucket->parameters[i];
        if (first) {
            e = ParameterExtremes{raw, t, raw, t, raw};
            continue;
        }
        // Same tie rule as MergeBucket: an equal value at an earlier time moves minTime, and
        // likewise maxTime below.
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
    // m_finest is ordered by kind and start, so the finest rows come out in time order within each
    // kind, which MergeRow relies on when it takes later rows as archived later.
    for (auto& [key, row] : m_finest)
        out.push_back(std::move(row));
    m_finest.clear();
    m_recent = {};
    m_frames = 0;
    // Each coarser grain from the one before it, row by row in time order.
    std::size_t begin = 0;
    // Each coarser grain merges only the previous grain's rows, the range [begin, end) of out;
    // since grains double, each coarser row absorbs at most two finer ones.
    for (std::size_t g = m_firstGrain + 1; g <= m_lastGrain; ++g) {
        const MissionTime grain = kLevelGrains[g];
        std::map<std::pair<int, MissionTime>, LevelRow> coarser;
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            const LevelRow& fine = out[i];
            // Rows are keyed by kind and floored start: 10-second rows at 30 and 40 go to the
            // 20-second rows at 20 and 40.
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
    // Every bucket is given its own row's grain and start, so finest and derived rows alike carry
    // consistent bucket fields.
    for (LevelRow& row : out)
        for (LevelBucket& bucket : row.sources) {
            bucket.grain = row.grain;
            bucket.start = row.start;
        }
    // The stable sort gives the ordering take() promises: kind, then grain, then start.
    std::stable_sort(out.begin(), out.end(), [](const LevelRow& a, const LevelRow& b) {
        return std::tuple(a.pduType, a.grain, a.start) < std::tuple(b.pduType, b.grain, b.start);
    });
    return out;
}

void LevelBatch::add(std::span<const std::uint8_t> kissFrame)
{
    // Only EPS and ADCS frames are held; the span views the caller's bytes without copying them.
    const FrameKey key = FrameKeyOf(kissFrame);
    if (HasRecords(key.pduType))
        m_frames.push_back({key.pduType, Held{kissFrame, key.time}});
}

std::vector<LevelBatch::Held> LevelBatch::ofKind(int pduType) const
{
    std::vector<Held> held;
    for (const auto& [kind, frame] : m_frames)
        if (kind == pduType)
            held.push_back(frame);
    const auto byTime = [](const Held& a, const Held& b) { return a.time < b.time; };
    // The sort is skipped when frames already arrive in time order; being stable, it keeps archive
    // order among equal times.
    if (!std::is_sorted(held.begin(), held.end(), byTime))
        std::stable_sort(held.begin(), held.end(), byTime);
    return held;
}

namespace {

// The records of a bucket in the count blocks read.
std::int64_t CountIn(const std::map<MissionTime, CountBlock>& blocks, MissionTime start, MissionTime grain)
{
    // The finest buckets of the block are summed: start 2600 with grain 40 falls in block 2560,
    // first index (2600 - 2560) / 10 = 4, four buckets, so counts 4 to 7 are added.
    const auto block = blocks.find(FloorTo(start, kCountBlockSeconds));
    if (block == blocks.end())
        return 0;
    const MissionTime finest = kLevelGrains.front();
    const auto first = static_cast<std::size_t>((start - block->first) / finest);
    // The length is capped at one block, since a bucket of a coarser grain does not fit in a
    // single block.
    const auto count = static_cast<std::size_t>(std::min(grain, kCountBlockSeconds) / finest);
    std::int64_t sum = 0;
    for (std::size_t i = first; i < first + count && i < kCountBlockBuckets; ++i)
        sum += block->second.counts[i];
    return sum;
}

// The buckets of one grain that a kind's frames fall in: each with the
// frames' range in the frames ordered by time, and what the batch does there.
struct Touched {
    MissionTime start = 0;
    // begin and end index the kind's frames as returned by ofKind, ordered by time.
    std::size_t begin = 0; // into the frames of the kind
    std::size_t end = 0;
    std::int64_t earlier = 0; // records archived before
    enum class Step : std::uint8_t {
        Nothing, // too few records for a row
        Merge,   // the row kept gets the batch's part
        Write,   // a new row of the batch's part alone
        Remake,  // a new row, made from every frame of the bucket
    } step = Step::Nothing;
};

} // namespace

void UpdateLevels(LevelStore& store, LevelBatch& batch, std::optional<MissionTime> batchFrom)
{
    for (const int pduType : {kEpsPduType, kAdcsPduType}) {
        // Frames are ordered by time, so each grain's touched buckets form consecutive runs built
        // in a single pass.
        const std::vector<LevelBatch::Held> frames = batch.ofKind(pduType);
        if (frames.empty())
            continue;
        // The buckets of every grain the frames fall in.
        std::array<std::vector<Touched>, kLevelGrainCount> touched;
        for (std::size_t g = 0; g < kLevelGrainCount; ++g)
            for (std::size_t i = 0; i < frames.size(); ++i) {
                // Times 5, 12 and 18 at grain 10 give bucket 0 over frames [0, 1) and bucket 10
                // over [1, 3).
                const MissionTime start = FloorTo(frames[i].time, kLevelGrains[g]);
                if (touched[g].empty() || touched[g].back().start != start)
                    touched[g].push_back(Touched{start, i, i});
                touched[g].back().end = i + 1;
            }
        // The counts of the finest buckets the frames fall in, archived before.
        std::vector<MissionTime> blockStarts;
        // The finest starts ascend, so comparing with the last block start is enough to drop
        // duplicates.
        for (const Touched& t : touched.front()) {
            const MissionTime start = FloorTo(t.start, kCountBlockSeconds);
            if (blockStarts.empty() || blockStarts.back() != start)
                blockStarts.push_back(start);
        }
        std::map<MissionTime, CountBlock> blocks;
        // The blocks are read before the batch is counted, so they hold only the records archived
        // earlier.
        store.readCountBlocks(pduType, blockStarts, [&](CountBlock&& block) {
            const MissionTime start = block.start;
            blocks.insert_or_assign(start, std::move(block));
        });

        // Which buckets keep a row, and the rows kept already, read at once.
        std::vector<std::pair<MissionTime, MissionTime>> keptStarts;
        for (std::size_t g = 0; g < kLevelGrainCount; ++g) {
            const MissionTime grain = kLevelGrains[g];
            for (Touched& t : touched[g]) {
                // Up to the block length a bucket's earlier records come from the counts, and only
                // a bucket already at kLevelRowRecords can have a row; a coarser bucket spans
                // several blocks, so its row is simply looked up.
                if (grain <= kCountBlockSeconds) {
                    t.earlier = CountIn(blocks, t.start, grain);
                    if (t.earlier >= kLevelRowRecords)
                        keptStarts.emplace_back(grain, t.start);
                } else {
                    keptStarts.emplace_back(grain, t.start);
                }
            }
        }
        std::array<std::map<MissionTime, LevelRow>, kLevelGrainCount> keptRows;
        store.readLevelRows(pduType, keptStarts, [&](LevelRow&& row) {
            const MissionTime start = row.start;
            // Rows from the store are indexed by their grain's position in kLevelGrains.
            keptRows[*GrainIndex(row.grain)].insert_or_assign(start, std::move(row));
        });
        // The records of the coarser buckets without a row, from their count
        // blocks, read at once.
        std::vector<MissionTime> coarseStarts;
        // Every block under a coarser bucket without a row is listed: grain 5120 at start 5120
        // needs blocks 5120 and 7680.
        for (std::size_t g = 0; g < kLevelGrainCount; ++g)
            if (kLevelGrains[g] > kCountBlockSeconds)
                for (const Touched& t : touched[g])
                    if (!keptRows[g].contains(t.start))
                        for (MissionTime b = t.start; b < t.start + kLevelGrains[g]; b += kCountBlockSeconds)
                            coarseStarts.push_back(b);
        std::sort(coarseStarts.begin(), coarseStarts.end());
        coarseStarts.erase(std::unique(coarseStarts.begin(), coarseStarts.end()), coarseStarts.end());
        std::map<MissionTime, std::int64_t> blockRecords;
        store.readCountBlocks(pduType, coarseStarts, [&](CountBlock&& block) {
            std::int64_t records = 0;
            for (const std::int64_t c : block.counts)
                records += c;
            blockRecords[block.start] = records;
        });
        std::array<std::map<std::size_t, LevelRow>, kLevelGrainCount> kept;
        for (std::size_t g = 0; g < kLevelGrainCount; ++g) {
            const MissionTime grain = kLevelGrains[g];
            std::map<MissionTime, LevelRow>& rows = keptRows[g];
            for (std::size_t i = 0; i < touched[g].size(); ++i) {
                Touched& t = touched[g][i];
                // A bucket with a stored row is merged into whatever its counts say.
                if (const auto found = rows.find(t.start); found != rows.end()) {
                    kept[g].emplace(i, std::move(found->second));
                    t.step = Touched::Step::Merge;
                    continue;
                }
                if (grain > kCountBlockSeconds) {
                    t.earlier = 0;
                    for (auto b = blockRecords.lower_bound(t.start);
                         b != blockRecords.end() && b->first < t.start + grain; ++b)
                        t.earlier += b->second;
                }
                const auto added = static_cast<std::int64_t>(t.end - t.begin);
                // With kLevelRowRecords at 180: 150 earlier plus 40 new gives Remake, 0 earlier
                // plus 200 new gives Write, and 100 plus 50 gives Nothing.
                if (t.earlier + added >= kLevelRowRecords)
                    t.step = t.earlier == 0 ? Touched::Step::Write : Touched::Step::Remake;
            }
        }

        // The batch's part of the buckets that need it, finest first: from
        // the parts of the bucket's halves where they were made, otherwise
        // from the frames themselves. The rows written.
        std::vector<LevelRow> writes;
        std::array<std::map<std::size_t, LevelRow>, kLevelGrainCount> parts;
        for (std::size_t g = 0; g < kLevelGrainCount; ++g) {
            // Finer and coarser touched buckets both ascend, so one child index walks each finer
            // list once per grain.
            std::size_t child = 0;
            for (std::size_t i = 0; i < touched[g].size(); ++i) {
                const Touched& t = touched[g][i];
                if (t.step == Touched::Step::Nothing)
                    continue;
                LevelRow part{kLevelGrains[g], pduType, t.start, 0, {}};
                // The builder covers grain g alone, so its take() yields rows of that grain only.
                LevelBuilder rest(g, g);
                const auto addFrames = [&](std::size_t begin, std::size_t end) {
                    for (std::size_t f = begin; f < end; ++f)
                        rest.add(frames[f].bytes);
                };
                if (g == 0) {
                    addFrames(t.begin, t.end);
                } else {
                    const std::vector<Touched>& finer = touched[g - 1];
                    // Finer buckets that begin before this bucket's frames belong to an earlier
                    // one and are skipped.
                    while (child < finer.size() && finer[child].begin < t.begin)
                        ++child;
                    // The finer buckets lying within this bucket's frames reuse their part where
                    // one was made; the rest feed their frames straight to the builder.
                    for (; child < finer.size() && finer[child].end <= t.end; ++child) {
                        if (const auto made = parts[g - 1].find(child); made != parts[g - 1].end())
                            MergeRow(part, made->second);
                        else
                            addFrames(finer[child].begin, finer[child].end);
                    }
                }
                for (const LevelRow& row : rest.take())
                    MergeRow(part, row);
                if (t.step == Touched::Step::Merge) {
                    LevelRow& row = kept[g].at(i);
                    // The batch's frames come after the stored row's in archive order, as MergeRow
                    // expects.
                    MergeRow(row, part);
                    writes.push_back(std::move(row));
                } else if (t.step == Touched::Step::Remake) {
                    // The frames counted before the batch (fewer than a row
                    // holds), then the batch's part.
                    LevelBuilder earlier(g, g);
                    // The end is inclusive: start 40 with grain 20 gives 59, and a batchFrom of 50
                    // stops it at 49.
                    MissionTime to = t.start + kLevelGrains[g] - 1;
                    if (batchFrom)
                        to = std::min(to, *batchFrom - 1);
                    store.forEachKeptFrame(pduType, t.start, to,
                                           [&](std::span<const std::uint8_t> frame) { earlier.add(frame); });
                    LevelRow row{kLevelGrains[g], pduType, t.start, 0, {}};
                    for (const LevelRow& made : earlier.take())
                        MergeRow(row, made);
                    MergeRow(row, part);
                    writes.push_back(std::move(row));
                } else {
                    writes.push_back(part);
                }
                // Parts are kept for the next grain to reuse; clearing grain g - 1 once g is done
                // holds at most two grains' parts at a time.
                parts[g].emplace(i, std::move(part));
            }
            if (g > 0)
                parts[g - 1].clear();
        }
        // Every row of the kind, of all grains, is written in a single call.
        store.writeLevelRows(writes);

        // The counts of the finest buckets, with the batch's.
        std::vector<CountBlock> counted;
        for (const Touched& t : touched.front()) {
            const MissionTime start = FloorTo(t.start, kCountBlockSeconds);
            auto [at, made] = blocks.try_emplace(start);
            if (made) {
                at->second.pduType = pduType;
                at->second.start = start;
            }
            // The finest bucket's index within its block: t.start 2600 in block 2560 gives (2600 -
            // 2560) / 10 = 4.
            at->second.counts[static_cast<std::size_t>((t.start - start) / kLevelGrains.front())] +=
                static_cast<std::int64_t>(t.end - t.begin);
            // One entry per touched block, in ascending order; each is copied from blocks only
            // after every count has been added.
            if (counted.empty() || counted.back().start != start)
                counted.push_back(CountBlock{pduType, start, {}});
        }
        for (CountBlock& block : counted)
            block = blocks.at(block.start);
        store.writeCountBlocks(counted);
    }
    // The batch is emptied once both kinds are written, and its spans are not used afterwards.
    batch.clear();
}

} // namespace orvex::archive
