// SPDX-License-Identifier: GPL-3.0-or-later
#include "Simulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "NumberText.h"
#include "SeparatorPdu.h"
#include "SourceNames.h"
#include "SplitMix64.h"

namespace orvex::sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kEarthRadiusKm = 6371.0;
constexpr double kEarthRotationRadPerSecond = 2 * kPi / 86164.1;
// The ground station whose distance the ADCS reports as its target.
constexpr double kStationLatDeg = 47.3;
constexpr double kStationLonDeg = 8.5;

// The simulator's random numbers, from SplitMix64, so the frames of a seed
// are the same with every compiler and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_numbers(seed) {}
    std::uint64_t next() { return m_numbers.next(); }
    void discard(std::uint64_t n) { m_numbers.discard(n); }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Roughly normal: the sum of four uniforms, scaled to the deviation.
    double noise(double deviation)
    {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += uniform();
        return (sum - 2.0) * std::sqrt(3.0) * deviation;
    }
    bool chance(double p) { return uniform() < p; }

private:
    SplitMix64 m_numbers;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rotation about the body's Z axis by spin, after a tilt of the spin axis.
Vec3 ToBody(const Vec3& v, double spin, double tilt)
{
    // Tilt about X.
    const Vec3 t{v.x, v.y * std::cos(tilt) + v.z * std::sin(tilt),
                 -v.y * std::sin(tilt) + v.z * std::cos(tilt)};
    // Spin about Z.
    return {t.x * std::cos(spin) + t.y * std::sin(spin), -t.x * std::sin(spin) + t.y * std::cos(spin), t.z};
}

// What stays fixed for one satellite during a run.
struct Satellite {
    double periodSeconds;
    double altitudeKm;
    double inclination; // radians
    double phase;       // argument of latitude at the epoch, radians
    double raan;        // longitude of the ascending node at the epoch, radians
    double sunAngle;    // argument of latitude under the sun, radians
    double beta;        // sun's angle above the orbit plane, radians
    double spinRate;    // degrees per second about body Z
    double tilt;        // spin axis against nadir, radians
    int mode;           // Act ADCS Mode
    int determState;
    std::array<int, 5> sensors; // GA, MFSA, SUSEA, RWA, MATA
    double batteryOffset;
    double temperatureOffset;
    double wheelRpm;
};

Satellite MakeSatellite(int index, Random& random)
{
    Satellite s{};
    s.altitudeKm = 520 + 12 * index + random.uniform(-4, 4);
    const double r = kEarthRadiusKm + s.altitudeKm;
    s.periodSeconds = 2 * kPi * std::sqrt(r * r * r / 398600.4418);
    s.inclination = (97.4 + random.uniform(-0.3, 0.3)) * kDeg;
    s.phase = random.uniform(0, 2 * kPi);
    s.raan = random.uniform(0, 2 * kPi);
    s.sunAngle = random.uniform(0, 2 * kPi);
    s.beta = random.uniform(10, 30) * kDeg;
    static constexpr std::array<double, 4> kSpin{2.1, -1.4, 3.6, 0.7};
    s.spinRate = kSpin[static_cast<std::size_t>(index)] + random.uniform(-0.2, 0.2);
    s.tilt = random.uniform(15, 30) * kDeg;
    static constexpr std::array<int, 4> kMode{2, 1, 3, 2};
    s.mode = kMode[static_cast<std::size_t>(index)];
    s.determState = 1 + index % 3;
    for (auto& sensor : s.sensors)
        sensor = 1 + static_cast<int>(random.uniform(0, 2.999));
    s.batteryOffset = random.uniform(-0.05, 0.05);
    s.temperatureOffset = random.uniform(-2, 2);
    s.wheelRpm = index == 1 ? 0 : random.uniform(1200, 2400);
    return s;
}

