// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryWindow.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ArchiveImport.h"
#include "FileChooser.h"
#include "Guarded.h"
#include "NativePath.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "QcpChart.h"
#include "RecordFile.h"
#include "SafeFiles.h"
#include "UserSettings.h"

namespace orvex {

using namespace orvex::archive;

namespace {

constexpr const char* kSettingsGroup = "history";
// A range change queries once the events already waiting are handled, so
// that a burst of wheel steps asks for its last range only; a query still
// running for an older range stops at its next look.
constexpr int kQueryDelayMs = 0;
constexpr int kLiveIntervalMs = 250; // at most four refreshes a second
// The range follows new records while its end is this close to now.
constexpr MissionTime kLiveNearNow = 600;
constexpr MissionTime kDay = 24 * 3600;
constexpr int kBatteryTemperature = 17; // Bat0 Temp

// A colour per satellite; its two transceivers in a darker and a lighter shade.
const std::array<QColor, 4> kSatelliteColours{QColor(31, 119, 180), QColor(230, 120, 0), QColor(44, 160, 44),
                                              QColor(214, 39, 40)};

QColor SeriesColour(int series, SeriesBy by)
{
    if (by == SeriesBy::Satellite)
        return kSatelliteColours[static_cast<std::size_t>(series % 4)];
    const QColor colour = kSatelliteColours[static_cast<std::size_t>(series / 2 % 4)];
    return series % 2 == 0 ? colour.darker(130) : colour.lighter(135);
}

const std::array<Qt::PenStyle, 4> kParameterLines{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

const std::array<QString, 6> kPresetNames{QStringLiteral("Last pass"),   QStringLiteral("Last 24 hours"),
                                          QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"),
                                          QStringLiteral("Everything"),  QStringLiteral("Custom")};

std::unique_ptr<QSettings> Settings()
{
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QStringLiteral("ORVEX"), QStringLiteral("Telemetry Decoder"));
    settings->beginGroup(QLatin1String(kSettingsGroup));
    return settings;
}

double KeyOf(MissionTime t)
{
    return static_cast<double>(t + kUnixSecondsAtMissionEpoch);
}

MissionTime TimeOfKey(double key)
{
    return static_cast<MissionTime>(std::llround(key)) - kUnixSecondsAtMissionEpoch;
}

QString Iso(MissionTime t)
{
    return QString::fromStdString(IsoTimeText(t));
}

// Dates over days, times over hours, seconds over minutes.
QString TimeFormatFor(MissionTime span)
{
    if (span > 4 * kDay)
        return QStringLiteral("yyyy-MM-dd");
    if (span > kDay / 2)
        return QStringLiteral("MM-dd hh:mm");
    if (span > 600)
        return QStringLiteral("hh:mm");
    return QStringLiteral("hh:mm:ss");
}

QString PanelPageName(PanelPage page)
{
    switch (page) {
    case PanelPage::Eps: return QStringLiteral("EPS");
    case PanelPage::Adcs: return QStringLiteral("ADCS");
    case PanelPage::Hidden: break;
    }
    return QStringLiteral("Not on the panel");
}

QString Caption(const ParameterRow& param)
{
    return QString::fromUtf8(param.caption.data(), static_cast<qsizetype>(param.caption.size()));
}

QString UnitLabel(const ParameterRow& param)
{
    return param.unit.empty()
               ? QStringLiteral("(no unit)")
               : QString::fromUtf8(param.unit.data(), static_cast<qsizetype>(param.unit.size()));
}

} // namespace

struct HistoryWindow::Result {
    int generation = 0;
    bool stopped = false;
    bool explicitRange = false;
    QString error;
    MissionTime from = 0;
    MissionTime to = 0;
    std::vector<HistorySeries> series;
    qint64 ms = 0;
};

HistoryWindow::HistoryWindow(HistoryWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(std::move(options)), m_fileChooser(m_options.fileChooser)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_fileChooser)
        m_fileChooser = std::make_shared<QtFileChooser>();
    m_pool.setMaxThreadCount(1);
    m_queryDelay.setSingleShot(true);
    m_queryDelay.setInterval(kQueryDelayMs);
    connect(&m_queryDelay, &QTimer::timeout, this, [this] { Guarded([&] { startQuery(); }); });
    m_live.setInterval(kLiveIntervalMs);
    connect(&m_live, &QTimer::timeout, this, [this] { Guarded([&] { liveTick(); }); });
    m_limits = LoadLimits(m_options.limits).table;
    buildControls();
    restoreState();
    if (m_options.parameter)
        setParameters({*m_options.parameter});
    m_live.start();
    requestQuery(); // once shown, when the plot has its width
}

