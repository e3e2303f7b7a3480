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

std::vector<std::size_t> FrameEnds(TelemetryFormat format,
                                   const std::vector<std::vector<std::uint8_t>>& images,
                                   std::size_t tncPieceLength)
{
    // Each writer puts the frames one after the other; a TNC stream joins its
    // pieces with the separator.
    std::vector<std::size_t> ends;
    ends.reserve(images.size());
    std::size_t end = 0;
    for (const auto& image : images) {
        if (format == TelemetryFormat::Tnc)
            end += (ends.empty() ? 0 : kSeparatorPdu.size()) + tncPieceLength;
        else
            end += WriteTelemetry(format, {image}, tncPieceLength).size();
        ends.push_back(end);
    }
    return ends;
}

Pacer::Pacer(Pace pace, std::vector<std::size_t> frameEnds, std::vector<std::uint32_t> rawTimes)
    : m_pace(pace), m_ends(std::move(frameEnds)), m_times(std::move(rawTimes))
{
}

std::size_t Pacer::frameAt(std::size_t offset) const
{
    return static_cast<std::size_t>(std::upper_bound(m_ends.begin(), m_ends.end(), offset) - m_ends.begin());
}

std::chrono::microseconds Pacer::dueOf(std::size_t offset) const
{
    const std::chrono::microseconds line(static_cast<std::int64_t>(offset) * 1'000'000 / kTncBytesPerSecond);
    if (m_pace == Pace::Line || m_times.empty())
        return line;
    const std::size_t frame = std::min(frameAt(offset), m_times.size() - 1);
    const std::int64_t halfSeconds = static_cast<std::int64_t>(m_times[frame]) - m_times.front();
    return std::max(line, std::chrono::microseconds(std::max<std::int64_t>(halfSeconds, 0) * 500'000));
}

std::chrono::microseconds Pacer::period(std::size_t size) const
{
    const std::chrono::microseconds line(static_cast<std::int64_t>(size) * 1'000'000 / kTncBytesPerSecond);
    if (m_pace == Pace::Line || m_times.size() < 2)
        return line;
    const std::int64_t span = (static_cast<std::int64_t>(m_times.back()) - m_times.front()) * 500'000;
    const std::int64_t step = span / static_cast<std::int64_t>(m_times.size() - 1);
    return std::max(line, std::chrono::microseconds(span + step));
}

std::size_t Pacer::sliceEnd(std::size_t offset, std::size_t slice, std::size_t size) const
{
    std::size_t end = std::min(offset + slice, size);
    if (m_pace == Pace::Real) {
        const std::size_t frame = frameAt(offset);
        if (frame < m_ends.size())
            end = std::min(end, m_ends[frame]);
    }
    return std::max(end, std::min(offset + 1, size));
}

} // namespace orvex::sim
