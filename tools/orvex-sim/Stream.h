// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated stream made frame by frame and written to an output: in
// blocks, or paced at the line rate or in real time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Pacing.h"
#include "SafeFiles.h"
#include "Simulation.h"

namespace orvex::sim {

// A write that failed, or an output that cannot be used: the message says
// which and why.
struct IoError {
    std::string message;
};

// Writes all bytes to fd, going on after an interruption; throws IoError
// naming name with the system's reason.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name);

// Bytes of a tenth of a second of line time: the slice written at once.
constexpr std::size_t kSlice = kTncBytesPerSecond / 10;
// Output that is not paced, and the truth CSV, go out in blocks of this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

using Clock = std::chrono::steady_clock;

// One pass of the stream, made frame by frame: each frame's bytes in the
// output format, with the pacer told where the frame lies in the stream.
class Pass {
public:
    explicit Pass(const Options& options)
        : m_frames(options.config), m_format(*options.format), m_pacer(options.pace)
    {
    }
    // The next frame's bytes in bytes (and its truth row appended to truth,
    // when given); false after the last frame.
    bool next(std::vector<std::uint8_t>& bytes, std::string* truth = nullptr)
    {
        const std::optional<SimulatedFrame> frame = m_frames.next();
        if (!frame)
            return false;
        bytes.clear();
        sim::AppendStreamFrame(bytes, m_format, frame->image, m_count == 0);
        ++m_count;
        if (truth)
            AppendTruthCsvRow(*truth, m_count, *frame);
        m_start = m_size;
        m_size += bytes.size();
        m_pacer.frameStarts(m_size, frame->rawTime);
        return true;
    }
    // The stream offset of the current frame's first byte.
    std::size_t frameStart() const { return m_start; }
    // The bytes of the stream so far, the current frame included.
    std::size_t size() const { return m_size; }
    std::int64_t count() const { return m_count; }
    const sim::Pacer& pacer() const { return m_pacer; }

private:
    FrameStream m_frames;
    TelemetryFormat m_format;
    sim::Pacer m_pacer;
    std::int64_t m_count = 0;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

// The frames and bytes of one pass.
struct Totals {
    std::int64_t frames = 0;
    std::size_t bytes = 0;
};

// Where the stream goes: written in blocks by write, or, paced, in slices
// to fd, each when the pacer says it is due; with loop, again from the start
// each time the stream ends.
struct Output {
    std::function<void(std::span<const std::uint8_t>)> write;
    int fd = -1;
    std::string name;
    bool paced = false;
    bool loop = false;
};

// Writes the stream to output and the truth CSV of its first pass to truth
// (when given). afterFirstPass runs once the first pass is written.
Totals WriteStream(const Options& options, const Output& output, ReplacingFile* truth,
                   const std::function<void()>& afterFirstPass);

} // namespace orvex::sim
