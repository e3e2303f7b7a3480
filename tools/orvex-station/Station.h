// SPDX-License-Identifier: GPL-3.0-or-later
// The station service: the live source of the configuration with its
// capture, the archive link, the judging of every record and the MQTT
// publisher, driven by the event loop, reporting in lines of text.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AlarmEpisodes.h"
#include "ArchiveLink.h"
#include "Arguments.h"
#include "LivePublication.h"
#include "LiveSourceController.h"
#include "LiveSourceSetup.h"
#include "StationSettings.h"

namespace orvex::station {

class CountingTransport;

// What may stop the station from starting: a message for standard error
// and the exit status.
struct StartProblem {
    std::string message;
    int exitStatus = 2;
};

class Station : public QObject, public LiveHost, public LiveSourceView {
    Q_OBJECT
public:
    // Each line of the report, without its line end.
    using Report = std::function<void(const std::string& line)>;

    Station(StationOptions options, StationSettings settings, Report report);
    ~Station() override;

    // Reads the limits, opens the source, and starts the timers. Nothing when
    // all is well.
    std::optional<StartProblem> start();
    // SIGHUP: the limits are read again; a limits file that cannot be read
    // leaves the limits as they were.
    void reloadLimits();
    // SIGTERM or SIGINT: the frame in hand is finished, the capture closed,
    // the archive's queue written and the broker told goodbye, within
    // about three seconds.
    void stop(const std::string& why);

    // LiveHost
    void setStatusText(const std::string& text) override;
    std::string lastCount() const override { return m_lastCount; }
    void setLastCount(const std::string& count) override { m_lastCount = count; }
    // LiveSourceView
    void setPortIndicator(IndicatorState state) override;
    void setIndicatorTimerEnabled(bool enabled) override;
    void setPortIndicatorNote(const QString& note) override;
    void setArchiveIndicator(IndicatorState state, const QString& text) override;
    void setCaptureState(CaptureState state, const QString& detail) override;

    // The status line: frames and bytes, source, capture, archive, MQTT.
    std::string statusLine() const;

private:
    void tick();
    void onFrame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs);
    // problem: why the chosen limits file cannot be read.
    bool loadLimits(bool starting, std::string* problem);
    // Episode changes: a line each, and published.
    void tell(const std::vector<EpisodeEvent>& events);
    void reportMqttState();

    StationOptions m_options;
    StationSettings m_settings;
    Report m_report;
    std::unique_ptr<DecoderState> m_state;
    LiveSourceChoice m_choice;
    std::shared_ptr<CountingTransport> m_transport;
    std::unique_ptr<ArchiveLink> m_archive;
    // Every record published when MQTT names a broker, and judged; only
    // the open episodes matter here.
    LivePublication m_publication;
    LimitsTable m_limits;
    AlarmWatch m_alarms{m_limits, 1};
    std::unique_ptr<LiveSourceController> m_controller;
    QTimer m_tick;
    QTimer m_statusTimer;
    std::uint64_t m_frames = 0;
    int m_reopenCountdown = 0;
    std::string m_lastCount;
    std::string m_lastProblem;
    std::optional<IndicatorState> m_port;
    QString m_portNote;
    std::optional<IndicatorState> m_archiveState;
    std::string m_capture = "off";
    std::optional<MqttPublisherStatus::State> m_mqttState;
    bool m_stopped = false;
};

} // namespace orvex::station
