// SPDX-License-Identifier: GPL-3.0-or-later
#include "Station.h"

#include <QCoreApplication>

#include <thread>

#include "AppFolders.h"
#include "Guarded.h"
#include "IsoTime.h"
#include "Limits.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "PostgresArchive.h"
#include "SafeFiles.h"
#include "SourceNames.h"
#include "orvex_version.h"

namespace orvex::station {

namespace {

// A serial device that closed by itself is opened again this often.
constexpr int kReopenSeconds = 5;
// The frames and bytes the station's own decoder state keeps: it lists
// nothing, so a small ceiling keeps its memory small over months.
constexpr std::size_t kStationFrameCeiling = 4096;
// 16 << 20 is 16,777,216 bytes (16 MiB). This is the byte counterpart of the frame ceiling, and
// start hands both to the controller.
constexpr std::size_t kStationByteCeiling = std::size_t{16} << 20;
// How long stopping waits for the archive and for the broker, at the same
// time: well within the 5 seconds a service manager is promised.
constexpr auto kArchiveFinish = std::chrono::milliseconds(2500);
// stop runs the archive's finish and the broker's finish side by side. When each keeps its own
// bound, stopping waits about the longer of the two, 2.5 s, not their 4.5 s sum.
constexpr auto kMqttFinish = std::chrono::milliseconds(2000);

// "A COM0" for sources 0 to 7, "source 9" for any other.
std::string SourceText(int source)
{
    // Any number outside 0 to kSourceCount-1, negative ones included, is shown as a plain number,
    // so SatelliteLetter and TransceiverName only see valid sources. For example, -1 gives "source
    // -1".
    if (source < 0 || source >= kSourceCount)
        return "source " + std::to_string(source);
    return std::string(1, SatelliteLetter(source)) + " " + std::string(TransceiverName(source));
}

// A value as the panel shows it, with its unit.
std::string ValueText(const ParameterRow& param, double value)
{
    std::string text = DisplayText(param.display, value);
    // A parameter without a unit gets no trailing space.
    if (!param.unit.empty())
        text += " " + std::string(param.unit);
    return text;
}

std::string EpisodeLine(const EpisodeEvent& event)
{
    const AlarmEpisode& e = event.episode;
    const ParameterRow& param = Parameter(e.parameter);
    std::string line = std::string("alarm ") + EpisodeChangeName(event.change) + ": " +
                       std::string(LevelName(e.level)) + " " + std::string(param.caption);
    // A closed episode is summed up once: the span from its first record to its last, the record
    // count (singular for exactly 1) and the worst value it reached.
    if (event.change == EpisodeChange::Closed)
        return line + " on " + SourceText(e.source) + ", " + IsoTimeText(e.first) + " to " +
               IsoTimeText(e.last) + ", " + std::to_string(e.records) +
               (e.records == 1 ? " record" : " records") + ", worst " + ValueText(param, e.worst);
    // Any other change gives the worst value so far and the time of the latest record.
    return line + " " + ValueText(param, e.worst) + " on " + SourceText(e.source) + " at " +
           IsoTimeText(e.last);
}

// The texts the framing writes after every receive event (the byte counter)
// and once a reception (the window's ceiling): the status line says those.
bool IsRoutineStatus(const std::string& text)
{
    // The byte counter is recognised by a fragment anywhere in the text. The ceiling note is
    // recognised only as a prefix, because rfind at position 0 is a starts-with test.
    return text.find(" Bytes received ") != std::string::npos ||
           text.rfind("the hex list and the frame log", 0) == 0;
}

const char* PortWord(IndicatorState state)
{
    switch (state) {
    case IndicatorState::Idle: return "idle";
    case IndicatorState::Receiving: return "receiving";
    case IndicatorState::Stale: return "stale";
    case IndicatorState::Failing: return "not connected";
    }
    // Reached only for a value outside the four listed states.
    return "";
}

} // namespace

// The live transport with the bytes it delivered counted in 64 bits.
class CountingTransport : public LiveTransport {
public:
    // The wrapper installs its own handlers on the inner transport, so every event passes through
    // here. Bytes are counted before they are handed on; failures, line events and state changes
    // are forwarded unchanged.
    explicit CountingTransport(std::shared_ptr<LiveTransport> inner) : m_inner(std::move(inner))
    {
        Handlers handlers;
        handlers.bytesArrived = [this](const QByteArray& bytes) {
            m_bytes += static_cast<std::uint64_t>(bytes.size());
            notifyBytes(bytes);
        };
        handlers.failed = [this](const QString& reason) { notifyFailure(reason); };
        handlers.lineEvent = [this](int code) { notifyLineEvent(code); };
        handlers.stateChanged = [this](State state) { notifyState(state); };
        m_inner->setHandlers(std::move(handlers));
    }
    // The handlers capture this, and m_inner is shared and may outlive the wrapper. Clearing the
    // handlers stops a later event from calling into a destroyed object.
    ~CountingTransport() override { m_inner->setHandlers({}); }

