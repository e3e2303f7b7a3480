// SPDX-License-Identifier: GPL-3.0-or-later
// The little-endian field readers, ReadField, ReadFieldLE and HexByte, and
// the IndexError they throw.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "FrameBuffer.h"
#include "IndexError.h"
#include "ParameterCatalogue.h"

using namespace orvex;

namespace {

// Table-driven tests for the byte readers. ReadFieldLE reads bytes first..last of an array as a
// little-endian integer and returns -1 for a range it rejects, while ReadField gives std::nullopt
// in the same cases; both throw on an index past the array. The FieldCase rows cover signed and
// unsigned reads, the single byte that is always unsigned, a last of zero or below meaning the
// array's upper bound, and widths past eight bytes. The frame-buffer readers ReadS8, ReadU8,
// ReadS16 and ReadU16 are checked at an index among 0xEE neighbours and at the buffer bounds
// 0..610. IndexError is checked to carry the index, the range and its message, and HexByte to give
// two upper-case digits.
struct FieldCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int64_t first;
    std::int64_t last;
    bool isUnsigned;
    std::int64_t expected;
};

// Worked examples: {0x34, 0x12} reads as 0x12 * 256 + 0x34 = 0x1234, and signed {0x00, 0x80} has
// the top bit of its last byte set, giving -32768. Nine bytes go past 64 bits and give 0 from
// ReadFieldLE.
const FieldCase kFieldCases[] = {
    {"one byte", {0x10, 0x00, 0x00, 0x00}, 0, 3, true, 16},
    {"unsigned top bit of four bytes", {0x00, 0x00, 0x00, 0x80}, 0, 3, true, 2147483648LL},
    {"unsigned all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 3, true, 4294967295LL},
    {"signed all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 3, false, -1},
    {"signed two bytes negative", {0x00, 0x80}, 0, 1, false, -32768},
    {"unsigned two bytes", {0xFF, 0xFF}, 0, 1, true, 65535},
    {"little endian order", {0x34, 0x12}, 0, 1, true, 0x1234},
    {"inner range of a larger array", {0xAA, 0x01, 0x02, 0xBB}, 1, 2, true, 0x0201},
    {"single byte is unsigned even when signed", {0x00, 0xFF, 0x00}, 1, 1, false, 255},
    {"last 0 means the upper bound", {0x00, 0x80}, 0, 0, false, -32768},
    {"negative last means the upper bound", {0x01, 0x02, 0x03}, 0, -7, true, 0x030201},
    {"eight signed bytes", std::vector<std::uint8_t>(8, 0xFF), 0, 7, false, -1},
    {"nine bytes overflow to 0", std::vector<std::uint8_t>(9, 0x01), 0, 8, true, 0},
    {"last before first", {1, 2, 3}, 2, 1, true, -1},
    {"first negative", {1, 2, 3}, -1, 1, true, -1},
    {"empty array with last 0", {}, 0, 0, true, -1},
};

TEST(ReadFieldLE, ReadsLittleEndianFieldsAndRejectsBadRanges)
{
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFieldLE(c.bytes, c.first, c.last, c.isUnsigned), c.expected);
    }
}

TEST(ReadFieldLE, BadRangeGivesMinusOne)
{
    const std::vector<std::uint8_t> bytes{1, 2};
    EXPECT_EQ(ReadFieldLE(bytes, 3, 2, true), -1);
    EXPECT_EQ(ReadFieldLE(bytes, -1, 1, false), -1);
}

// An index past the array throws std::out_of_range instead of returning -1, and so does a range
// that starts after the end.
TEST(ReadFieldLE, IndexPastTheArrayThrows)
{
    const std::vector<std::uint8_t> bytes{1, 2};
    EXPECT_THROW(ReadFieldLE(bytes, 0, 2, true), std::out_of_range);
    EXPECT_THROW(ReadFieldLE(bytes, 5, 6, true), std::out_of_range);
}

// ReadField gives no value where ReadFieldLE gives a number that could be a
// field's value: a zero or a minus one read is told apart from no field.
TEST(ReadField, NoValueIsToldApartFromZeroAndMinusOne)
{
    // Eight unsigned 0xFF bytes would be 2^64 - 1, which is past the int64 range, so ReadField
    // gives no value where ReadFieldLE's result could be read as a field.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int64_t first;
        std::int64_t last;
        bool isUnsigned;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"a zero field", {0x00, 0x00}, 0, 1, true, 0},
        {"a minus one field", {0xFF, 0xFF}, 0, 1, false, -1},
        {"nine bytes", std::vector<std::uint8_t>(9, 0x01), 0, 8, true, std::nullopt},
        {"eight unsigned bytes past the signed range", std::vector<std::uint8_t>(8, 0xFF), 0, 7, true,
         std::nullopt},
        {"last before first", {1, 2, 3}, 2, 1, true, std::nullopt},
        {"first negative", {1, 2, 3}, -1, 1, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadField(c.bytes, c.first, c.last, c.isUnsigned), c.expected);
    }
}

