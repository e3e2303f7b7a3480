// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the archive's packed forms (level rows, count blocks, frame
// blocks): bytes and unsigned varints, written and read with their bounds
// checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex::archive {

class PackedWriter {
public:
    explicit PackedWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void byte(unsigned value) { m_out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
    void varint(std::uint64_t value)
    {
        while (value >= 0x80) {
            byte(static_cast<unsigned>(value) | 0x80);
            value >>= 7;
        }
        byte(static_cast<unsigned>(value));
    }
    // A signed value, small whatever its sign.
    void signedVarint(std::int64_t value)
    {
        varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    void bytes(std::span<const std::uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }

private:
    std::vector<std::uint8_t>& m_out;
};

class PackedReader {
public:
    explicit PackedReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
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
    // An unsigned varint of at most 63 bits.
    std::int64_t varint() { return static_cast<std::int64_t>(bits(63) & (~std::uint64_t{0} >> 1)); }
    std::int64_t signedVarint()
    {
        const std::uint64_t value = bits(70);
        return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    }
    // The next count bytes; empty (and not ok) past the end.
    std::span<const std::uint8_t> bytes(std::size_t count)
    {
        if (count > m_bytes.size() - m_at) {
            m_ok = false;
            m_at = m_bytes.size();
            return {};
        }
        const std::span<const std::uint8_t> out = m_bytes.subspan(m_at, count);
        m_at += count;
        return out;
    }

private:
    // A varint's value, its bytes holding 7 bits each from the lowest, up to
    // shift limit bits; 0 and not ok for a longer one.
    std::uint64_t bits(int limit)
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < limit; shift += 7) {
            const unsigned b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        m_ok = false;
        return 0;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

} // namespace orvex::archive