    void open() override { m_inner->open(); }
    void close() override { m_inner->close(); }
    State state() const override { return m_inner->state(); }
    QString deviceName() const override { return m_inner->deviceName(); }
    // Read by statusLine for the byte total.
    std::uint64_t bytes() const { return m_bytes; }

private:
    std::shared_ptr<LiveTransport> m_inner;
    std::uint64_t m_bytes = 0;
};

// The decoder state is made and initialised here, but no source is opened until start. The tick
// fires every 1000 ms and runs only while the controller enables it. The status timer's period is
// statusSeconds times 1000 (60 gives 60000 ms), and it starts in start. Both timer callbacks run
// inside Guarded.
Station::Station(StationOptions options, StationSettings settings, Report report)
    : m_options(std::move(options)), m_settings(std::move(settings)), m_report(std::move(report)),
      m_state(std::make_unique<DecoderState>()), m_publication(m_settings.station)
{
    InitialiseDecoder(*m_state);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { Guarded([&] { tick(); }); });
    m_statusTimer.setInterval(m_options.statusSeconds * 1000);
    connect(&m_statusTimer, &QTimer::timeout, this,
            [this] { Guarded([&] { m_report("status: " + statusLine()); }); });
}

Station::~Station()
{
    // Called with no reason, so no "stopping on" line is written. The final "stopped" line still
    // appears if start got as far as creating the controller.
    stop({});
}

std::optional<StartProblem> Station::start()
{
    // The checks run in this order: source, MQTT address, limits. The first failure returns before
    // any link is opened. A refused source or a bad MQTT address gets StartProblem's default
    // status 2; unreadable limits get 1.
    m_choice = ChooseLiveSource(m_settings.tncPort, m_settings.tncFraming);
    if (m_choice.kind == LiveSourceChoice::Kind::Refused)
        return StartProblem{"TNC_PORT " + PrintableName(m_choice.device.toStdString()) + ": " +
                            m_choice.problem.toStdString()};
    std::optional<MqttLocation> mqtt;
    if (!m_settings.mqtt.empty()) {
        MqttLocationResult parsed = ParseMqttLocation(m_settings.mqtt);
        if (!parsed.location)
            return StartProblem{"MQTT: " + parsed.problem};
        mqtt = std::move(parsed.location);
    }
    if (std::string problem; !loadLimits(true, &problem))
        return StartProblem{"the limits cannot be read: " + problem, 1};

    // The controller only ever sees the counting wrapper, so every byte it receives has already
    // been counted for the status line.
    m_transport = std::make_shared<CountingTransport>(MakeLiveTransport(m_choice));
    m_controller =
        std::make_unique<LiveSourceController>(*m_state, *this, *this, *m_transport, m_choice.framing);
    m_controller->setCaptureFolder(QString::fromStdString(m_settings.captureFolder));
    m_controller->setStaleSeconds(m_settings.staleSeconds);
    m_controller->setFrameCeiling(kStationFrameCeiling);
    m_controller->setByteCeiling(kStationByteCeiling);
    m_controller->framing().setDropDecodedPieces(true);
    if (!m_settings.archive.empty()) {
        // The controller gets a plain pointer to the archive. m_controller is declared after
        // m_archive, so it is destroyed first and never outlives the archive it points to.
        m_archive = std::make_unique<ArchiveLink>(m_settings.archive, m_settings.station);
        m_controller->setArchive(m_archive.get());
    }
    if (mqtt)
        m_publication.publishTo(std::move(*mqtt));
    // Every record the publication sees is also judged. The episode changes that the alarm watch
    // returns go to tell, which both reports and publishes them.
    m_publication.setRecordObserver(
        [this](TelemetryKind kind, const TelemetryRecord& record) { tell(m_alarms.add(kind, record)); });
    // Each frame the controller hands over is counted and then passed to the publication.
    m_controller->setFrameListener(
        [this](std::span<const std::uint8_t> frame, std::int64_t receivedMs) { onFrame(frame, receivedMs); });

    const std::string framing = m_choice.framing == LiveFramingKind::Kiss ? "KISS" : "PDU";
    m_report(
        ToolVersionLine("orvex-station") + " started: source " +
        PrintableName(m_transport->deviceName().toStdString()) + " (" + framing + "), capture " +
        (m_settings.captureFolder.empty() ? std::string("off") : PrintableName(m_settings.captureFolder)) +
        ", archive " +
        (m_archive ? PrintableName(archive::LocationWithoutPassword(m_settings.archive))
                   : std::string("off")) +
        ", MQTT " +
        (m_publication.publisher() ? m_publication.publisher()->location().shown() : std::string("off")) +
        ", station " + PrintableName(m_settings.station));
    // Receiving is switched on only after the capture, the archive and the listeners are attached
    // and the start line is written.
    m_controller->setReceiving(true);
    m_statusTimer.start();
    return std::nullopt;
}

