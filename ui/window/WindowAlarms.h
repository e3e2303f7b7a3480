// SPDX-License-Identifier: GPL-3.0-or-later
// The window's limits and alarms: the limits in force (conf.ini's
// LIMITS_PATH, the user's, the installed defaults; View > Reload Limits), the
// look of a value box out of limits, the header's count of such values, the
// alarm strip above the panel and the "alarms" page. The episodes come from
// one AlarmWatch: every live record is judged as it is decoded, whether the
// stores keep it or not, once, and what it changed goes to the episode
// observer too (MQTT); reading files judges the records they stored.
#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "AlarmEpisodes.h"
#include "DecoderState.h"
#include "Limits.h"
#include "PacedCall.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace orvex {
class AlarmStrip;
class QcpChart;
} // namespace orvex

namespace orvex {

// The look of a value box: orange for a warning (dashed border), vermillion
// for a critical value (double border), with bold text, so that colour is
// not the only cue; its accessible description says the level and side
// ("warning high"), and its tooltip the caption and the same words.
// Nominal: the box as it was.
void ApplyLimitLook(QLineEdit* box, const QString& caption, const LimitJudgement& judgement);

// The acknowledged episodes, kept in the user's settings so that they last
// across restarts: each by its parameter's caption, its source and its first
// time. The newest kAcknowledgementsKept are kept.
class Acknowledgements {
public:
    static constexpr int kAcknowledgementsKept = 20'000;
    Acknowledgements();
    bool contains(const AlarmEpisode& episode) const;
    // Adds them and writes the settings once.
    void add(const std::vector<AlarmEpisode>& episodes);

private:
    static QString KeyOf(const AlarmEpisode& episode);
    QStringList m_order; // oldest first
    std::set<QString> m_keys;
};

// The episodes of a watch for the alarms page, newest first: parameter,
// source, level (mark and word, "(acknowledged)" when it is), first, last,
// records, worst. Follows the watch row by row, so that a selection and the
// place in the list stay as episodes come and go.
class AlarmListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ParameterColumn,
        SourceColumn,
        LevelColumn,
        FirstColumn,
        LastColumn,
        RecordsColumn,
        WorstColumn,
        ColumnCount
    };
    AlarmListModel(const Acknowledgements& acknowledged, QObject* parent = nullptr);

    void follow(const AlarmWatch& watch, const TransceiverNames& sourceNames);
    // Acknowledgements changed: the rows show it.
    void acknowledgementsChanged();
    const AlarmEpisode* episodeAt(int row) const;
    int unacknowledgedCount() const { return m_unacknowledged; }
    int unacknowledgedCriticalCount() const { return m_unacknowledgedCritical; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // What a cell shows, for sizing the columns and for tests.
    QString text(const AlarmEpisode& episode, int column) const;
    static QString HeaderText(int column);

private:
    void count();

    const Acknowledgements& m_acknowledged;
    std::vector<AlarmEpisode> m_episodes; // oldest first: row r is m_episodes[size - 1 - r]
    std::uint64_t m_firstSerial = 0;
    TransceiverNames m_sourceNames;
    int m_unacknowledged = 0;
    int m_unacknowledgedCritical = 0;
};

// The "alarms" page: the episodes newest first, Acknowledge for the
// selected ones; the columns as wide as what they can show.
class AlarmsPage : public QWidget {
    Q_OBJECT
public:
    AlarmsPage(Acknowledgements& acknowledged, QWidget* parent = nullptr);

    AlarmListModel& model() const { return *m_model; }
    // The list follows the watch; a selection that shrinks as episodes go
    // chooses nothing.
    void follow(const AlarmWatch& watch, const TransceiverNames& sourceNames);
    QTreeView* list() const { return m_list; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    // Marks the selected episodes acknowledged.
    void acknowledgeSelected();
    // Each column as wide as the widest text it can hold at the list's font.
    void fitColumns();

signals:
    // An episode was selected: its parameter, source and first time.
    void episodeChosen(int parameter, int source, qint64 first);
    void acknowledged();

protected:
    void changeEvent(QEvent* event) override;

private:
    Acknowledgements& m_acknowledged;
    AlarmListModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QPushButton* m_acknowledge = nullptr;
    bool m_following = false; // the model is following the watch
};

class WindowAlarms : public QObject {
    Q_OBJECT
public:
    // Adds the "alarms" tab to tabs, the count label and the alarm strip to
    // header and "Reload Limits" to view.
    WindowAlarms(const DecoderState& state, QTabWidget* tabs, QWidget* header, QMenu* view);

