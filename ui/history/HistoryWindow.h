// SPDX-License-Identifier: GPL-3.0-or-later
// The History window: any parameters of the catalogue over any range of
// on-board time, one series per satellite or per transceiver, read from the
// mission archive. Every change of range queries the archive (on a worker
// thread) for that range reduced to at most four points per pixel column.
#pragma once

#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HistoryQuery.h"
#include "Limits.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QHBoxLayout;

namespace orvex {

class FileChooser;

struct HistoryWindowOptions {
    // The archive: an SQLite file or a postgresql:// URI.
    std::string location;
    // Charted alone when given (a caption such as "Bat0 Temp"); otherwise the
    // parameters of the last run, else Bat0 Temp.
    std::optional<int> parameter;
    // Save dialogs; the real one when empty.
    std::shared_ptr<FileChooser> fileChooser;
    // The current on-board time; the system clock when empty.
    std::function<MissionTime()> clock;
    // Where the limits drawn as lines are looked up, as the main window looks
    // them up; none are drawn when nothing is found.
    LimitsLookup limits;
};

enum class HistoryPreset { LastPass, Last24Hours, Last7Days, Last30Days, Everything, Custom };

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(HistoryWindowOptions options, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // The catalogue index of a caption ("Bat0 Temp", any letter case).
    static std::optional<int> ParameterByCaption(const QString& caption);

    // What a user does, for the tests and the command line.
    void setParameters(const std::vector<int>& parameters);
    const std::vector<int>& parameters() const { return m_parameters; }
    void setSeriesBy(archive::SeriesBy by);
    void setSeriesVisible(int series, bool visible);
    void setPreset(HistoryPreset preset);
    // A custom range; false (and nothing changes) for texts that are not
    // ISO 8601 UTC times or an empty range.
    bool setCustomRange(const QString& from, const QString& to);
    // The range shown, in on-board time.
    std::pair<MissionTime, MissionTime> shownRange() const { return m_shown; }
    // Zooms the time axis by factor (< 1 in) around the fraction at (0 left
    // edge, 1 right edge) of the plot, as the wheel does.
    void zoomAround(double factor, double at);
    void resetZoom();

    // Whether a query is running or waiting.
    bool busy() const { return m_running || m_pending || m_queryDelay.isActive(); }
    QString summaryText() const;
    // "CAPTION SOURCE: latest VALUE at TIME" per visible series.
    QString latestText() const;
    QString readoutText() const;
    // The points handed to the chart per series, and the plot's width.
    std::vector<int> pointsPerSeries() const;
    int plotWidth() const;
    QCustomPlot* plot() const { return m_plot; }
    // Moves the readout to the record nearest this point of the plot.
    void readoutAt(const QPointF& position);

    bool exportCsv();
    bool savePicture();

    // Reads the limits again and draws the chart with the limit lines that
    // View > Show Limits asks for now.
    void reloadLimits();

signals:
    // A query's result is drawn (or its failure said).
    void historyShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Result;
    void buildControls();
    void fillParameterList();
    void rebuildSourceBoxes();
    void restoreState();
    void saveState() const;
    void parameterItemChanged(QTreeWidgetItem* item);
    void filterParameters(const QString& text);
    void presetChosen(int index);
    void applyCustomRange();
    void xRangeChanged();
    void requestQuery();
    void startQuery();
    void showResult(const std::shared_ptr<Result>& result);
    void redraw();
    void liveTick();
    void setStatus(const QString& text);
    MissionTime now() const;
    int columns() const;

    HistoryWindowOptions m_options;
    std::shared_ptr<FileChooser> m_fileChooser;
    std::vector<int> m_parameters;
    archive::SeriesBy m_by = archive::SeriesBy::Satellite;
    std::vector<bool> m_hidden = std::vector<bool>(8, false);
    HistoryPreset m_preset = HistoryPreset::Everything;
    std::pair<MissionTime, MissionTime> m_custom{0, 0};
    std::pair<MissionTime, MissionTime> m_chosen{0, 0}; // the preset's or the custom range
    std::pair<MissionTime, MissionTime> m_shown{0, 0};  // after zoom and pan
    bool m_zoomed = false;
    bool m_settingRange = false;
    bool m_restoring = false;

    QTreeWidget* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_seriesBy = nullptr;
    QHBoxLayout* m_sourceRow = nullptr;
    std::vector<QCheckBox*> m_sourceBoxes;
    QComboBox* m_presets = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QCustomPlot* m_plot = nullptr;
    QLabel* m_readout = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_latest = nullptr;
    QLabel* m_status = nullptr;

    std::vector<archive::HistorySeries> m_series;
    LimitsTable m_limits;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
    bool m_running = false;
    bool m_pending = false;
    QTimer m_queryDelay;
    QTimer m_live;
    qint64 m_lastQueryMs = 0;
};

// Shows the one History window over the archive at location (empty: the
// default location), making it first, with its limits looked up as limits
// tells, when there is none.
HistoryWindow* ShowHistoryWindow(QWidget* parent, const std::string& location = {},
                                 const LimitsLookup& limits = {});

} // namespace orvex