bool Station::loadLimits(bool starting, std::string* problem)
{
    LimitsLookup lookup;
    // --limits, when given, is looked up instead of LIMITS_PATH.
    lookup.chosenFile = !m_options.limitsFile.empty() ? m_options.limitsFile : m_settings.limitsPath;
    lookup.userDirectory = UserConfigurationDirectory();
    lookup.programDirectory = QCoreApplication::applicationDirPath().toStdString();
    LoadedLimits loaded = LoadLimits(lookup);
    // At start with a missing chosen file, the problems are not printed. The last one is handed
    // back through problem and reaches standard error. On a reload, every problem is printed.
    if (!loaded.chosenFileMissing || !starting)
        for (const std::string& line : loaded.problems)
            m_report("limits: " + PrintableName(line));
    // A missing chosen file returns before m_limits or the alarm watch is touched, so the previous
    // table stays in force.
    if (loaded.chosenFileMissing) {
        if (problem && !loaded.problems.empty())
            *problem = PrintableName(loaded.problems.back());
        if (!starting)
            m_report("limits: kept as they were");
        return false;
    }
    std::string files;
    for (const std::string& file : loaded.files)
        files += (files.empty() ? "" : ", ") + PrintableName(file);
    m_report(std::string(starting ? "limits read from " : "limits read again from ") +
             (files.empty() ? std::string("no file: no record is judged") : files));
    // The table is replaced before the alarm watch is told. Any episodes changed by the new limits
    // are then reported and published.
    m_limits = std::move(loaded.table);
    tell(m_alarms.limitsChanged());
    return true;
}

void Station::tell(const std::vector<EpisodeEvent>& events)
{
    // For each event, the report line comes first and the publication second.
    for (const EpisodeEvent& event : events) {
        m_report(EpisodeLine(event));
        m_publication.publish(event);
    }
}

void Station::reloadLimits()
{
    loadLimits(false, nullptr);
}

void Station::stop(const std::string& why)
{
    // Only the first call does anything. A repeat, or a call made before start created the
    // controller, returns at once, so both the signal path and the destructor can call it.
    if (m_stopped || !m_controller)
        return;
    m_stopped = true;
    if (!why.empty())
        m_report("stopping on " + why);
    // The timers stop first, so no tick reopens the source and no status line appears while the
    // links wind down.
    m_tick.stop();
    m_statusTimer.stop();
    // The frame in hand is finished and captured; the capture is closed.
    Guarded([&] { m_controller->setReceiving(false); });
    // The archive's queue and the broker's goodbye, at the same time.
    std::string archiveLeft;
    // archiveLeft is captured by reference and only read after join, once the thread has finished
    // writing it.
    std::thread archiveEnd([&] {
        if (m_archive)
            archiveLeft = m_archive->finish(kArchiveFinish);
    });
    MqttPublisher* mqtt = m_publication.publisher();
    // An empty text means nothing was left unpublished.
    const std::string mqttLeft = mqtt ? mqtt->finish(kMqttFinish) : std::string();
    archiveEnd.join();
    std::string line =
        "stopped: " + std::to_string(m_frames) + (m_frames == 1 ? " frame" : " frames") + " received";
    if (m_archive)
        line +=
            "; archive: " + (archiveLeft.empty() ? std::string("all written") : PrintableName(archiveLeft));
    if (mqtt)
        line += "; MQTT: " + (mqttLeft.empty() ? std::string("all published") : mqttLeft);
    m_report(line);
}

