// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry model of the simulator: four satellites in low orbits, each
// with two transceivers, sending EPS and ADCS frames on a fixed cadence.
// Values come from a small physical model (ground track, sun and eclipse,
// spin, magnetic field, battery) plus seeded noise, and are encoded through
// the parameter catalogue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex::sim {

// The image length of every frame: header and the longest payload (ADCS).
inline constexpr int kImageLength = 84;

// A parameter forced to one value over a window of the run, for known alarms.
struct Anomaly {
    int parameter = 0; // catalogue index
    double value = 0;  // engineering units, encoded as the catalogue encodes it
    // The window, in seconds after the run's start: [start, start + duration).
    std::int64_t startSeconds = 0;
    std::int64_t durationSeconds = 0;
    // The satellites A to D it applies to.
    std::array<bool, 4> satellites{true, true, true, true};
};

struct SimConfig {
    std::array<bool, 8> sources{true, true, true, true, true, true, true, true};
    bool eps = true;
    bool adcs = true;
    MissionTime start = 0;
    std::int64_t durationSeconds = 900;
    // Half seconds between two frames of one kind from one transceiver.
    std::int64_t cadenceHalfSeconds = 60;
    std::uint64_t seed = 1;
    // Applied in order after the model's values; a later one wins.
    std::vector<Anomaly> anomalies;
};

// Whether a frame of the satellite of source, sent at rawTime (half seconds),
// falls in the anomaly's window.
bool AnomalyApplies(const Anomaly& anomaly, const SimConfig& config, int source, std::uint32_t rawTime);

struct SimulatedFrame {
    std::vector<std::uint8_t> image; // FrameBuffer layout, index 1 = KISS command byte 0
    TelemetryKind kind = TelemetryKind::Eps;
    int source = 0;
    std::uint32_t rawTime = 0;
    // The values a decoder reads back from the image, by parameter index
    // (only the indices of this frame's kind are meaningful).
    std::array<double, kParameterCount + 1> truth{};
};

// The number of frames a run makes (to refuse absurd requests early).
std::int64_t PlannedFrameCount(const SimConfig& config);

// The frames of a run in time order, made one at a time: the memory a run
// takes does not grow with its length. The same config always gives the
// same frames.
class FrameStream {
public:
    explicit FrameStream(const SimConfig& config);
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // The next frame, or nothing after the last.
    std::optional<SimulatedFrame> next();

private:
    struct Lane;
    struct Run;
    SimConfig m_config;
    std::int64_t m_endHalf = 0;
    std::unique_ptr<Run> m_run;
};

// The truth CSV: the header "frame,kind,source,raw_time,time," then one
// column per parameter 1 to 73 named "Caption (unit)"; one row per frame,
// numbered from 1, empty cells for the parameters of the other kind. Values
// in the general number form.
std::string TruthCsvHeader();
void AppendTruthCsvRow(std::string& out, std::int64_t number, const SimulatedFrame& frame);

} // namespace orvex::sim
