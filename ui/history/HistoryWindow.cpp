// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryWindow.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "Archive.h"
#include "ArchiveImport.h"
#include "FileChooser.h"
#include "Guarded.h"
#include "HistoryBars.h"
#include "HistoryFiles.h"
#include "HistoryLook.h"
#include "HistoryParameterList.h"
#include "HistoryPlot.h"
#include "IsoTime.h"
#include "SafeFiles.h"
#include "UserSettings.h"

namespace orvex {

using namespace orvex::archive;

namespace {

// A range change queries once the events already waiting are handled, so
// that a burst of wheel steps asks for its last range only; a query still
// running for an older range stops at its next look.
constexpr int kQueryDelayMs = 0;
// liveTick's budget uses this too: at 250 ms, a last query slower than 1000 ms (ms * 2 > 250 * 8)
// stops live refreshes.
constexpr int kLiveIntervalMs = 250; // at most four refreshes a second
// The range follows new records while its end is this close to now.
constexpr MissionTime kLiveNearNow = 600;

} // namespace

QString ArchiveNameShown(const std::string& location)
{
    return QString::fromStdString(PrintableName(archive::LocationWithoutPassword(location)));
}

// Widgets are built before showSettings fills them, and a given parameter overrides the stored
// list after that; the first query waits for the zero-delay timer, so it runs from the event loop.
HistoryWindow::HistoryWindow(HistoryWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(std::move(options)), m_fileChooser(m_options.fileChooser),
      m_worker(m_options.location)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    // The window names the archive it shows.
    setWindowTitle(QStringLiteral("History - ") + ArchiveNameShown(m_options.location));
    // Off for a window made directly; ShowHistoryWindow turns it on for the window it makes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_fileChooser)
        m_fileChooser = std::make_shared<QtFileChooser>();
    m_queryDelay.setSingleShot(true);
    m_queryDelay.setInterval(kQueryDelayMs);
    connect(&m_queryDelay, &QTimer::timeout, this, [this] { Guarded([&] { startQuery(); }); });
    m_live.setInterval(kLiveIntervalMs);
    connect(&m_live, &QTimer::timeout, this, [this] { Guarded([&] { liveTick(); }); });
    // Limits are read once here; reloadLimits reads them again.
    m_limits = LoadLimits(m_options.limits).table;
    buildControls();
    // m_settings is assigned only once Read returns, so it keeps its defaults when the read does
    // not complete.
    Guarded([&] { m_settings = HistorySettings::Read(*OpenUserSettings()); });
    showSettings();
    // Goes through setParameters, so the given index is filtered and also stored as the user's
    // choice.
    if (m_options.parameter)
        setParameters({*m_options.parameter});
    m_live.start();
    requestQuery(); // once shown, when the plot has its width
}

// The worker stops what runs and waits for it no longer than its bound.
HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls()
{
    auto* outer = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    outer->addWidget(splitter);

    m_list = new HistoryParameterList(splitter);
    connect(m_list, &HistoryParameterList::chosenChanged, this,
            [this](const std::vector<int>& chosen) { Guarded([&] { parametersChosen(chosen); }); });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* archive = new QLabel(QStringLiteral("archive: ") + ArchiveNameShown(m_options.location), right);
    archive->setObjectName(QStringLiteral("HistoryArchive"));
    archive->setAccessibleName(archive->text());
    archive->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightLayout->addWidget(archive);

    m_range = new HistoryRangeBar(right);
    rightLayout->addWidget(m_range);
    connect(m_range, &HistoryRangeBar::presetChosen, this,
            [this](HistoryPreset preset) { Guarded([&] { setPreset(preset); }); });
    connect(m_range, &HistoryRangeBar::customAsked, this,
            [this](const QString& from, const QString& to) { Guarded([&] { setCustomRange(from, to); }); });

    auto* sourceRow = new QHBoxLayout;
    m_sources = new HistorySourceBar(right);
    sourceRow->addWidget(m_sources, 1);
    auto* exportButton = new QPushButton(QStringLiteral("Export CSV…"), right);
    exportButton->setObjectName(QStringLiteral("HistoryExportCsv"));
    exportButton->setToolTip(QStringLiteral("The records of the range shown, through the output table"));
    auto* pictureButton = new QPushButton(QStringLiteral("Save Picture…"), right);
    pictureButton->setObjectName(QStringLiteral("HistorySavePicture"));
    sourceRow->addWidget(exportButton);
    sourceRow->addWidget(pictureButton);
    rightLayout->addLayout(sourceRow);
    connect(m_sources, &HistorySourceBar::seriesByChosen, this,
            [this](SeriesBy by) { Guarded([&] { setSeriesBy(by); }); });
    connect(m_sources, &HistorySourceBar::visibleChosen, this,
            [this](int series, bool on) { Guarded([&] { setSeriesVisible(series, on); }); });
    connect(exportButton, &QPushButton::clicked, this, [this] { Guarded([&] { exportCsv(); }); });
    connect(pictureButton, &QPushButton::clicked, this, [this] { Guarded([&] { savePicture(); }); });

    m_plot = new HistoryPlot(right);
    rightLayout->addWidget(m_plot, 1);
    connect(m_plot, &HistoryPlot::timeRangeMoved, this, [this] { Guarded([&] { timeRangeMoved(); }); });
    // A double click drops the zoom and returns to the chosen range.
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { Guarded([&] { resetZoom(); }); });
    connect(m_plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { Guarded([&] { readoutAt(event->position()); }); });