// A read past the end is an error that says which index and which range, not
// a value.
TEST(IndexError, NamesTheIndexAndTheRange)
{
    // Returns the IndexError thrown by the call, or nothing if the call throws none.
    const auto caught = [](const std::function<void()>& read) -> std::optional<IndexError> {
        try {
            read();
        } catch (const IndexError& e) {
            return e;
        }
        return std::nullopt;
    };
    const std::vector<std::uint8_t> two{1, 2};
    // Valid frame-buffer indices are 0..610, as the expected ranges below show.
    const FrameBufferBytes buffer{};
    // ReadU16 at 610 also needs byte 611, so the error names 611, the first byte out of range.
    // Parameter indices start at 1, so 74 is reported against 1..73.
    const struct {
        const char* name;
        std::function<void()> read;
        std::int64_t index, low, high;
        const char* what;
    } cases[] = {
        {"field past a short array", [&] { ReadField(two, 0, 2, true); }, 2, 0, 1,
         "field index 2 outside 0..1"},
        {"U16 over the buffer's end", [&] { ReadU16(buffer, 610); }, 611, 0, 610,
         "frame buffer index 611 outside 0..610"},
        {"U8 before the buffer", [&] { ReadU8(buffer, -1); }, -1, 0, 610,
         "frame buffer index -1 outside 0..610"},
        {"parameter 74", [] { Parameter(74); }, 74, 1, 73, "parameter index 74 outside 1..73"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = caught(c.read);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->index(), c.index);
        EXPECT_EQ(error->low(), c.low);
        EXPECT_EQ(error->high(), c.high);
        EXPECT_STREQ(error->what(), c.what);
    }
}

using BufferReader = std::function<std::int64_t(const FrameBufferBytes&, int)>;

struct ReaderCase {
    const char* name;
    BufferReader read;
    std::vector<std::uint8_t> bytes; // placed from index 100
    std::int64_t expected;
};

// Each reader is wrapped in one signature so that one table can hold them all.
const BufferReader kS8 = [](const FrameBufferBytes& b, int i) { return ReadS8(b, i); };
const BufferReader kU8 = [](const FrameBufferBytes& b, int i) { return ReadU8(b, i); };
const BufferReader kS16 = [](const FrameBufferBytes& b, int i) { return ReadS16(b, i); };
const BufferReader kU16 = [](const FrameBufferBytes& b, int i) { return ReadU16(b, i); };

TEST(BufferReaders, ReadTheirFieldAtTheIndex)
{
    const ReaderCase cases[] = {
        {"S8 0x80", kS8, {0x80}, -128},
        {"S8 0x7F", kS8, {0x7F}, 127},
        {"S8 0xFF", kS8, {0xFF}, -1},
        {"U8 0xFF", kU8, {0xFF}, 255},
        {"U8 0x80", kU8, {0x80}, 128},
        {"S16 FF FF", kS16, {0xFF, 0xFF}, -1},
        {"S16 00 80", kS16, {0x00, 0x80}, -32768},
        {"S16 FF 7F", kS16, {0xFF, 0x7F}, 32767},
        {"U16 FF FF", kU16, {0xFF, 0xFF}, 65535},
        {"U16 10 27", kU16, {0x10, 0x27}, 10000},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbours that would change the result if a reader took one byte too many.
        FrameBufferBytes buffer{};
        buffer.fill(0xEE);
        for (std::size_t k = 0; k < c.bytes.size(); ++k)
            buffer[100 + k] = c.bytes[k];
        // Every reader gets index 100, where the case's bytes begin.
        EXPECT_EQ(c.read(buffer, 100), c.expected);
    }
}

TEST(BufferReaders, IndicesOutsideTheBufferThrow)
{
    // 610 is the last valid index. ReadU16 at 609 reads bytes 609 and 610 little-endian: 0x01 +
    // 0x42 * 256 = 0x4201.
    FrameBufferBytes buffer{};
    buffer[610] = 0x42;
    buffer[609] = 0x01;
    EXPECT_EQ(ReadU8(buffer, 610), 0x42);
    EXPECT_EQ(ReadU16(buffer, 609), 0x4201);

    // Every index here reaches at least one byte outside 0..610, including a 16-bit read that
    // starts at 610.
    const struct {
        const char* name;
        BufferReader read;
        int index;
    } cases[] = {
        {"U8 -1", kU8, -1},     {"U8 611", kU8, 611}, {"S8 611", kS8, 611},       {"S16 610", kS16, 610},
        {"U16 610", kU16, 610}, {"U16 -1", kU16, -1}, {"S16 32767", kS16, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.read(buffer, c.index), std::out_of_range);
    }
}

// Single digits get a leading zero, and digits above 9 come out upper-case.
TEST(HexByte, TwoUpperCaseDigits)
{
    const struct {
        std::uint8_t byte;
        const char* text;
    } cases[] = {{0, "00"}, {5, "05"}, {10, "0A"}, {16, "10"}, {171, "AB"}, {192, "C0"}, {255, "FF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(HexByte(c.byte), c.text);
    }
}

} // namespace