HistoryWindow::~HistoryWindow()
{
    ++*m_generation; // the running query stops at its next look
    m_pool.waitForDone();
}

std::optional<int> HistoryWindow::ParameterByCaption(const QString& caption)
{
    for (const ParameterRow& param : ParameterCatalogue)
        if (Caption(param).compare(caption.trimmed(), Qt::CaseInsensitive) == 0)
            return param.index;
    return std::nullopt;
}

void HistoryWindow::buildControls()
{
    auto* outer = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    outer->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("HistorySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search parameters"));
    m_search->setAccessibleName(QStringLiteral("Search parameters"));
    m_search->setClearButtonEnabled(true);
    leftLayout->addWidget(m_search);
    m_list = new QTreeWidget(left);
    m_list->setObjectName(QStringLiteral("HistoryParameters"));
    m_list->setAccessibleName(QStringLiteral("Parameters"));
    m_list->setHeaderHidden(true);
    leftLayout->addWidget(m_list);
    fillParameterList();
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { filterParameters(text); });
    connect(m_list, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { Guarded([&] { parameterItemChanged(item); }); });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    auto* rangeRow = new QHBoxLayout;
    m_presets = new QComboBox(right);
    m_presets->setObjectName(QStringLiteral("HistoryPreset"));
    m_presets->setAccessibleName(QStringLiteral("Range"));
    for (const QString& name : kPresetNames)
        m_presets->addItem(name);
    m_from = new QLineEdit(right);
    m_from->setObjectName(QStringLiteral("HistoryFrom"));
    m_from->setAccessibleName(QStringLiteral("From (UTC)"));
    m_from->setPlaceholderText(QStringLiteral("2026-12-13T10:00:00Z"));
    m_to = new QLineEdit(right);
    m_to->setObjectName(QStringLiteral("HistoryTo"));
    m_to->setAccessibleName(QStringLiteral("To (UTC)"));
    auto* apply = new QPushButton(QStringLiteral("Show"), right);
    apply->setObjectName(QStringLiteral("HistoryApplyRange"));
    rangeRow->addWidget(m_presets);
    rangeRow->addWidget(new QLabel(QStringLiteral("From"), right));
    rangeRow->addWidget(m_from, 1);
    rangeRow->addWidget(new QLabel(QStringLiteral("to"), right));
    rangeRow->addWidget(m_to, 1);
    rangeRow->addWidget(apply);
    rightLayout->addLayout(rangeRow);
    connect(m_presets, &QComboBox::activated, this,
            [this](int index) { Guarded([&] { presetChosen(index); }); });
    connect(apply, &QPushButton::clicked, this, [this] { Guarded([&] { applyCustomRange(); }); });
    connect(m_from, &QLineEdit::returnPressed, this, [this] { Guarded([&] { applyCustomRange(); }); });
    connect(m_to, &QLineEdit::returnPressed, this, [this] { Guarded([&] { applyCustomRange(); }); });

    auto* sourceRow = new QHBoxLayout;
    m_seriesBy = new QComboBox(right);
    m_seriesBy->setObjectName(QStringLiteral("HistorySeriesBy"));
    m_seriesBy->setAccessibleName(QStringLiteral("One series per"));
    m_seriesBy->addItem(QStringLiteral("One series per satellite"));
    m_seriesBy->addItem(QStringLiteral("One series per transceiver"));
    sourceRow->addWidget(m_seriesBy);
    m_sourceRow = new QHBoxLayout;
    sourceRow->addLayout(m_sourceRow);
    sourceRow->addStretch(1);
    auto* exportButton = new QPushButton(QStringLiteral("Export CSV…"), right);
    exportButton->setObjectName(QStringLiteral("HistoryExportCsv"));
    auto* pictureButton = new QPushButton(QStringLiteral("Save Picture…"), right);
    pictureButton->setObjectName(QStringLiteral("HistorySavePicture"));
    sourceRow->addWidget(exportButton);
    sourceRow->addWidget(pictureButton);
    rightLayout->addLayout(sourceRow);
    connect(m_seriesBy, &QComboBox::activated, this, [this](int index) {
        Guarded([&] { setSeriesBy(index == 0 ? SeriesBy::Satellite : SeriesBy::Transceiver); });
    });
    connect(exportButton, &QPushButton::clicked, this, [this] { Guarded([&] { exportCsv(); }); });
    connect(pictureButton, &QPushButton::clicked, this, [this] { Guarded([&] { savePicture(); }); });

    m_plot = new QCustomPlot(right);
    m_plot->setObjectName(QStringLiteral("HistoryPlot"));
    m_plot->setAccessibleName(QStringLiteral("History chart"));
    m_plot->setMinimumSize(400, 250);
    m_plot->setNotAntialiasedElements(QCP::aeAll); // thousands of points, drawn often
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setLabel(QStringLiteral("UTC"));
    m_plot->legend->setVisible(true);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->axisRect()->setRangeDragAxes(m_plot->xAxis, nullptr);
    m_plot->axisRect()->setRangeZoomAxes(m_plot->xAxis, nullptr);
    rightLayout->addWidget(m_plot, 1);
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { Guarded([&] { xRangeChanged(); }); });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { Guarded([&] { resetZoom(); }); });
    connect(m_plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { Guarded([&] { readoutAt(event->position()); }); });

    m_readout = new QLabel(right);
    m_readout->setObjectName(QStringLiteral("HistoryReadout"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary = new QLabel(right);
    m_summary->setObjectName(QStringLiteral("HistorySummary"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setWordWrap(false);
    m_latest = new QLabel(right);
    m_latest->setObjectName(QStringLiteral("HistoryLatest"));
    m_latest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_latest->setWordWrap(false);
    m_status = new QLabel(right);
    m_status->setObjectName(QStringLiteral("HistoryStatus"));
    rightLayout->addWidget(m_readout);
    rightLayout->addWidget(m_summary);
    rightLayout->addWidget(m_latest);
    rightLayout->addWidget(m_status);

    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 900});
    rebuildSourceBoxes();
    resize(1180, 720);
}

void HistoryWindow::fillParameterList()
{
    const QSignalBlocker block(m_list);
    std::map<PanelPage, QTreeWidgetItem*> pages;
    std::map<ParameterGroup, QTreeWidgetItem*> groups;
    for (const PanelPage page : {PanelPage::Eps, PanelPage::Adcs, PanelPage::Hidden}) {
        auto* item = new QTreeWidgetItem(m_list, {PanelPageName(page)});
        item->setFlags(Qt::ItemIsEnabled);
        item->setExpanded(true);
        pages[page] = item;
    }
    for (const ParameterRow& param : ParameterCatalogue) {
        QTreeWidgetItem* parent = pages[param.page];
        if (param.group != ParameterGroup::None) {
            QTreeWidgetItem*& group = groups[param.group];
            if (!group) {
                QStringList captions;
                const std::array<int, 3> members = *GroupOf(param.index);
                for (const int member : members)
                    captions << Caption(Parameter(member));
                group = new QTreeWidgetItem(parent, {captions.join(QStringLiteral(", "))});
                group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                group->setCheckState(0, Qt::Unchecked);
                group->setToolTip(0, QStringLiteral("The group of three, added together"));
            }
            parent = group;
        }
        auto* item = new QTreeWidgetItem(parent, {Caption(param)});
        item->setData(0, Qt::UserRole, param.index);
        item->setToolTip(0, UnitLabel(param));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void HistoryWindow::filterParameters(const QString& text)
{
    std::function<bool(QTreeWidgetItem*)> filter = [&](QTreeWidgetItem* item) {
        bool any = false;
        for (int i = 0; i < item->childCount(); ++i)
            any = filter(item->child(i)) || any;
        const bool leaf = item->data(0, Qt::UserRole).isValid();
        const bool shown = leaf ? item->text(0).contains(text, Qt::CaseInsensitive) : any;
        item->setHidden(!shown);
        return shown;
    };
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        filter(m_list->topLevelItem(i));
}

void HistoryWindow::parameterItemChanged(QTreeWidgetItem* item)
{
    if (!item->data(0, Qt::UserRole).isValid())
        return;
    std::vector<int> chosen;
    for (QTreeWidgetItemIterator it(m_list); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            chosen.push_back((*it)->data(0, Qt::UserRole).toInt());
    std::sort(chosen.begin(), chosen.end());
    if (chosen == m_parameters)
        return;
    m_parameters = chosen;
    saveState();
    requestQuery();
}

void HistoryWindow::setParameters(const std::vector<int>& parameters)
{
    {
        const QSignalBlocker block(m_list);
        for (QTreeWidgetItemIterator it(m_list); *it; ++it) {
            const QVariant index = (*it)->data(0, Qt::UserRole);
            if (index.isValid())
                (*it)->setCheckState(0, std::find(parameters.begin(), parameters.end(), index.toInt()) !=
                                                parameters.end()
                                            ? Qt::Checked
                                            : Qt::Unchecked);
        }
    }
    // The groups' boxes follow their members by themselves (auto tristate).
    std::vector<int> chosen;
    for (const int p : parameters)
        if (IsParameterIndex(p) && std::find(chosen.begin(), chosen.end(), p) == chosen.end())
            chosen.push_back(p);
    std::sort(chosen.begin(), chosen.end());
    m_parameters = chosen;
    if (!m_restoring) {
        saveState();
        requestQuery();
    }
}

void HistoryWindow::rebuildSourceBoxes()
{
    for (QCheckBox* box : m_sourceBoxes)
        delete box;
    m_sourceBoxes.clear();
    for (int s = 0; s < SeriesCount(m_by); ++s) {
        auto* box = new QCheckBox(QString::fromStdString(SeriesName(s, m_by)), this);
        box->setObjectName(QStringLiteral("HistorySource") + box->text());
        box->setAccessibleName(QStringLiteral("Show ") + box->text());
        box->setChecked(!m_hidden[static_cast<std::size_t>(s)]);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, SeriesColour(s, m_by));
        box->setPalette(palette);
        m_sourceRow->addWidget(box);
        m_sourceBoxes.push_back(box);
        connect(box, &QCheckBox::toggled, this,
                [this, s](bool on) { Guarded([&] { setSeriesVisible(s, !!on); }); });
    }
}

void HistoryWindow::setSeriesBy(SeriesBy by)
{
    if (by == m_by)
        return;
    m_by = by;
    m_seriesBy->setCurrentIndex(by == SeriesBy::Satellite ? 0 : 1);
    std::fill(m_hidden.begin(), m_hidden.end(), false);
    rebuildSourceBoxes();
    m_series.clear();
    saveState();
    requestQuery();
}

void HistoryWindow::setSeriesVisible(int series, bool visible)
{
    if (series < 0 || series >= SeriesCount(m_by) || m_hidden[static_cast<std::size_t>(series)] == !visible)
        return;
    m_hidden[static_cast<std::size_t>(series)] = !visible;
    if (m_sourceBoxes[static_cast<std::size_t>(series)]->isChecked() != visible)
        m_sourceBoxes[static_cast<std::size_t>(series)]->setChecked(visible);
    saveState();
    redraw();
}

void HistoryWindow::presetChosen(int index)
{
    if (index == static_cast<int>(HistoryPreset::Custom)) {
        applyCustomRange();
        return;
    }
    setPreset(static_cast<HistoryPreset>(index));
}

void HistoryWindow::setPreset(HistoryPreset preset)
{
    m_preset = preset;
    m_presets->setCurrentIndex(static_cast<int>(preset));
    m_zoomed = false;
    saveState();
    requestQuery();
}

bool HistoryWindow::setCustomRange(const QString& from, const QString& to)
{
    const std::optional<MissionTime> a = ParseIsoTime(from.trimmed().toStdString());
    const std::optional<MissionTime> b = ParseIsoTime(to.trimmed().toStdString());
    if (!a || !b || *b <= *a) {
        setStatus(QStringLiteral("Not a range of ISO 8601 UTC times (2026-12-13T10:00:00Z): ") + from +
                  QStringLiteral(" to ") + to);
        return false;
    }
    m_preset = HistoryPreset::Custom;
    m_presets->setCurrentIndex(static_cast<int>(HistoryPreset::Custom));
    m_custom = {*a, *b};
    m_chosen = m_custom;
    m_shown = m_custom;
    m_zoomed = false;
    m_from->setText(Iso(*a));
    m_to->setText(Iso(*b));
    setStatus({});
    saveState();
    requestQuery();
    return true;
}

void HistoryWindow::applyCustomRange()
{
    setCustomRange(m_from->text(), m_to->text());
}

void HistoryWindow::xRangeChanged()
{
    if (m_settingRange)
        return;
    const QCPRange range = m_plot->xAxis->range();
    m_shown = {TimeOfKey(std::floor(range.lower)), TimeOfKey(std::ceil(range.upper))};
    if (m_shown.second <= m_shown.first)
        m_shown.second = m_shown.first + 1;
    m_zoomed = true;
    m_from->setText(Iso(m_shown.first));
    m_to->setText(Iso(m_shown.second));
    requestQuery();
}

void HistoryWindow::zoomAround(double factor, double at)
{
    const QCPRange range = m_plot->xAxis->range();
    m_plot->xAxis->scaleRange(factor, range.lower + at * range.size());
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void HistoryWindow::resetZoom()
{
    m_zoomed = false;
    m_shown = m_chosen;
    requestQuery();
}

void HistoryWindow::requestQuery()
{
    m_queryDelay.start();
}

MissionTime HistoryWindow::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return QDateTime::currentSecsSinceEpoch() - kUnixSecondsAtMissionEpoch;
}

int HistoryWindow::plotWidth() const
{
    // The axis rect takes its size when the chart is laid out, on replot.
    if (m_plot->axisRect()->outerRect().size() != m_plot->size())
        m_plot->replot();
    return std::max(1, m_plot->axisRect()->width());
}

int HistoryWindow::columns() const
{
    // Four points a column, and a gap's break now and then: four fifths of
    // the width keeps every series within four points per pixel.
    return std::max(1, plotWidth() * 4 / 5);
}

void HistoryWindow::startQuery()
{
    m_queryDelay.stop();
    const int generation = ++*m_generation;
    if (m_running) {
        m_pending = true; // the running query stops; this one follows
        return;
    }
    m_pending = false;
    m_running = true;
    const bool explicitRange = m_zoomed || m_preset == HistoryPreset::Custom;
    HistoryRequest request;
    request.parameters = m_parameters;
    request.by = m_by;
    request.columns = columns();
    request.from = m_zoomed ? m_shown.first : m_custom.first;
    request.to = m_zoomed ? m_shown.second : m_custom.second;
    request.stop = [counter = m_generation, generation] { return counter->load() != generation; };
    const HistoryPreset preset = m_preset;
    const MissionTime nowTime = now();
    const std::string location = m_options.location;
    m_pool.start([this, request, explicitRange, preset, nowTime, location, generation]() mutable {
        QElapsedTimer timer;
        timer.start();
        auto result = std::make_shared<Result>();
        result->generation = generation;
        result->explicitRange = explicitRange;
        try {
            auto archive = OpenArchive(location);
            if (!explicitRange) {
                const auto span = ArchiveTimeSpan(*archive);
                const MissionTime last = span ? span->second : nowTime;
                // Ends now, or at the latest record when that lies ahead.
                const MissionTime end = std::max(nowTime, last);
                switch (preset) {
                case HistoryPreset::LastPass:
                    request.to = last;
                    request.from = span ? LastPassStart(*archive, last) : last - 600;
                    break;
                case HistoryPreset::Last24Hours:
                    request.to = end;
                    request.from = end - kDay;
                    break;
                case HistoryPreset::Last7Days:
                    request.to = end;
                    request.from = end - 7 * kDay;
                    break;
                case HistoryPreset::Last30Days:
                    request.to = end;
                    request.from = end - 30 * kDay;
                    break;
                case HistoryPreset::Everything:
                case HistoryPreset::Custom:
                    request.from = span ? span->first : nowTime - kDay;
                    request.to = span ? span->second : nowTime;
                    break;
                }
                if (request.to <= request.from)
                    request.to = request.from + 1;
            }
            result->from = request.from;
            result->to = request.to;
            result->series = QueryHistory(*archive, request);
        } catch (const QueryStopped&) {
            result->stopped = true;
        } catch (const std::exception& error) {
            result->error = QString::fromStdString(error.what());
        }
        result->ms = timer.elapsed();
        QMetaObject::invokeMethod(
            this, [this, result] { Guarded([&] { showResult(result); }); }, Qt::QueuedConnection);
    });
}

void HistoryWindow::showResult(const std::shared_ptr<Result>& result)
{
    m_running = false;
    m_lastQueryMs = result->ms;
    const bool current = result->generation == m_generation->load();
    if (current && !result->stopped) {
        if (!result->error.isEmpty()) {
            setStatus(result->error);
        } else {
            setStatus({});
            m_series = std::move(result->series);
            if (!result->explicitRange) {
                m_chosen = {result->from, result->to};
                m_shown = m_chosen;
                if (m_preset != HistoryPreset::Custom) {
                    m_from->setText(Iso(m_chosen.first));
                    m_to->setText(Iso(m_chosen.second));
                }
            } else if (!m_zoomed) {
                m_chosen = {result->from, result->to};
                m_shown = m_chosen;
            }
        }
        redraw();
        emit historyShown();
    }
    if (m_pending) {
        m_pending = false;
        --*m_generation; // startQuery counts it again
        startQuery();
    }
}

void HistoryWindow::redraw()
{
    m_plot->clearGraphs();
    // The first unit on the left axis, the second on the right; more units
    // share the left one.
    QStringList units;
    for (const int p : m_parameters)
        if (!units.contains(UnitLabel(Parameter(p))))
            units << UnitLabel(Parameter(p));
    m_plot->yAxis->setLabel(units.isEmpty()    ? QString()
                            : units.size() > 2 ? (units.mid(0, 1) + units.mid(2)).join(QStringLiteral(", "))
                                               : units[0]);
    m_plot->yAxis2->setVisible(units.size() >= 2);
    m_plot->yAxis2->setLabel(units.size() >= 2 ? units[1] : QString());

    QStringList summary;
    QStringList latest;
    for (const HistorySeries& s : m_series) {
        if (m_hidden[static_cast<std::size_t>(s.series)])
            continue;
        const ParameterRow& param = Parameter(s.parameter);
        const std::string name = SeriesName(s.series, m_by);
        const bool right = units.size() >= 2 && UnitLabel(param) == units[1];
        QCPGraph* graph = m_plot->addGraph(m_plot->xAxis, right ? m_plot->yAxis2 : m_plot->yAxis);
        const auto slot =
            std::find(m_parameters.begin(), m_parameters.end(), s.parameter) - m_parameters.begin();
        QPen pen(SeriesColour(s.series, m_by));
        pen.setStyle(kParameterLines[static_cast<std::size_t>(slot) % kParameterLines.size()]);
        graph->setPen(pen);
        graph->setName(Caption(param) + QLatin1Char(' ') + QString::fromStdString(name));
        graph->setProperty("series", static_cast<int>(&s - m_series.data()));
        QVector<double> keys;
        QVector<double> values;
        keys.reserve(static_cast<qsizetype>(s.points.size() + 16));
        values.reserve(keys.capacity());
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const ReducedPoint& p = s.points[i];
            if (p.gapBefore && i > 0) {
                keys << (KeyOf(s.points[i - 1].time) + KeyOf(p.time)) / 2;
                values << std::numeric_limits<double>::quiet_NaN();
            }
            keys << KeyOf(p.time);
            values << p.value;
        }
        // One record alone shows as a dot.
        if (s.points.size() < 3)
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
        graph->setData(keys, values, true);
        summary << QString::fromStdString(SummaryText(param, name, s.summary));
        latest << QString::fromStdString(LatestText(param, name, s.summary));
    }
    // The limits of each charted parameter, on its unit's axis.
    m_plot->clearItems();
    if (ShowLimitsSetting())
        for (const int p : m_parameters) {
            const bool right = units.size() >= 2 && UnitLabel(Parameter(p)) == units[1];
            AddLimitLines(m_plot, LimitLinesOf(m_limits.of(p)), right ? m_plot->yAxis2 : m_plot->yAxis);
        }
    for (QCPAxis* axis : {m_plot->yAxis, m_plot->yAxis2}) {
        axis->rescale(true);
        const QCPRange r = axis->range();
        const double margin = r.size() > 0 ? r.size() * 0.05 : 1;
        axis->setRange(r.lower - margin, r.upper + margin);
    }
    {
        m_settingRange = true;
        m_plot->xAxis->setRange(KeyOf(m_shown.first), KeyOf(m_shown.second));
        m_settingRange = false;
    }
    qSharedPointerCast<QCPAxisTickerDateTime>(m_plot->xAxis->ticker())
        ->setDateTimeFormat(TimeFormatFor(m_shown.second - m_shown.first));
    m_plot->replot();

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
    double best = std::numeric_limits<double>::max();
    QString text;
    for (int g = 0; g < m_plot->graphCount(); ++g) {
        QCPGraph* graph = m_plot->graph(g);
        const HistorySeries& s = m_series[static_cast<std::size_t>(graph->property("series").toInt())];
        const ParameterRow& param = Parameter(s.parameter);
        for (const ReducedPoint& p : s.points) {
            const double dx = m_plot->xAxis->coordToPixel(KeyOf(p.time)) - position.x();
            const double dy = graph->valueAxis()->coordToPixel(p.value) - position.y();
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                text = Iso(p.time) + QStringLiteral(" ") + graph->name() + QStringLiteral(": ") +
                       QString::fromStdString(DisplayText(param.display, p.value)) +
                       (param.unit.empty() ? QString() : QLatin1Char(' ') + UnitLabel(param));
            }
        }
    }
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

std::vector<int> HistoryWindow::pointsPerSeries() const
{
    std::vector<int> counts;
    for (int g = 0; g < m_plot->graphCount(); ++g)
        counts.push_back(m_plot->graph(g)->dataCount());
    return counts;
}

void HistoryWindow::liveTick()
{
    const bool following =
        !m_zoomed && m_preset != HistoryPreset::Custom && now() - m_chosen.second <= kLiveNearNow;
    // At most four times a second, and never more than half the time busy.
    if (!following || busy() || !isVisible() || m_lastQueryMs * 2 > kLiveIntervalMs * 8)
        return;
    startQuery();
}

void HistoryWindow::setStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
}

void HistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestQuery(); // the columns follow the plot's width
}