void Station::onFrame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
{
    ++m_frames;
    m_publication.frame(kissFrame, receivedMs);
}

void Station::tick()
{
    m_controller->updateIndicator();
    // A serial device that closed by itself is opened again; a TCP
    // connection tries again on its own.
    if (m_controller->isReceiving() && m_transport->state() == LiveTransport::State::Closed) {
        if (--m_reopenCountdown <= 0) {
            m_reopenCountdown = kReopenSeconds;
            m_transport->open();
        }
    } else {
        // Any tick where the transport is open, or receiving is off, restarts the wait at five.
        m_reopenCountdown = kReopenSeconds;
    }
    reportMqttState();
}

void Station::reportMqttState()
{
    const MqttPublisher* mqtt = m_publication.publisher();
    if (!mqtt)
        return;
    const MqttPublisherStatus status = mqtt->status();
    // Only changes are reported. The first status always gets a line, because m_mqttState starts
    // empty.
    if (m_mqttState == status.state)
        return;
    m_mqttState = status.state;
    m_report("MQTT " + MqttStatusText(status));
}

void Station::setStatusText(const std::string& text)
{
    // Problems are said once each; the byte counter goes to the status line.
    if (IsRoutineStatus(text) || text == m_lastProblem)
        return;
    m_lastProblem = text;
    m_report("source: " + PrintableName(text));
}

void Station::setPortIndicator(IndicatorState state)
{
    if (m_port == state)
        return;
    m_port = state;
    if (state == IndicatorState::Receiving)
        m_lastProblem.clear(); // a later problem is said again
    // Idle is recorded but not announced. Every other change gets one line naming the device.
    if (state != IndicatorState::Idle)
        m_report("source " + std::string(PortWord(state)) + ": " +
                 PrintableName(m_transport->deviceName().toStdString()));
}

void Station::setIndicatorTimerEnabled(bool enabled)
{
    if (enabled)
        m_tick.start();
    else
        m_tick.stop();
}

void Station::setPortIndicatorNote(const QString& note)
{
    // The note is announced only when it goes from empty to non-empty. Changes while it is already
    // set are stored silently, and clearing it lets the next note be said.
    if (!note.isEmpty() && m_portNote.isEmpty())
        m_report("source stale: " + note.toStdString());
    m_portNote = note;
}

void Station::setArchiveIndicator(IndicatorState state, const QString& text)
{
    // Said when the state changes; the start line named the archive.
    if (m_archiveState == state)
        return;
    m_archiveState = state;
    if (state != IndicatorState::Idle)
        m_report(text.toStdString());
}

void Station::setCaptureState(CaptureState state, const QString& detail)
{
    switch (state) {
    // Off is stored without a line; Writing and Failed are both stored and reported.
    case CaptureState::Off: m_capture = "off"; return;
    case CaptureState::Writing: m_capture = "writing " + PrintableName(detail.toStdString()); break;
    case CaptureState::Failed: m_capture = "failed: " + PrintableName(detail.toStdString()); break;
    }
    m_report("capture " + m_capture);
}

std::string Station::statusLine() const
{
    // Before start creates the transport, the byte total is shown as 0 and a source never set is
    // shown as idle.
    std::string line = std::to_string(m_frames) + (m_frames == 1 ? " frame, " : " frames, ") +
                       std::to_string(m_transport ? m_transport->bytes() : 0) + " bytes; source " +
                       (m_port ? PortWord(*m_port) : "idle") + "; capture " + m_capture + "; ";
    if (m_archive) {
        const ArchiveLinkStatus status = m_archive->status();
        line +=
            ArchiveLinkText(status, m_settings.archive) + " (" + std::to_string(status.written) + " written)";
    } else {
        line += "archive off";
    }
    if (const MqttPublisher* mqtt = m_publication.publisher()) {
        const MqttPublisherStatus status = mqtt->status();
        line += "; MQTT " + MqttStatusText(status) + " (" + std::to_string(status.published) + " published)";
    } else {
        line += "; MQTT off";
    }
    return line;
}

} // namespace orvex::station