    m_readout = new QLabel(right);
    m_readout->setObjectName(QStringLiteral("HistoryReadout"));
    m_summary = new QLabel(right);
    m_summary->setObjectName(QStringLiteral("HistorySummary"));
    m_latest = new QLabel(right);
    m_latest->setObjectName(QStringLiteral("HistoryLatest"));
    for (QLabel* label : {m_readout, m_summary, m_latest}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rightLayout->addWidget(label);
    }
    m_status = new QLabel(right);
    m_status->setObjectName(QStringLiteral("HistoryStatus"));
    m_status->setWordWrap(true); // a long path never widens the window
    rightLayout->addWidget(m_status);

    // Extra width goes to the right pane with the plot, not to the parameter list.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 900});
    resize(1180, 720);
}

// The controls as the settings say.
void HistoryWindow::showSettings()
{
    m_sources->showSeries(m_settings.by, m_settings.hidden);
    m_list->setChosen(m_settings.parameters);
    m_range->showPreset(m_settings.preset);
    // Only a custom range is known before a query; a preset's range arrives with the first result.
    if (m_settings.preset == HistoryPreset::Custom)
        m_chosen = m_shown = m_settings.custom;
}

void HistoryWindow::saveSettings() const
{
    // Called after every change of choice, so the settings file always holds the last choice.
    Guarded([&] { m_settings.write(*OpenUserSettings()); });
}

void HistoryWindow::parametersChosen(const std::vector<int>& parameters)
{
    m_settings.parameters = parameters;
    saveSettings();
    requestQuery();
}

// Filters like HistorySettings::Read, so {7, 3, 7} becomes {3, 7}, but an empty list stays empty
// and is stored; the next Read then falls back to the default parameter.
void HistoryWindow::setParameters(const std::vector<int>& parameters)
{
    std::vector<int> chosen;
    for (const int p : parameters)
        if (IsParameterIndex(p) && std::find(chosen.begin(), chosen.end(), p) == chosen.end())
            chosen.push_back(p);
    std::sort(chosen.begin(), chosen.end());
    m_list->setChosen(chosen);
    parametersChosen(chosen);
}

void HistoryWindow::setSeriesBy(SeriesBy by)
{
    // Returning early keeps the hidden flags and avoids a query when the split does not change.
    if (by == m_settings.by)
        return;
    m_settings.by = by;
    // Flags are by position in the old split and mean nothing in the new one, so every series
    // becomes visible again.
    std::fill(m_settings.hidden.begin(), m_settings.hidden.end(), false);
    m_sources->showSeries(by, m_settings.hidden);
    // redraw names each series through SeriesName under the current split, so series of the old
    // split are dropped before any redraw.
    m_series.clear();
    saveSettings();
    requestQuery();
}

