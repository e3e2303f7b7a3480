#include "ParameterCatalogue.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvex {

const ParameterSpec& Parameter(int index)
{
    if (!IsParameterIndex(index))
        throw std::out_of_range("parameter index outside 1..73");
    return ParameterCatalogue[static_cast<std::size_t>(index - 1)];
}

int ReadRaw(const ParameterSpec& spec, const FrameBuffer& buffer)
{
    switch (spec.reader) {
    case FieldReader::S8: return ReadS8(buffer, spec.firstByte);
    case FieldReader::U8: return ReadU8(buffer, spec.firstByte);
    case FieldReader::S16: return ReadS16(buffer, spec.firstByte);
    case FieldReader::U16: return ReadU16(buffer, spec.firstByte);
    case FieldReader::Bit: return (ReadU8(buffer, spec.firstByte) >> spec.bit) & 1;
    }
    return 0;
}

double ValueOfRaw(const ParameterSpec& spec, int raw)
{
    double value = static_cast<double>(raw);
    if (spec.divisor1 != 1)
        value /= spec.divisor1;
    if (spec.divisor2 != 1)
        value /= spec.divisor2;
    return value;
}

double DecodeValue(const ParameterSpec& spec, const FrameBuffer& buffer)
{
    return ValueOfRaw(spec, ReadRaw(spec, buffer));
}

int RawMinimum(const ParameterSpec& spec)
{
    switch (spec.reader) {
    case FieldReader::S8: return -128;
    case FieldReader::S16: return -32768;
    default: return 0;
    }
}

int RawMaximum(const ParameterSpec& spec)
{
    switch (spec.reader) {
    case FieldReader::S8: return 127;
    case FieldReader::U8: return 255;
    case FieldReader::S16: return 32767;
    case FieldReader::U16: return 65535;
    case FieldReader::Bit: return 1;
    }
    return 0;
}

int EncodeValue(const ParameterSpec& spec, double value, FrameBuffer& buffer)
{
    double scaled = value * spec.divisor1 * spec.divisor2;
    if (!std::isfinite(scaled))
        scaled = 0;
    const int raw =
        static_cast<int>(std::clamp(std::round(scaled), double(RawMinimum(spec)), double(RawMaximum(spec))));
    auto& first = buffer.at(static_cast<std::size_t>(spec.firstByte));
    switch (spec.reader) {
    case FieldReader::S8:
    case FieldReader::U8: first = static_cast<std::uint8_t>(raw & 0xFF); break;
    case FieldReader::S16:
    case FieldReader::U16:
        first = static_cast<std::uint8_t>(raw & 0xFF);
        buffer.at(static_cast<std::size_t>(spec.firstByte) + 1) =
            static_cast<std::uint8_t>((raw >> 8) & 0xFF);
        break;
    case FieldReader::Bit: {
        const auto mask = static_cast<std::uint8_t>(1u << spec.bit);
        first = raw ? static_cast<std::uint8_t>(first | mask) : static_cast<std::uint8_t>(first & ~mask);
        break;
    }
    }
    return raw;
}

} // namespace orvex