bool HistoryWindow::exportCsv()
{
    bool kinds[2] = {false, false};
    for (const int p : m_parameters)
        kinds[Parameter(p).kind == TelemetryKind::Eps ? 0 : 1] = true;
    if (!kinds[0] && !kinds[1]) {
        setStatus(QStringLiteral("Choose a parameter first: nothing exported"));
        return false;
    }
    const QStringList filters{QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")};
    QStringList written;
    for (int k = 0; k < 2; ++k) {
        if (!kinds[k])
            continue;
        const QString kind = k == 0 ? QStringLiteral("eps") : QStringLiteral("adcs");
        const QString path = m_fileChooser->chooseSaveFile(
            this, QStringLiteral("Export ") + kind.toUpper() + QStringLiteral(" records"),
            QDir::home().filePath(QStringLiteral("orvex-history-") + kind + QStringLiteral(".csv")), filters);
        if (path.isEmpty())
            return false;
        ExportOptions options;
        options.query.from = m_shown.first;
        options.query.to = m_shown.second;
        options.output = FindOutputWriter(kind.toStdString());
        options.csv.time = CsvTime::Iso;
        auto archive = OpenArchive(m_options.location);
        const std::string error =
            ExportRecordsToFile(*archive, m_options.location, options, NativePath(path));
        if (!error.empty()) {
            setStatus(QString::fromStdString(error) + QStringLiteral(": nothing exported"));
            return false;
        }
        written << path;
    }
    setStatus(written.join(QStringLiteral(" and ")) + QStringLiteral(" written"));
    return true;
}

bool HistoryWindow::savePicture()
{
    const QString path = m_fileChooser->chooseSaveFile(
        this, QStringLiteral("Save Picture"), QDir::home().filePath(QStringLiteral("orvex-history.png")),
        {QStringLiteral("PNG Images (*.png)")});
    if (path.isEmpty())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_plot->toPixmap().save(&buffer, "PNG")) {
        setStatus(QStringLiteral("The picture could not be made"));
        return false;
    }
    const std::string error = WriteFileReplacing(
        NativePath(path),
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                      static_cast<std::size_t>(png.size())));
    setStatus(error.empty() ? path + QStringLiteral(" written") : QString::fromStdString(error));
    return error.empty();
}