void HistoryWindow::setSeriesVisible(int series, bool visible)
{
    // Rejects an index outside the split and a change to the state it already has; hidden holds
    // the opposite of visible.
    if (series < 0 || series >= SeriesCount(m_settings.by) ||
        m_settings.hidden[static_cast<std::size_t>(series)] == !visible)
        return;
    m_settings.hidden[static_cast<std::size_t>(series)] = !visible;
    m_sources->showVisible(series, visible);
    saveSettings();
    // Only a redraw: the query ignores hidden, so m_series already holds the hidden series too.
    redraw();
}

void HistoryWindow::setPreset(HistoryPreset preset)
{
    m_settings.preset = preset;
    m_range->showPreset(preset);
    // Dropping the zoom makes startQuery resolve the preset's range on the worker instead of
    // sending m_shown.
    m_zoomed = false;
    saveSettings();
    requestQuery();
}

bool HistoryWindow::setCustomRange(const QString& from, const QString& to)
{
    const std::optional<MissionTime> a = ParseIsoTime(from.trimmed().toStdString());
    const std::optional<MissionTime> b = ParseIsoTime(to.trimmed().toStdString());
    // Unparseable texts and empty or reversed ranges, such as from 10:00 to 10:00, only set the
    // status; settings and ranges stay as they were.
    if (!a || !b || *b <= *a) {
        setStatus(QStringLiteral("Not a range of ISO 8601 UTC times (2026-12-13T10:00:00Z): ") + from +
                  QStringLiteral(" to ") + to);
        return false;
    }
    m_settings.preset = HistoryPreset::Custom;
    m_range->showPreset(HistoryPreset::Custom);
    // The stored, chosen and shown ranges all take the new range, and clearing the zoom makes
    // startQuery send it.
    m_settings.custom = m_chosen = m_shown = {*a, *b};
    m_zoomed = false;
    m_range->showRange(m_shown);
    setStatus({});
    saveSettings();
    requestQuery();
    return true;
}

// After a pan or zoom on the plot, queries send the plot's range instead of the preset's until the
// zoom is reset or a range is chosen.
void HistoryWindow::timeRangeMoved()
{
    m_shown = m_plot->shownRange();
    m_zoomed = true;
    m_range->showRange(m_shown);
    requestQuery();
}

void HistoryWindow::zoomAround(double factor, double at)
{
    m_plot->zoomAround(factor, at);
}

void HistoryWindow::resetZoom()
{
    m_zoomed = false;
    // The next query again uses the preset's or custom range, and its result replaces m_shown.
    m_shown = m_chosen;
    requestQuery();
}

void HistoryWindow::requestQuery()
{
    // Restarting the single-shot timer merges several requests made before it fires into one
    // startQuery.
    m_queryDelay.start();
}

MissionTime HistoryWindow::now() const
{
    if (m_options.clock)
        return m_options.clock();
    // The system clock's Unix seconds are shifted to on-board time by the mission epoch.
    return QDateTime::currentSecsSinceEpoch() - kUnixSecondsAtMissionEpoch;
}

QCustomPlot* HistoryWindow::plot() const
{
    return m_plot;
}

int HistoryWindow::plotWidth() const
{
    return m_plot->plotWidth();
}

// For example, a plot 1000 pixels wide gives 800 columns; a width of 0 or 1 gives 0 columns before
// max raises it to 1.
int HistoryWindow::columns() const
{
    // Four points a column, and a gap's break now and then: four fifths of
    // the width keeps every series within four points per pixel.
    return std::max(1, plotWidth() * 4 / 5);
}

