// SPDX-License-Identifier: GPL-3.0-or-later
// The History window: any parameters of the catalogue over any range of
// on-board time, one series per satellite or per transceiver, read from the
// mission archive. Every change of range queries the archive (on the
// window's worker, over the window's one connection) for that range reduced
// to at most four points per pixel column; exports and pictures are written
// there too, and what fails is said in the window's status line.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HistoryQuery.h"
#include "HistoryRange.h"
#include "HistorySettings.h"
#include "HistoryWorker.h"
#include "Limits.h"

class QCustomPlot;
class QLabel;

namespace orvex {

class FileChooser;
class HistoryParameterList;
class HistoryPlot;
class HistoryRangeBar;
class HistorySourceBar;

using archive::HistoryPreset;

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

// The archive's location as the History window names it: an SQLite file as
// it is, a server's location without any password (archive's rule), with
// control bytes escaped.
QString ArchiveNameShown(const std::string& location);

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(HistoryWindowOptions options, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // What a user does, for the tests and the command line.
    void setParameters(const std::vector<int>& parameters);
    const std::vector<int>& parameters() const { return m_settings.parameters; }
    void setSeriesBy(archive::SeriesBy by);
    void setSeriesVisible(int series, bool visible);
    void setPreset(HistoryPreset preset);
    // A custom range; false (and nothing changes) for texts that are not
    // ISO 8601 UTC times or an empty range.
    bool setCustomRange(const QString& from, const QString& to);
    // The range shown, in on-board time.
    archive::TimeRange shownRange() const { return m_shown; }
    // Zooms the time axis by factor (< 1 in) around the fraction at (0 left
    // edge, 1 right edge) of the plot, as the wheel does.
    void zoomAround(double factor, double at);
    void resetZoom();

    // Whether a query, an export or a picture is waiting or running.
    bool busy() const { return m_worker.busy() || m_queryDelay.isActive(); }
    QString summaryText() const;
    // "CAPTION SOURCE: latest VALUE at TIME" per visible series.
    QString latestText() const;
    QString readoutText() const;
    QString statusText() const;
    // The points handed to the chart per series, and the plot's width.
    std::vector<int> pointsPerSeries() const;
    int plotWidth() const;
    QCustomPlot* plot() const;
    // Moves the readout to the record nearest this point of the plot.
    void readoutAt(const QPointF& position);

    // Ask for the files and start writing them; false when nothing is asked
    // for (no parameter, a dialog cancelled). The status line says how the
    // writing ended.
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
    void buildControls();
    void showSettings();
    void saveSettings() const;
    void parametersChosen(const std::vector<int>& parameters);
    void timeRangeMoved();
    void requestQuery();
    void startQuery();
    void showResult(int generation, qint64 ms, bool explicitRange, archive::TimeRange range,
                    std::vector<archive::HistorySeries> series);
    void showFailure(int generation, const std::string& reason);
    void redraw();
    void liveTick();
    void setStatus(const QString& text);
    MissionTime now() const;
    int columns() const;

    HistoryWindowOptions m_options;
    std::shared_ptr<FileChooser> m_fileChooser;
    HistorySettings m_settings;
    archive::TimeRange m_chosen{0, 0}; // the preset's or the custom range
    archive::TimeRange m_shown{0, 0};  // after zoom and pan
    bool m_zoomed = false;

    HistoryParameterList* m_list = nullptr;
    HistoryRangeBar* m_range = nullptr;
    HistorySourceBar* m_sources = nullptr;
    HistoryPlot* m_plot = nullptr;
    QLabel* m_readout = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_latest = nullptr;
    QLabel* m_status = nullptr;

    std::vector<archive::HistorySeries> m_series;
    LimitsTable m_limits;
    HistoryWorker m_worker;
    int m_generation = 0;       // of the latest query asked for
    bool m_queryFailed = false; // the status line says why a query failed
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