double Wrap180(double degrees)
{
    degrees = std::fmod(degrees + 180.0, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees - 180.0;
}

// A first-order quantity over the orbit that approaches inSun while sunlit
// and inShadow in eclipse, periodic in steady state. theta is the orbit angle
// since leaving eclipse, sunArc the sunlit part of the orbit, tau the time
// constant as an orbit angle.
double PeriodicLag(double theta, double sunArc, double inSun, double inShadow, double tau)
{
    const double shadowArc = 2 * kPi - sunArc;
    const double a = std::exp(-sunArc / tau);
    const double b = std::exp(-shadowArc / tau);
    const double atExit = (inShadow * (1 - b) + b * inSun * (1 - a)) / (1 - a * b);
    const double atEntry = inSun - (inSun - atExit) * a;
    if (theta < sunArc)
        return inSun - (inSun - atExit) * std::exp(-theta / tau);
    return inShadow + (atEntry - inShadow) * std::exp(-(theta - sunArc) / tau);
}

// Everything the model knows about one satellite at one time.
struct State {
    double latDeg, lonDeg, altKm;
    bool sunlit;
    double theta;  // orbit angle since leaving eclipse
    double sunArc; // sunlit part of the orbit
    Vec3 sunBody;  // unit vector, body frame
    Vec3 nadirBody;
    Vec3 magBody; // nT
    double spin;  // radians
    double groundSunlit;
    double targetKm;
};

State StateAt(const Satellite& s, double t)
{
    State st{};
    const double u = s.phase + 2 * kPi * t / s.periodSeconds;
    const double lat = std::asin(std::sin(s.inclination) * std::sin(u));
    const double lonInOrbit = std::atan2(std::cos(s.inclination) * std::sin(u), std::cos(u));
    st.latDeg = lat / kDeg;
    st.lonDeg = Wrap180((lonInOrbit + s.raan - kEarthRotationRadPerSecond * t) / kDeg);
    st.altKm = s.altitudeKm + 9 * std::sin(u - 0.7);

    // The sun in the local frame (along track, orbit normal, nadir).
    const double alpha = u - s.sunAngle;
    const Vec3 sunLocal{-std::cos(s.beta) * std::sin(alpha), std::sin(s.beta),
                        -std::cos(s.beta) * std::cos(alpha)};
    const double r = kEarthRadiusKm + st.altKm;
    const double earthAngularRadius = std::asin(kEarthRadiusKm / r);
    st.sunlit = sunLocal.z < std::cos(earthAngularRadius); // not behind the earth
    st.groundSunlit = std::max(0.0, -sunLocal.z);
    // The sunlit arc and the angle since leaving eclipse, for the lag models.
    const double cosLimit = -std::cos(earthAngularRadius) / std::cos(s.beta);
    const double halfShadow = kPi - std::acos(std::clamp(cosLimit, -1.0, 1.0));
    st.sunArc = 2 * kPi - 2 * halfShadow;
    double a = std::fmod(alpha, 2 * kPi);
    if (a < 0)
        a += 2 * kPi;
    // Eclipse is centred on alpha = pi; leaving it at pi + halfShadow.
    st.theta = std::fmod(a - (kPi + halfShadow) + 4 * kPi, 2 * kPi);

    st.spin = std::fmod(s.spinRate * kDeg * t, 2 * kPi);
    st.sunBody = ToBody(sunLocal, st.spin, s.tilt);
    st.nadirBody = ToBody({0, 0, 1}, st.spin, s.tilt);

    // A tilted dipole, roughly: north and down components in the local frame.
    const double scale = std::pow(kEarthRadiusKm / r, 3);
    const double magLat = lat + 9 * kDeg * std::cos(st.lonDeg * kDeg);
    const Vec3 north{std::cos(magLat) * 30000 * scale, 0, 2 * std::sin(magLat) * 30000 * scale};
    // The local frame's X runs along the track, which heads north on the
    // ascending half of the orbit.
    const double heading = std::cos(u) >= 0 ? 1.0 : -1.0;
    st.magBody = ToBody({heading * north.x, 0.08 * north.x, north.z}, st.spin, s.tilt);

    // Slant range to the ground station.
    const double lat1 = kStationLatDeg * kDeg;
    const double dLon = (st.lonDeg - kStationLonDeg) * kDeg;
    const double cosCentral =
        std::sin(lat1) * std::sin(lat) + std::cos(lat1) * std::cos(lat) * std::cos(dLon);
    st.targetKm = std::sqrt(kEarthRadiusKm * kEarthRadiusKm + r * r - 2 * kEarthRadiusKm * r * cosCentral);
    return st;
}

using Values = std::map<int, double>;

// The index of the catalogue row with this caption; a caption that is not in
// the catalogue does not compile. Runs of rows (the six solar currents, the
// three axes) are counted from their first row.
consteval int Row(std::string_view caption)
{
    for (const ParameterRow& param : ParameterCatalogue)
        if (param.caption == caption)
            return param.index;
    throw "no catalogue row has this caption";
}

// Face normals in the order X+, X-, Y+, Y-, Z+, Z-.
constexpr std::array<Vec3, 6> kFaces{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

Values EpsValues(const Satellite& s, const State& st, Random& random)
{
    Values v;
    static constexpr std::array<double, 6> kFaceMaxMa{320, 320, 320, 320, 180, 180};
    double solarTotal = 0;
    for (std::size_t f = 0; f < 6; ++f) {
        double current = 0;
        if (st.sunlit)
            current = kFaceMaxMa[f] * std::max(0.0, Dot(kFaces[f], st.sunBody));
        // Light the earth sends back to the faces that see it.
        current += 25 * st.groundSunlit * std::max(0.0, Dot(kFaces[f], st.nadirBody));
        current = std::max(0.0, current + random.noise(1.5));
        v[Row("Solar X+ Curr") + static_cast<int>(f)] = current;
        solarTotal += current;
    }
    v[Row("Main Solar Volt")] = st.sunlit ? 8.1 + 0.4 * std::min(1.0, solarTotal / 500) + random.noise(0.02)
                                          : std::max(0.0, 0.08 + random.noise(0.03));

    const double load = 260 + 40 * (s.mode == 1) + random.noise(6);
    const double bat0 = PeriodicLag(st.theta, st.sunArc, 8.21, 7.78, 1.1) + s.batteryOffset;
    const double bat1 = bat0 - 0.018 + random.noise(0.004);
    v[Row("Bat0 Volt")] = bat0 + random.noise(0.004);
    v[Row("Bat1 Volt")] = bat1;
    const double chargerIn = 0.46 * solarTotal;
    v[Row("Chrg 0 In Curr")] = std::max(0.0, chargerIn + random.noise(2));
    v[Row("Chrg 0 Out Curr")] = std::max(0.0, 0.91 * chargerIn * 2 + random.noise(3));
    v[Row("Chrg 1 In Curr")] = std::max(0.0, chargerIn * 0.98 + random.noise(2));
    v[Row("Chrg 1 Out Curr")] = std::max(0.0, 0.90 * chargerIn * 2 + random.noise(3));
    v[Row("Unreg Bus Volt")] = std::max(bat0, bat1) - 0.04 + random.noise(0.005);
    v[Row("3V3 Bus Volt")] = 3.30 + random.noise(0.008);
    v[Row("5V Bus Volt")] = 5.01 + random.noise(0.015);

    const double temp0 = PeriodicLag(st.theta, st.sunArc, 23.0, 3.5, 1.6) + s.temperatureOffset;
    v[Row("Bat0 Temp")] = temp0 + random.noise(0.15);
    v[Row("Bat1 Temp")] = temp0 - 1.2 + random.noise(0.15);
    v[Row("OBC Sens Temp")] = std::round(temp0 + 9 + random.noise(0.6));
    v[Row("OBC Curr")] = std::round(118 + 12 * (s.mode == 3) + random.noise(4));
    v[Row("OBC Volt")] = 3.29 + random.noise(0.006);

    // Net battery current: charging while the array gives more than the load.
    const double net = 0.85 * solarTotal - load;
    const double taper = st.sunlit ? 0.35 + 0.65 * std::exp(-st.theta / 1.4) : 1.0;
    for (const int first : {Row("Bat0 Chrg Curr"), Row("Bat1 Chrg Curr")}) {
        const double share = first == Row("Bat0 Chrg Curr") ? 0.52 : 0.48;
        v[first] = net > 0 ? std::max(0.0, share * net * taper + random.noise(2)) : 0.0;
        v[first + 1] = net < 0 ? std::max(0.0, -share * net + random.noise(2)) : 0.0;
    }
    return v;
}

Values AdcsValues(const Satellite& s, const State& st, Random& random)
{
    Values v;
    v[Row("Act ADCS Mode")] = s.mode;
    v[Row("Att Determ State")] = st.sunlit ? s.determState : s.determState + 1;
    for (std::size_t k = 0; k < 5; ++k)
        v[Row("Sensor GA") + static_cast<int>(k)] = s.sensors[k];
    v[Row("Auto Corr MFS")] = 1;
    v[Row("Auto Corr SUSE")] = st.sunlit ? 1 : 0;
    v[Row("Track IGRF MFS")] = 1;
    v[Row("Track Alb SUSE")] = st.sunlit ? 1 : 0;
    // Albedo flags: the sun sensor of a face that sees the sunlit earth.
    for (std::size_t f = 0; f < 6; ++f)
        v[Row("Albedo SUSE1") + static_cast<int>(f)] =
            (st.groundSunlit > 0.1 && Dot(kFaces[f], st.nadirBody) > 0.3) ? 1 : 0;
    v[Row("Auto Virt MFSA")] = 0;
    v[Row("Auto Virt SUSEA")] = st.sunlit ? 0 : 1;
    const double sunMagCos =
        st.sunlit ? Dot(st.sunBody, st.magBody) / std::max(1.0, std::sqrt(Dot(st.magBody, st.magBody))) : 0.0;
    v[Row("Narrow Vect")] = std::fabs(sunMagCos) > 0.985 ? 1 : 0;
    v[Row("Mismatch Vect")] = random.chance(0.03) ? 1 : 0;

    const double nutation = 0.25 * std::sin(st.spin * 0.5);
    v[Row("Spinrate X")] = nutation + random.noise(0.03);
    v[Row("Spinrate Y")] = 0.25 * std::cos(st.spin * 0.5) + random.noise(0.03);
    v[Row("Spinrate Z")] = s.spinRate + random.noise(0.04);
    v[Row("MagField X")] = st.magBody.x + random.noise(60);
    v[Row("MagField Y")] = st.magBody.y + random.noise(60);
    v[Row("MagFiled Z")] = st.magBody.z + random.noise(60);
    for (int k = 0; k < 3; ++k) {
        const double component = k == 0 ? st.sunBody.x : k == 1 ? st.sunBody.y : st.sunBody.z;
        v[Row("Sun Dir X") + k] = st.sunlit ? std::clamp(component + random.noise(0.004), -1.0, 1.0) : 0.0;
    }
    const bool wheels = s.wheelRpm > 0;
    for (int k = 0; k < 3; ++k) {
        v[Row("Torg RW X") + k] =
            wheels ? std::max(0.0, std::fabs(random.noise(14)) / Parameter(Row("Torg RW X")).divisor1) : 0.0;
        const double duty = s.mode == 1 ? random.uniform(0.4, 1.3) : std::fabs(random.noise(0.05));
        v[Row("Mag Moment X") + k] = duty;
        v[Row("Torq RW X MFR") + k] =
            wheels ? random.noise(600) / Parameter(Row("Torq RW X MFR")).divisor1 : 0.0;
    }
    v[Row("Rot RW X MFR")] = wheels ? s.wheelRpm + 40 * std::sin(st.theta) + random.noise(5) : 0.0;
    v[Row("Rot RW Y MFR")] = wheels ? s.wheelRpm * 0.8 - 30 * std::cos(st.theta) + random.noise(5) : 0.0;
    v[Row("Rot RW Z MFR")] = wheels ? -350 + 120 * std::sin(2 * st.theta) + random.noise(5) : 0.0;
    v[Row("SGP4 Lat")] = st.latDeg;
    v[Row("SGP4 Long")] = st.lonDeg;
    v[Row("SGP4 Alt")] = st.altKm;
    const double baseError = s.mode == 1 ? 35.0 : s.mode == 3 ? 2.0 : 6.0;
    v[Row("Att Err Angle")] =
        std::max(0.0, baseError + (st.sunlit ? 0.0 : 3.0) + random.noise(baseError * 0.2));
    // Byte 83 carries both the target distance's high byte and, in its bit 0,
    // the controls flag: the flag is bit 8 of the distance.
    const double distance = std::clamp(std::round(st.targetKm + random.noise(0.5)), 0.0, 65535.0);
    v[Row("Targ Distance")] = distance;
    v[Row("Controls Act")] = (static_cast<int>(distance) >> 8) & 1;
    return v;
}

// Bytes 3 to 19 are not read by the decoder: the satellite's call sign, the
// transceiver and a running frame number, as the transceivers send them.
void FillUnreadHeader(std::vector<std::uint8_t>& image, int source, std::uint32_t sequence)
{
    const std::string_view name = kSourceNames[static_cast<std::size_t>(source)];
    const auto open = name.find('(');
    const std::string_view call = name.substr(open + 1, 6);
    std::string text = std::string(call) + "/" + std::string(TransceiverName(source)) + "  ";
    for (std::size_t i = 0; i < 13 && i < text.size(); ++i)
        image[3 + i] = static_cast<std::uint8_t>(text[i]);
    for (int k = 0; k < 4; ++k)
        image[static_cast<std::size_t>(16 + k)] = static_cast<std::uint8_t>((sequence >> (8 * k)) & 0xFF);
}

// A TNC stream is cut at every separator: a frame must not hold one. Should
// the values happen to spell it, the 0C byte becomes 0D (one field moves by
// one step or a byte's weight; the truth is read back from the final image).
void BreakSeparators(std::vector<std::uint8_t>& image)
{
    for (std::size_t at = FindSeparatorPdu(image, 0); at != kSeparatorNotFound;
         at = FindSeparatorPdu(image, at + 1))
        image[at + 2] = 0x0D;
}

struct Slot {
    std::uint32_t rawTime;
    int source;
    TelemetryKind kind;
};

bool Later(const Slot& a, const Slot& b)
{
    if (a.rawTime != b.rawTime)
        return a.rawTime > b.rawTime;
    if (a.source != b.source)
        return a.source > b.source;
    return a.kind > b.kind;
}

} // namespace

bool AnomalyApplies(const Anomaly& anomaly, const SimConfig& config, int source, std::uint32_t rawTime)
{
    const std::int64_t from = 2 * (config.start + anomaly.startSeconds);
    const std::int64_t to = from + 2 * anomaly.durationSeconds;
    return anomaly.satellites[static_cast<std::size_t>(source / 2)] && rawTime >= from && rawTime < to;
}

std::int64_t PlannedFrameCount(const SimConfig& config)
{
    const std::int64_t perKind =
        config.cadenceHalfSeconds > 0
            ? (2 * config.durationSeconds + config.cadenceHalfSeconds - 1) / config.cadenceHalfSeconds
            : 0;
    const auto sources = std::count(config.sources.begin(), config.sources.end(), true);
    return perKind * sources * (int(config.eps) + int(config.adcs));
}

// One transceiver's frames of one kind: a slot every cadence from first, each
// sent up to a second late. Its jitters are the numbers its own generator,
// placed where the run's numbers reach this lane, gives in turn.
struct FrameStream::Lane {
    int source;
    TelemetryKind kind;
    std::int64_t next;      // the next slot, in half seconds
    std::int64_t remaining; // slots still to come
    Random jitter;
};

struct FrameStream::Run {
    explicit Run(std::uint64_t seed) : random(seed) {}
    Random random;
    std::array<Satellite, 4> satellites{};
    std::array<std::uint32_t, 8> sequence{};
    std::vector<Lane> lanes;
    // Slots taken from the lanes and not yet made into frames: a min-heap.
    std::vector<Slot> pending;
};

FrameStream::FrameStream(const SimConfig& config)
    : m_config(config), m_run(std::make_unique<Run>(config.seed))
{
    Run& run = *m_run;
    for (int i = 0; i < 4; ++i)
        run.satellites[static_cast<std::size_t>(i)] = MakeSatellite(i, run.random);

    // The schedule: each transceiver starts at its own offset; ADCS frames
    // fall half a cadence after EPS frames; arrival jitters by half seconds.
    // A lane's jitters are drawn one after the other in the order of the
    // transceivers and kinds, before the values of any frame.
    const std::int64_t cadence = config.cadenceHalfSeconds;
    const std::int64_t startHalf = 2 * config.start;
    m_endHalf = startHalf + 2 * config.durationSeconds;
    for (int source = 0; source < 8; ++source) {
        const auto offset = static_cast<std::int64_t>(run.random.uniform() * static_cast<double>(cadence));
        run.sequence[static_cast<std::size_t>(source)] = static_cast<std::uint32_t>(run.random.next() % 5000);
        if (!config.sources[static_cast<std::size_t>(source)])
            continue;
        for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
            if ((kind == TelemetryKind::Eps && !config.eps) || (kind == TelemetryKind::Adcs && !config.adcs))
                continue;
            const std::int64_t shift = kind == TelemetryKind::Adcs ? cadence / 2 : 0;
            const std::int64_t first = startHalf + (offset + shift) % cadence;
            const std::int64_t count = first < m_endHalf ? (m_endHalf - first + cadence - 1) / cadence : 0;
            run.lanes.push_back({source, kind, first, count, run.random});
            run.random.discard(static_cast<std::uint64_t>(count));
        }
    }
}