void HistoryWindow::saveState() const
{
    if (m_restoring)
        return;
    Guarded([&] {
        auto settings = Settings();
        QStringList parameters;
        for (const int p : m_parameters)
            parameters << QString::number(p);
        settings->setValue(QStringLiteral("parameters"), parameters);
        settings->setValue(QStringLiteral("seriesBy"), m_by == SeriesBy::Satellite
                                                           ? QStringLiteral("satellite")
                                                           : QStringLiteral("transceiver"));
        QStringList hidden;
        for (int s = 0; s < SeriesCount(m_by); ++s)
            if (m_hidden[static_cast<std::size_t>(s)])
                hidden << QString::fromStdString(SeriesName(s, m_by));
        settings->setValue(QStringLiteral("hidden"), hidden);
        settings->setValue(QStringLiteral("range"), kPresetNames[static_cast<std::size_t>(m_preset)]);
        if (m_preset == HistoryPreset::Custom) {
            settings->setValue(QStringLiteral("from"), Iso(m_custom.first));
            settings->setValue(QStringLiteral("to"), Iso(m_custom.second));
        }
    });
}

void HistoryWindow::restoreState()
{
    m_restoring = true;
    auto settings = Settings();
    std::vector<int> parameters;
    for (const QString& p : settings->value(QStringLiteral("parameters")).toStringList())
        parameters.push_back(p.toInt());
    parameters.erase(
        std::remove_if(parameters.begin(), parameters.end(), [](int p) { return !IsParameterIndex(p); }),
        parameters.end());
    if (parameters.empty())
        parameters = {kBatteryTemperature};
    if (settings->value(QStringLiteral("seriesBy")).toString() == QStringLiteral("transceiver")) {
        m_by = SeriesBy::Transceiver;
        m_seriesBy->setCurrentIndex(1);
    }
    const QStringList hidden = settings->value(QStringLiteral("hidden")).toStringList();
    for (int s = 0; s < SeriesCount(m_by); ++s)
        m_hidden[static_cast<std::size_t>(s)] = hidden.contains(QString::fromStdString(SeriesName(s, m_by)));
    rebuildSourceBoxes();
    setParameters(parameters);
    const QString range = settings->value(QStringLiteral("range")).toString();
    const auto preset = std::find(kPresetNames.begin(), kPresetNames.end(), range);
    if (preset != kPresetNames.end())
        m_preset = static_cast<HistoryPreset>(preset - kPresetNames.begin());
    if (m_preset == HistoryPreset::Custom) {
        const auto from = ParseIsoTime(settings->value(QStringLiteral("from")).toString().toStdString());
        const auto to = ParseIsoTime(settings->value(QStringLiteral("to")).toString().toStdString());
        if (from && to && *to > *from)
            m_custom = {*from, *to};
        else
            m_preset = HistoryPreset::Everything;
        m_chosen = m_shown = m_custom;
    }
    m_presets->setCurrentIndex(static_cast<int>(m_preset));
    m_restoring = false;
}

} // namespace orvex

namespace orvex {

HistoryWindow* ShowHistoryWindow(QWidget* parent, const std::string& location, const LimitsLookup& limits)
{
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
