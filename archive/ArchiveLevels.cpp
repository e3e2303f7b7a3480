// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveLevels.h"

#include <algorithm>

#include "FrameHeader.h"

namespace orvex::archive {

namespace {

// Where a parameter's raw value lies, packed for the loop over every frame.
struct Field {
    std::uint16_t firstByte;
    FieldReader reader;
    std::uint8_t bit;
};

// ReadRaw for a field that lies within the buffer (every catalogue field
// does), without its checks: little-endian words, signed ones extended.
int RawOf(const Field& field, const FrameBufferBytes& buffer)
{
    const std::uint8_t* at = buffer.data() + field.firstByte;
    switch (field.reader) {
    case FieldReader::S8: return static_cast<std::int8_t>(at[0]);
    case FieldReader::U8: return at[0];
    case FieldReader::S16: return static_cast<std::int16_t>(at[0] | at[1] << 8);
    case FieldReader::U16: return at[0] | at[1] << 8;
    case FieldReader::Bit: return (at[0] >> field.bit) & 1;
    }
    return 0;
}

struct KindLists {
    std::vector<int> eps;
    std::vector<int> adcs;
    std::vector<Field> epsFields;
    std::vector<Field> adcsFields;
    std::array<int, kParameterCount + 1> slot{};
    KindLists()
    {
        for (const ParameterRow& param : ParameterCatalogue) {
            const bool eps = param.kind == TelemetryKind::Eps;
            std::vector<int>& list = eps ? this->eps : adcs;
            slot[static_cast<std::size_t>(param.index)] = static_cast<int>(list.size());
            list.push_back(param.index);
            (eps ? epsFields : adcsFields)
                .push_back(Field{static_cast<std::uint16_t>(param.firstByte), param.reader,
                                 static_cast<std::uint8_t>(param.bit)});
        }
    }
};

const KindLists& Lists()
{
    static const KindLists lists;
    return lists;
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

MissionTime FloorTo(MissionTime t, MissionTime grain)
{
    return t >= 0 ? t / grain * grain : -((-t + grain - 1) / grain) * grain;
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

// Per parameter: the minimum, maximum and last raw value (one byte for an
// 8-bit or single-bit field, two for a 16-bit one, low byte first), then the
// offsets of the minimum's and the maximum's time from the bucket's start
// (one byte for buckets of up to 256 seconds, two otherwise).
std::vector<std::uint8_t> EncodeExtremes(const LevelBucket& bucket)
{
    const std::span<const int> list = KindParameters(KindOfPduType(bucket.pduType));
    const bool wideOffsets = bucket.grain > 256;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(list.size() * 10);
    auto put = [&](unsigned value, bool wide) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        if (wide)
            bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ParameterRow& param = Parameter(list[i]);
        const ParameterExtremes& e = bucket.parameters.at(i);
        for (const int raw : {e.minRaw, e.maxRaw, e.lastRaw})
            put(static_cast<unsigned>(raw), Wide(param));
        put(static_cast<unsigned>(e.minTime - bucket.start), wideOffsets);
        put(static_cast<unsigned>(e.maxTime - bucket.start), wideOffsets);
    }
    return bytes;
}

bool DecodeExtremes(LevelBucket& bucket, std::span<const std::uint8_t> bytes)
{
    const std::span<const int> list = KindParameters(KindOfPduType(bucket.pduType));
    const bool wideOffsets = bucket.grain > 256;
    std::size_t at = 0;
    auto get = [&](bool wide) {
        unsigned value = bytes[at++];
        if (wide)
            value |= static_cast<unsigned>(bytes[at++]) << 8;
        return value;
    };
    std::size_t expected = 0;
    for (const int index : list)
        expected += (Wide(Parameter(index)) ? 6 : 3) + (wideOffsets ? 4 : 2);
    if (bytes.size() != expected)
        return false;
    bucket.parameters.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ParameterRow& param = Parameter(list[i]);
        ParameterExtremes& e = bucket.parameters[i];
        e.minRaw = FromBits(param, get(Wide(param)));
        e.maxRaw = FromBits(param, get(Wide(param)));
        e.lastRaw = FromBits(param, get(Wide(param)));
        e.minTime = bucket.start + get(wideOffsets);
        e.maxTime = bucket.start + get(wideOffsets);
    }
    return true;
}

void LevelBuilder::add(std::span<const std::uint8_t> kissFrame)
{
    // As the export decodes a kept frame: the frame placed from index 1,
    // every other byte 0 (those of a longer frame before are cleared).
    const std::size_t kept = std::min(kissFrame.size(), m_buffer.size() - kKissCommandIndex);
    std::copy_n(kissFrame.begin(), kept, m_buffer.begin() + kKissCommandIndex);
    if (m_kept > kept)
        std::fill(m_buffer.begin() + kKissCommandIndex + kept, m_buffer.begin() + kKissCommandIndex + m_kept,
                  std::uint8_t{0});
    m_kept = kept;
    const FrameHeader header = *ReadFrameHeader(m_buffer);
    if (header.pduType != kEpsPduType && header.pduType != kAdcsPduType)
        return;
    const MissionTime grain = kLevelGrains.front();
    const MissionTime start = FloorTo(header.time, grain);
    const int source = m_buffer[kSourceIndex];
    const TelemetryKind kind = KindOfPduType(header.pduType);
    const std::vector<Field>& fields = kind == TelemetryKind::Eps ? Lists().epsFields : Lists().adcsFields;
    // Frames of one bucket come together: the last bucket of each kind and
    // source is at hand without a look-up.
    LevelBucket*& recent = m_recent[kind == TelemetryKind::Eps ? 0 : 1][static_cast<std::size_t>(source)];
    if (!recent || recent->start != start) {
        const auto [at, made] = m_finest.try_emplace({header.pduType, start, source});
        recent = &at->second;
        if (made) {
            *recent = LevelBucket{grain, start, source, header.pduType, 0, header.time, header.time, {}};
            recent->parameters.resize(fields.size());
        }
    }
    LevelBucket& bucket = *recent;
    const MissionTime t = header.time;
    const bool first = bucket.count == 0;
    const bool latest = first || t >= bucket.last;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int raw = RawOf(fields[i], m_buffer);
        ParameterExtremes& e = bucket.parameters[i];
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
    ++bucket.count;
    bucket.first = std::min(bucket.first, t);
    bucket.last = std::max(bucket.last, t);
}

std::vector<LevelBucket> LevelBuilder::take()
{
    std::vector<LevelBucket> out;
    out.reserve(m_finest.size() * 5 / 4 + 8);
    for (auto& [key, bucket] : m_finest)
        out.push_back(std::move(bucket));
    m_finest.clear();
    m_recent = {};
    // Each coarser grain from the one before it, bucket by bucket in time order.
    std::size_t begin = 0;
    for (std::size_t g = 1; g < kLevelGrains.size(); ++g) {
        const MissionTime grain = kLevelGrains[g];
        std::map<std::tuple<int, MissionTime, int>, LevelBucket> coarser;
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            const LevelBucket& fine = out[i];
            const MissionTime start = FloorTo(fine.start, grain);
            const auto [at, made] = coarser.try_emplace({fine.pduType, start, fine.source});
            if (made) {
                at->second = fine;
                at->second.grain = grain;
                at->second.start = start;
            } else {
                MergeBucket(at->second, fine);
            }
        }
        begin = end;
        for (auto& [key, bucket] : coarser)
            out.push_back(std::move(bucket));
    }
    return out;
}

} // namespace orvex::archive