void HistoryWindow::startQuery()
{
    // A direct call from liveTick also cancels a pending delayed query, so one range change does
    // not query twice.
    m_queryDelay.stop();
    // Each query gets a new number; showResult and showFailure drop answers that carry an older
    // one.
    const int generation = ++m_generation;
    // A preset's range is resolved on the worker, where the archive is.
    const bool explicitRange = m_zoomed || m_settings.preset == HistoryPreset::Custom;
    HistoryRequest request;
    request.parameters = m_settings.parameters;
    request.by = m_settings.by;
    request.columns = columns();
    // A zoom sends m_shown; otherwise the custom range is sent, which a preset's job overwrites on
    // the worker.
    std::tie(request.from, request.to) = m_zoomed ? m_shown : m_settings.custom;
    HistoryWorker::Job job;
    // The job captures copies of the request, preset and time; window is used only inside the
    // returned function, which runs on the window's thread.
    job.work = [window = this, request, explicitRange, preset = m_settings.preset, now = now(),
                generation](HistoryWorker::Session& session) mutable -> std::function<void()> {
        QElapsedTimer timer;
        timer.start();
        // The archive query can look at the session's interruption; session is a reference that is
        // valid only while this job runs.
        request.stop = [&session] { return session.stopped(); };
        if (!explicitRange)
            std::tie(request.from, request.to) = ResolvePreset(session.archive(), preset, now);
        std::vector<HistorySeries> series = QueryHistory(session.archive(), request);
        // The elapsed time covers the preset's resolution and the query, and it feeds liveTick's
        // budget.
        return [window, generation, ms = timer.elapsed(), explicitRange,
                range = TimeRange{request.from, request.to}, series = std::move(series)]() mutable {
            window->showResult(generation, ms, explicitRange, range, std::move(series));
        };
    };
    // The worker wraps this into the result it hands back, so it also runs on the window's thread.
    job.failed = [this, generation](const std::string& reason) { showFailure(generation, reason); };
    m_worker.query(std::move(job));
}

void HistoryWindow::showResult(int generation, qint64 ms, bool explicitRange, TimeRange range,
                               std::vector<HistorySeries> series)
{
    // Recorded even for a dropped answer, so the live budget reflects what the archive actually
    // costs.
    m_lastQueryMs = ms;
    if (generation != m_generation)
        return; // a newer range is asked for
    // Only a query's failure message is cleared; a message set since then, such as an export's,
    // stays.
    if (m_queryFailed)
        setStatus({}); // what an export said stays
    m_series = std::move(series);
    // A preset's resolved range becomes the chosen and shown range and appears in the range bar;
    // an unzoomed custom range is reset the same way; a zoom keeps the plot's m_shown.
    if (!explicitRange) {
        m_chosen = m_shown = range;
        m_range->showRange(m_chosen);
    } else if (!m_zoomed) {
        m_chosen = m_shown = range;
    }
    redraw();
    emit historyShown();
}

// The previous series stay and are drawn again under the failure message.
void HistoryWindow::showFailure(int generation, const std::string& reason)
{
    if (generation != m_generation)
        return;
    setStatus(QString::fromStdString(reason));
    m_queryFailed = true;
    redraw();
    emit historyShown();
}

void HistoryWindow::redraw()
{
    // Limit lines are passed only while the Show Limits setting is on.
    m_plot->draw(m_series, m_settings.parameters, m_settings.by, m_settings.hidden,
                 ShowLimitsSetting() ? &m_limits : nullptr, m_shown);
    QStringList summary;
    QStringList latest;
    for (const HistorySeries& s : m_series) {
        if (m_settings.hidden[static_cast<std::size_t>(s.series)])
            continue;
        const std::string name = SeriesName(s.series, m_settings.by);
        summary << QString::fromStdString(SummaryText(Parameter(s.parameter), name, s.summary));
        latest << QString::fromStdString(LatestText(Parameter(s.parameter), name, s.summary));
    }
    // With no visible series the summary shows a placeholder, and the latest line stays empty.
    const QString text =
        summary.isEmpty() ? QStringLiteral("No records in this range") : summary.join(QLatin1Char('\n'));
    m_summary->setText(text);
    m_summary->setAccessibleName(text);
    const QString latestText = latest.join(QLatin1Char('\n'));
    m_latest->setText(latestText);
    m_latest->setAccessibleName(latestText);
}

void HistoryWindow::reloadLimits()
{
    m_limits = LoadLimits(m_options.limits).table;
    redraw();
}

