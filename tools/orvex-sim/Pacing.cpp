// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pacing.h"

#include <algorithm>

namespace orvex::sim {

std::optional<Pace> PaceOfName(std::string_view name)
{
    if (name == "line")
        return Pace::Line;
    if (name == "real")
        return Pace::Real;
    return std::nullopt;
}

// Writes the single frame through WriteTelemetry, exactly as in a whole file. A TNC stream gets
// the separator before every frame but the first, so the pieces are joined, not terminated.
void AppendStreamFrame(std::vector<std::uint8_t>& stream, TelemetryFormat format,
                       std::span<const std::uint8_t> image, bool first, std::size_t tncPieceLength)
{
    const std::vector<std::uint8_t> bytes =
        WriteTelemetry(format, {std::vector<std::uint8_t>(image.begin(), image.end())}, tncPieceLength);
    if (format == TelemetryFormat::Tnc && !first)
        stream.insert(stream.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

// Only the first frame sets m_first. Later due times in real pace are counted from it.
void Pacer::frameStarts(std::size_t end, std::uint32_t rawTime)
{
    if (m_frames++ == 0)
        m_first = rawTime;
    m_time = rawTime;
    m_end = end;
}

// Line time is offset*1e6/kTncBytesPerSecond. In real pace the larger of that and (m_time-m_first)
// half seconds is used, and a raw time earlier than the first frame counts as zero.
std::chrono::microseconds Pacer::dueOf(std::size_t offset) const
{
    const std::chrono::microseconds line(static_cast<std::int64_t>(offset) * 1'000'000 / kTncBytesPerSecond);
    if (m_pace == Pace::Line || m_frames == 0)
        return line;
    const std::int64_t halfSeconds = static_cast<std::int64_t>(m_time) - m_first;
    return std::max(line, std::chrono::microseconds(std::max<std::int64_t>(halfSeconds, 0) * 500'000));
}

std::size_t Pacer::sliceEnd(std::size_t offset, std::size_t slice) const
{
    // The second term moves the slice at least one byte past offset even when slice is 0, but
    // never past m_end.
    return std::max(std::min(offset + slice, m_end), std::min(offset + 1, m_end));
}

// Example: three frames at raw times 0, 60 and 120 span 60 s with an average step of 30 s, so one
// pass repeats after 90 s, unless the line time is longer.
std::chrono::microseconds Pacer::period(std::size_t size) const
{
    const std::chrono::microseconds line(static_cast<std::int64_t>(size) * 1'000'000 / kTncBytesPerSecond);
    if (m_pace == Pace::Line || m_frames < 2)
        return line;
    const std::int64_t span = (static_cast<std::int64_t>(m_time) - m_first) * 500'000;
    const std::int64_t step = span / (m_frames - 1);
    return std::max(line, std::chrono::microseconds(span + step));
}

} // namespace orvex::sim