FrameStream::~FrameStream() = default;

std::optional<SimulatedFrame> FrameStream::next()
{
    Run& run = *m_run;
    // Every slot still in a lane is sent no earlier than the lane's next
    // slot: a pending slot before all of them is the next in time order
    // (then source, then kind).
    for (;;) {
        Lane* earliest = nullptr;
        for (Lane& lane : run.lanes)
            if (lane.remaining > 0 && (!earliest || lane.next < earliest->next))
                earliest = &lane;
        if (!run.pending.empty() && (!earliest || run.pending.front().rawTime < earliest->next))
            break;
        if (!earliest)
            return std::nullopt;
        const std::int64_t t = earliest->next;
        // A frame leaves up to a second after its slot, within the span.
        const auto jitter = static_cast<std::int64_t>(earliest->jitter.next() % 3);
        const std::int64_t sent = t + jitter < m_endHalf ? t + jitter : t;
        run.pending.push_back({static_cast<std::uint32_t>(sent), earliest->source, earliest->kind});
        std::push_heap(run.pending.begin(), run.pending.end(), Later);
        earliest->next += m_config.cadenceHalfSeconds;
        --earliest->remaining;
    }
    std::pop_heap(run.pending.begin(), run.pending.end(), Later);
    const Slot slot = run.pending.back();
    run.pending.pop_back();

    const std::uint32_t rawTime = slot.rawTime;
    const Satellite& satellite = run.satellites[static_cast<std::size_t>(slot.source / 2)];
    const State state = StateAt(satellite, static_cast<double>(rawTime) / 2.0);

    FrameContents desc;
    desc.source = slot.source;
    desc.pduType = slot.kind == TelemetryKind::Eps ? kEpsPduType : kAdcsPduType;
    auto& seq = run.sequence[static_cast<std::size_t>(slot.source)];
    desc.headerWordA = static_cast<int>(seq % 1024);
    desc.headerWordB = 0;
    desc.rawTime = rawTime;
    desc.values = slot.kind == TelemetryKind::Eps ? EpsValues(satellite, state, run.random)
                                                  : AdcsValues(satellite, state, run.random);
    desc.length = kImageLength;
    for (const Anomaly& anomaly : m_config.anomalies)
        if (Parameter(anomaly.parameter).kind == slot.kind &&
            AnomalyApplies(anomaly, m_config, slot.source, rawTime))
            desc.values[anomaly.parameter] = anomaly.value;

    SimulatedFrame frame;
    frame.image = BuildFrameImage(desc);
    FillUnreadHeader(frame.image, slot.source, seq);
    ++seq;
    BreakSeparators(frame.image);
    frame.kind = slot.kind;
    frame.source = slot.source;
    frame.rawTime = rawTime;
    FrameBufferBytes buffer{};
    std::copy(frame.image.begin(), frame.image.end(), buffer.begin());
    for (const ParameterRow& param : ParameterCatalogue)
        if (param.kind == slot.kind)
            frame.truth[static_cast<std::size_t>(param.index)] = DecodeValue(param, buffer);
    return frame;
}

std::string TruthCsvHeader()
{
    std::string out = "frame,kind,source,raw_time,time";
    for (const ParameterRow& param : ParameterCatalogue) {
        out += ',';
        out += CaptionWithUnit(param);
    }
    out += '\n';
    return out;
}

void AppendTruthCsvRow(std::string& out, std::int64_t number, const SimulatedFrame& frame)
{
    out += std::to_string(number);
    out += frame.kind == TelemetryKind::Eps ? ",eps," : ",adcs,";
    out += std::to_string(frame.source) + ',' + std::to_string(frame.rawTime) + ',' +
           TimestampText(MissionTimeFromRaw(frame.rawTime));
    for (const ParameterRow& param : ParameterCatalogue) {
        out += ',';
        if (param.kind == frame.kind)
            out += GeneralNumberText(frame.truth[static_cast<std::size_t>(param.index)]);
    }
    out += '\n';
}

} // namespace orvex::sim