void HistoryWindow::readoutAt(const QPointF& position)
{
    const QString text = m_plot->readoutAt(position);
    m_readout->setText(text);
    m_readout->setAccessibleName(text);
}

QString HistoryWindow::summaryText() const
{
    return m_summary->text();
}

QString HistoryWindow::latestText() const
{
    return m_latest->text();
}

QString HistoryWindow::readoutText() const
{
    return m_readout->text();
}

QString HistoryWindow::statusText() const
{
    return m_status->text();
}

std::vector<int> HistoryWindow::pointsPerSeries() const
{
    return m_plot->pointsPerSeries();
}

void HistoryWindow::liveTick()
{
    // Follows only an unzoomed preset whose chosen end lies within 600 s of now.
    const bool following =
        !m_zoomed && m_settings.preset != HistoryPreset::Custom && now() - m_chosen.second <= kLiveNearNow;
    // At most four times a second, and never more than half the time busy.
    if (!following || busy() || !isVisible() || m_lastQueryMs * 2 > kLiveIntervalMs * 8)
        return;
    // A skipped tick leaves m_lastQueryMs unchanged, so live refreshes resume only after some
    // other query comes back fast enough.
    startQuery();
}

void HistoryWindow::setStatus(const QString& text)
{
    // Any new status counts as not a query failure, so a later result does not erase it.
    m_queryFailed = false;
    m_status->setText(text);
    m_status->setAccessibleName(text);
}

void HistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events come in bursts; the zero-delay timer merges them into one query at the final
    // width.
    requestQuery(); // the columns follow the plot's width
}

bool HistoryWindow::exportCsv()
{
    // One file per kind of the parameters charted, each asked for first.
    std::vector<HistoryExportFile> files;
    // EPS is asked for before ADCS, and a cancelled dialog ends the whole export, even when an
    // earlier file was already chosen.
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        if (std::none_of(m_settings.parameters.begin(), m_settings.parameters.end(),
                         [kind](int p) { return Parameter(p).kind == kind; }))
            continue;
        const QString name = kind == TelemetryKind::Eps ? QStringLiteral("eps") : QStringLiteral("adcs");
        const QString path = m_fileChooser->chooseSaveFile(
            this, QStringLiteral("Export ") + name.toUpper() + QStringLiteral(" records"),
            QDir::home().filePath(QStringLiteral("orvex-history-") + name + QStringLiteral(".csv")),
            {QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")});
        if (path.isEmpty())
            return false;
        files.push_back({FindOutputWriter(name.toStdString()), path});
    }
    // Reached when no charted parameter is EPS or ADCS.
    if (files.empty()) {
        setStatus(QStringLiteral("Choose a parameter first: nothing exported"));
        return false;
    }
    setStatus(QStringLiteral("Exporting…"));
    // Exports the range on screen, zoom included; run is not replaced by later queries, so the
    // export is not cancelled by them.
    m_worker.run(ExportJob(std::move(files), m_options.location, m_shown,
                           [this](const QString& text) { setStatus(text); }));
    return true;
}

bool HistoryWindow::savePicture()
{
    const QString path = m_fileChooser->chooseSaveFile(
        this, QStringLiteral("Save Picture"), QDir::home().filePath(QStringLiteral("orvex-history.png")),
        {QStringLiteral("PNG Images (*.png)")});
    if (path.isEmpty())
        return false;
    // The picture is taken on this thread now; only the writing happens on the worker.
    m_worker.run(PictureJob(m_plot->toPixmap().toImage(), path, m_options.location,
                            [this](const QString& text) { setStatus(text); }));
    return true;
}

HistoryWindow* ShowHistoryWindow(QWidget* parent, const std::string& location, const LimitsLookup& limits)
{
    // The QPointer becomes null once the window is deleted on close, so the next call makes a new
    // one; while it exists, later location and limits arguments are ignored.
    static QPointer<HistoryWindow> window;
    if (!window) {
        HistoryWindowOptions options;
        options.location = location.empty() ? ArchiveLocationFromEnvironment() : location;
        options.limits = limits;
        window = new HistoryWindow(std::move(options), parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace orvex