    // Where limits are looked up; reads them, saying only what was wrong.
    void setLookup(const LimitsLookup& lookup);
    // Reads them again and says which files hold them (View > Reload Limits):
    // the stored records are judged again, unless live records were judged
    // since the last file read, whose episodes stay as they were judged.
    void reloadLimits();
    const LimitsTable& limits() const { return m_limits.table; }
    const LoadedLimits& loaded() const { return m_limits; }
    const LimitsLookup& lookup() const { return m_lookup; }

    // A live record, as the live framing's record sink gives it.
    void takeLiveRecord(TelemetryKind kind, const TelemetryRecord* record, bool complete);
    // Each episode that a live record judged for good, or limits read again
    // while live records are judged, opened, worsened or closed.
    void setEpisodeObserver(std::function<void(const EpisodeEvent&)> observer)
    {
        m_episodeObserver = std::move(observer);
    }
    // The stores were read from files (or emptied): their records are
    // judged, in place of everything judged before.
    void judgeStoredRecords();
    const AlarmWatch& watch() const { return m_watch; }

    // The panel shows record n: the boxes' looks and the header's count follow it.
    void showRecord(const std::array<QLineEdit*, kParameterCount + 1>& boxes, int n);
    // The strip, the page and the tab show the watch now (live records bring
    // this at most four times a second; a new critical episode is announced).
    void refreshViews();
    // The main chart: the limit lines of the charted parameter (View > Show
    // Limits, on by default and remembered) and its values beyond a limit in
    // the level's colour.
    void setChart(QcpChart* chart) { m_chart = chart; }
    void chartLimitsOf(int index);
    QAction* showLimitsAction() const { return m_showLimits; }
    // ALARM_NOTIFY: SOUND or DESKTOP, for each new critical episode.
    void setNotify(const std::string& notify) { m_notify = notify; }
    // The newest unacknowledged critical episode, if any.
    const AlarmEpisode* newestUnacknowledgedCritical() const;

    AlarmsPage* page() const { return m_page; }
    AlarmStrip* strip() const { return m_strip; }
    QLabel* countLabel() const { return m_count; }
    QAction* reloadAction() const { return m_reload; }

signals:
    // An episode was chosen on the page or in the strip.
    void episodeChosen(int parameter, int source, qint64 first);
    void satelliteChosen(int satellite);
    void statusText(const QString& text);
    // The limits were read again: the panel's looks follow.
    void limitsReloaded();

private:
    void load(bool sayFiles);
    // The strip, the page and the tab as the watch is now.
    void showWatch();
    void updateTabCaption();
    void announce(const AlarmEpisode& episode);
    void tell(const std::vector<EpisodeEvent>& events) const;

    const DecoderState& m_state;
    QTabWidget* m_tabs = nullptr;
    Acknowledgements m_acknowledged;
    AlarmsPage* m_page = nullptr;
    AlarmStrip* m_strip = nullptr;
    QLabel* m_count = nullptr;
    QAction* m_reload = nullptr;
    QAction* m_showLimits = nullptr;
    QcpChart* m_chart = nullptr;
    LimitsLookup m_lookup;
    LoadedLimits m_limits;
    AlarmWatch m_watch{m_limits.table, kAlarmWatchEpisodes};
    bool m_liveJudged = false; // live records since the stores were last judged
    std::function<void(const EpisodeEvent&)> m_episodeObserver;
    std::uint64_t m_shownChanges = ~std::uint64_t{0};
    // Critical episodes already announced, by serial.
    std::set<std::uint64_t> m_announced;
    PacedCall m_views; // the strip's, the page's and the tab's refresh
    std::string m_notify = "NONE";
};

// "Bat0 Temp on ORVEX B COM0 (QX7RMB) since 13.12.2026 11:30:00".
QString EpisodeText(const AlarmEpisode& episode, const TransceiverNames& sourceNames);
// In short, for the alarm strip: "Bat0 Temp, B COM0, 11:30:00".
QString ShortEpisodeText(const AlarmEpisode& episode);

} // namespace orvex
