// SPDX-License-Identifier: GPL-3.0-or-later
// The window's limits and alarms: the limits in force (conf.ini's
// LIMITS_PATH, the user's, the installed defaults; View > Reload Limits), the
// look of a value box out of limits, the header's count of such values, and
// the "alarms" page that lists the episodes of the stored records.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "AlarmEpisodes.h"
#include "Limits.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace orvex {
class QcpChart;
}

namespace orvex {

// The look of a value box: amber for a warning, red for a critical value,
// with bold text and a bold border so that colour is not the only cue; its
// accessible description says the level and side ("warning high"), and its
// tooltip the caption and the same words. Nominal: the box as it was.
void ApplyLimitLook(QLineEdit* box, const QString& caption, const LimitJudgement& judgement);

// The "alarms" page: the episodes newest first, Acknowledge for the selected
// ones; the tab's caption counts the unacknowledged ones.
class AlarmsPage : public QWidget {
    Q_OBJECT
public:
    explicit AlarmsPage(QWidget* parent = nullptr);

    // The episodes of the stored records; acknowledgements of episodes that
    // are still there are kept.
    void setEpisodes(const std::vector<AlarmEpisode>& episodes,
                     const std::array<std::string, 8>& sourceNames);
    int unacknowledgedCount() const;
    QTreeWidget* list() const { return m_list; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    // Marks the selected episodes acknowledged.
    void acknowledgeSelected();

signals:
    // An episode was selected: its parameter and first record.
    void episodeChosen(int parameter, int firstRecord);
    void unacknowledgedCountChanged(int count);

private:
    using Key = std::tuple<int, int, long long, MissionTime>; // parameter, source, first record, first time
    static Key KeyOf(const AlarmEpisode& episode);
    void fill();

    QTreeWidget* m_list = nullptr;
    QPushButton* m_acknowledge = nullptr;
    std::vector<AlarmEpisode> m_episodes; // newest first
    std::array<std::string, 8> m_sourceNames;
    std::set<Key> m_acknowledged;
};

class WindowAlarms : public QObject {
    Q_OBJECT
public:
    // Adds the "alarms" tab to tabs, the count label to header and "Reload
    // Limits" to view.
    WindowAlarms(const DecoderState& state, QTabWidget* tabs, QWidget* header, QMenu* view);

    // Where limits are looked up; reads them, saying only what was wrong.
    void setLookup(const LimitsLookup& lookup);
    // Reads them again and says which files hold them (View > Reload Limits).
    void reloadLimits();
    const LimitsTable& limits() const { return m_limits.table; }
    const LoadedLimits& loaded() const { return m_limits; }
    const LimitsLookup& lookup() const { return m_lookup; }

    // The panel shows slot n: the boxes' looks and the header's count follow
    // it; the episodes are worked out again when the records changed.
    void showRecord(const std::array<QLineEdit*, kParameterCount + 1>& boxes, int n);
    // Works the episodes out again when the records changed; during a live
    // reception a new critical episode is said (status line, notification).
    void refresh(bool live);
    // The main chart: the limit lines of the charted parameter (View > Show
    // Limits, on by default and remembered).
    void setChart(QcpChart* chart) { m_chart = chart; }
    void chartLimitsOf(int index);
    QAction* showLimitsAction() const { return m_showLimits; }
    // ALARM_NOTIFY: SOUND or DESKTOP.
    void setNotify(const std::string& notify) { m_notify = notify; }

    AlarmsPage* page() const { return m_page; }
    QLabel* countLabel() const { return m_count; }
    QAction* reloadAction() const { return m_reload; }

signals:
    void episodeChosen(int parameter, int firstRecord);
    void statusText(const QString& text);
    // The limits were read again: the panel's looks follow.
    void limitsReloaded();

private:
    void load(bool sayFiles);
    void updateTabCaption(int count);

    const DecoderState& m_state;
    QTabWidget* m_tabs = nullptr;
    AlarmsPage* m_page = nullptr;
    QLabel* m_count = nullptr;
    QAction* m_reload = nullptr;
    QAction* m_showLimits = nullptr;
    QcpChart* m_chart = nullptr;
    LimitsLookup m_lookup;
    LoadedLimits m_limits;
    std::uint64_t m_revision = ~std::uint64_t{0};
    std::set<std::tuple<int, int, long long>> m_criticalSeen;
    std::string m_notify = "NONE";
};

} // namespace orvex
