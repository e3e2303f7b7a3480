// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowAlarms.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "AlarmStrip.h"
#include "LevelLook.h"
#include "NumberText.h"
#include "QcpChart.h"
#include "UserSettings.h"

namespace orvex {

namespace {

// A dynamic property on each value box holding the level text last applied, so unchanged boxes are
// not restyled on every refresh.
constexpr const char* kLevelProperty = "limitLevel";
// The settings key under which the acknowledgement keys are stored as one string list, oldest
// first.
constexpr const char* kAcknowledgedKey = "alarms/acknowledged";
// The shortest time between two refreshes of the strip and the page.
constexpr std::chrono::milliseconds kViewInterval{250};

// Converts with the view's explicit length, so the text needs no terminating zero.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives the table's name when source is in range and its entry is non-empty; otherwise the bare
// number. For example, source 5 with a three-entry table gives "5".
QString SourceText(int source, const TransceiverNames& names)
{
    if (source >= 0 && source < static_cast<int>(names.size()) &&
        !names[static_cast<std::size_t>(source)].empty())
        return QString::fromStdString(names[static_cast<std::size_t>(source)]);
    return QString::number(source);
}

} // namespace

QString EpisodeText(const AlarmEpisode& episode, const TransceiverNames& sourceNames)
{
    return QStringLiteral("%1 on %2 since %3")
        .arg(Text(Parameter(episode.parameter).caption), SourceText(episode.source, sourceNames),
             QString::fromStdString(TimestampText(episode.first)));
}

// section(' ', 1) keeps everything after the first space. The timestamp loses its first 11
// characters when it is longer than that; a shorter one stays whole.
QString ShortEpisodeText(const AlarmEpisode& episode)
{
    // The satellite and transceiver: "B COM0" of "ORVEX B COM0".
    const QString source = episode.source >= 0 && episode.source < kSourceCount
                               ? Text(kSourceSelectorItems[static_cast<std::size_t>(episode.source)])
                                     .section(QLatin1Char(' '), 1)
                               : QString::number(episode.source);
    const std::string time = TimestampText(episode.first);
    return QStringLiteral("%1, %2, %3")
        .arg(Text(Parameter(episode.parameter).caption), source,
             QString::fromStdString(time.size() > 11 ? time.substr(11) : time));
}

// Returns at once when the box already carries this level text. This keeps a steady value from
// resetting its style sheet on every record.
void ApplyLimitLook(QLineEdit* box, const QString& caption, const LimitJudgement& judgement)
{
    const QString level = QString::fromStdString(JudgementText(judgement));
    if (box->property(kLevelProperty).toString() == level)
        return;
    box->setProperty(kLevelProperty, level);
    box->setAccessibleDescription(level);
    box->setToolTip(level.isEmpty() ? caption : caption + QStringLiteral(": ") + level);
    // A nominal value drops its style sheet, so the box returns to the default look.
    if (judgement.level == LimitLevel::Nominal) {
        box->setStyleSheet(QString());
        return;
    }
    // The level's colour, and a border and bold text that tell it without
    // colour: dashed for a warning, double for a critical value.
    const bool critical = judgement.level == LimitLevel::Critical;
    const LevelLook look = LookOf(judgement.level);
    // Any level other than nominal and critical gets the 2 px dashed border.
    box->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px %4 %5;"
                       " font-weight: bold; }")
            .arg(look.fill.name(), look.text.name(), critical ? QStringLiteral("3") : QStringLiteral("2"),
                 critical ? QStringLiteral("double") : QStringLiteral("dashed"), look.border.name()));
}

// m_order keeps the stored keys in their order, for trimming the oldest; m_keys gives the lookups.
Acknowledgements::Acknowledgements()
{
    m_order = OpenUserSettings()->value(QLatin1String(kAcknowledgedKey)).toStringList();
    m_keys.insert(m_order.begin(), m_order.end());
}

// The key is caption, source and first time joined by tabs. Episodes that agree in all three share
// one key and are acknowledged together.
QString Acknowledgements::KeyOf(const AlarmEpisode& episode)
{
    return Text(Parameter(episode.parameter).caption) + QLatin1Char('\t') + QString::number(episode.source) +
           QLatin1Char('\t') + QString::number(episode.first);
}

bool Acknowledgements::contains(const AlarmEpisode& episode) const
{
    return m_keys.count(KeyOf(episode)) > 0;
}

// Only keys not yet held are appended. Past kAcknowledgementsKept the oldest are dropped from both
// containers. Settings are written only when something was added, so an empty or all-known list
// changes nothing.
void Acknowledgements::add(const std::vector<AlarmEpisode>& episodes)
{
    bool added = false;
    for (const AlarmEpisode& episode : episodes) {
        const QString key = KeyOf(episode);
        if (m_keys.insert(key).second) {
            m_order.append(key);
            added = true;
        }
    }
    if (!added)
        return;
    while (m_order.size() > kAcknowledgementsKept)
        m_keys.erase(m_order.takeFirst());
    OpenUserSettings()->setValue(QLatin1String(kAcknowledgedKey), m_order);
}

// Holds a reference to the acknowledgements, which must outlive the model.
AlarmListModel::AlarmListModel(const Acknowledgements& acknowledged, QObject* parent)
    : QAbstractTableModel(parent), m_acknowledged(acknowledged)
{
}

// The watch holds episodes with serials first to end - 1, and the model mirrors m_firstSerial to
// oldEnd - 1; rows are newest first. For example, the model holds 10..14 and the watch holds
// 12..17. Rows 3 and 4 (serials 10 and 11) are removed, rows 0 to 2 (serials 15 to 17) are
// inserted, and all six are then copied over.
void AlarmListModel::follow(const AlarmWatch& watch, const TransceiverNames& sourceNames)
{
    m_sourceNames = sourceNames;
    const std::deque<AlarmEpisode>& now = watch.opened();
    const std::uint64_t first = watch.firstSerial();
    const std::uint64_t end = first + now.size();
    const std::uint64_t oldEnd = m_firstSerial + m_episodes.size();
    // The two ranges share no serial, so the model is reset instead of patched.
    if (first >= oldEnd || end <= m_firstSerial) {
        // Nothing in common (a new start): the list anew.
        beginResetModel();
        m_episodes.assign(now.begin(), now.end());
        m_firstSerial = first;
        endResetModel();
        count();
        return;
    }
    // Newest first: episodes that went from the new end are the top rows,
    // those that went from the old end the bottom rows; new ones come on top.
    if (end < oldEnd) {
        // Serials past the new end sit in the top rows, 0 to oldEnd - end - 1. Shrinking the
        // vector keeps the oldest.
        beginRemoveRows({}, 0, static_cast<int>(oldEnd - end) - 1);
        m_episodes.resize(static_cast<std::size_t>(end - m_firstSerial));
        endRemoveRows();
    }
    // Serials that left the watch's start are the bottom rows, at the end of the row range.
    if (first > m_firstSerial) {
        const auto gone = static_cast<int>(first - m_firstSerial);
        const int rows = static_cast<int>(m_episodes.size());
        beginRemoveRows({}, rows - gone, rows - 1);
        m_episodes.erase(m_episodes.begin(), m_episodes.begin() + gone);
        m_firstSerial = first;
        endRemoveRows();
    }
    const std::uint64_t keptEnd = m_firstSerial + m_episodes.size();
    // New serials become the top rows and are appended to the vector's end, which episodeAt shows
    // first.
    if (end > keptEnd) {
        beginInsertRows({}, 0, static_cast<int>(end - keptEnd) - 1);
        m_episodes.insert(m_episodes.end(), now.begin() + static_cast<std::ptrdiff_t>(keptEnd - first),
                          now.end());
        endInsertRows();
    }
    // Those that stayed may have grown.
    std::copy(now.begin() + static_cast<std::ptrdiff_t>(m_firstSerial - first), now.end(),
              m_episodes.begin());
    // Every row is reported changed, since any kept episode may have a new last time, count or
    // worst value.
    if (!m_episodes.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    count();
}

// Acknowledging changes the bold font and the level text of rows, not their number, so the model
// recounts and repaints every row.
void AlarmListModel::acknowledgementsChanged()
{
    count();
    if (!m_episodes.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// A full scan, run after each change so that the unacknowledged counters the tab caption reads
// stay exact.
void AlarmListModel::count()
{
    m_unacknowledged = 0;
    m_unacknowledgedCritical = 0;
    for (const AlarmEpisode& episode : m_episodes) {
        if (m_acknowledged.contains(episode))
            continue;
        ++m_unacknowledged;
        if (episode.level == LimitLevel::Critical)
            ++m_unacknowledgedCritical;
    }
}

const AlarmEpisode* AlarmListModel::episodeAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Row 0 maps to the last element, so the list reads newest first.
    return &m_episodes[m_episodes.size() - 1 - static_cast<std::size_t>(row)];
}

int AlarmListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_episodes.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The order must match the column numbers; fitColumns indexes its widths the same way. An
// out-of-range column gives an empty string.
QString AlarmListModel::HeaderText(int column)
{
    static const QStringList headers{QStringLiteral("parameter"), QStringLiteral("source"),
                                     QStringLiteral("level"),     QStringLiteral("first"),
                                     QStringLiteral("last"),      QStringLiteral("records"),
                                     QStringLiteral("worst")};
    return headers.value(column);
}

QString AlarmListModel::text(const AlarmEpisode& episode, int column) const
{
    const ParameterRow& param = Parameter(episode.parameter);
    switch (column) {
    case ParameterColumn: return Text(param.caption);
    case SourceColumn: return SourceText(episode.source, m_sourceNames);
    case LevelColumn:
        return MarkedLevel(episode.level) +
               (m_acknowledged.contains(episode) ? QStringLiteral(" (acknowledged)") : QString());
    case FirstColumn: return QString::fromStdString(TimestampText(episode.first));
    case LastColumn: return QString::fromStdString(TimestampText(episode.last));
    case RecordsColumn: return QString::number(episode.records);
    case WorstColumn: return QString::fromStdString(DisplayText(param.display, episode.worst));
    default: return {};
    }
}

// Rows outside the model give an empty variant for every role.
QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    const AlarmEpisode* episode = episodeAt(index.row());
    if (!episode)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return text(*episode, index.column());
    case Qt::FontRole: {
        // Unacknowledged episodes in bold.
        QFont font;
        font.setBold(!m_acknowledged.contains(*episode));
        return font;
    }
    case Qt::BackgroundRole:
        if (index.column() == LevelColumn)
            return LookOf(episode->level).fill;
        return {};
    case Qt::ForegroundRole:
        if (index.column() == LevelColumn)
            return LookOf(episode->level).text;
        return {};
    default: return {};
    }
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return HeaderText(section);
    return {};
}

AlarmsPage::AlarmsPage(Acknowledgements& acknowledged, QWidget* parent)
    : QWidget(parent), m_acknowledged(acknowledged)
{
    setObjectName(QStringLiteral("AlarmsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_model = new AlarmListModel(acknowledged, this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("AlarmList"));
    m_list->setAccessibleName(QStringLiteral("alarm episodes"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setModel(m_model);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(m_list);
    m_acknowledge = new QPushButton(QStringLiteral("Acknowledge"), this);
    m_acknowledge->setObjectName(QStringLiteral("AcknowledgeAlarms"));
    layout->addWidget(m_acknowledge, 0, Qt::AlignLeft);
    fitColumns();

    connect(m_acknowledge, &QPushButton::clicked, this, &AlarmsPage::acknowledgeSelected);
    // Reacts only to a single selected row picked by the user. Changes caused while the model
    // follows the watch are ignored, as are multiple selections.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        if (m_following || rows.size() != 1)
            return;
        if (const AlarmEpisode* episode = m_model->episodeAt(rows.front().row()))
            emit episodeChosen(episode->parameter, episode->source, episode->first);
    });
}

void AlarmsPage::follow(const AlarmWatch& watch, const TransceiverNames& sourceNames)
{
    // m_following stays true only for the model update and is restored on return, even on early
    // exit.
    const QScopedValueRollback<bool> following(m_following, true);
    m_model->follow(watch, sourceNames);
}

// The episodes are copied out before add, because acknowledging can change the rows. An empty
// selection adds nothing, but the model is still refreshed and acknowledged is still emitted.
void AlarmsPage::acknowledgeSelected()
{
    std::vector<AlarmEpisode> chosen;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        if (const AlarmEpisode* episode = m_model->episodeAt(row.row()))
            chosen.push_back(*episode);
    m_acknowledged.add(chosen);
    m_model->acknowledgementsChanged();
    emit acknowledged();
}

void AlarmsPage::fitColumns()
{
    // The widest text each column can hold: every caption, every source
    // name, the longest level, a time, a large count and the widest value
    // any parameter can take; the headers too. Bold, as unacknowledged
    // rows are.
    QFont bold = m_list->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const auto widest = [&](const QStringList& texts) {
        int width = 0;
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text));
        return width;
    };
    QStringList captions, values;
    for (const ParameterRow& param : ParameterCatalogue) {
        captions << Text(param.caption);
        for (const std::string& value : ExtremeValueTexts(param))
            values << QString::fromStdString(value);
    }
    QStringList sources;
    for (const std::string_view name : kSourceNames)
        sources << Text(name);
    // Each digit of a timestamp is replaced by 8, taken as a wide digit, so the column fits any
    // time.
    const QString time = QString::fromStdString(TimestampText(0))
                             .replace(QRegularExpression(QStringLiteral("\\d")), QStringLiteral("8"));
    // One list per column, in the column order HeaderText uses.
    const std::array<QStringList, AlarmListModel::ColumnCount> columns{
        captions,
        sources,
        {MarkedLevel(LimitLevel::Warning) + QStringLiteral(" (acknowledged)"),
         MarkedLevel(LimitLevel::Critical) + QStringLiteral(" (acknowledged)")},
        {time},
        {time},
        {QStringLiteral("88888888")},
        values};
    // Twice the style's focus-frame margin plus 12 px of padding is added to each width.
    const int margin = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 12;
    for (int c = 0; c < AlarmListModel::ColumnCount; ++c) {
        QStringList texts = columns[static_cast<std::size_t>(c)];
        texts << AlarmListModel::HeaderText(c);
        m_list->header()->resizeSection(c, widest(texts) + margin);
    }
}

void AlarmsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Widths depend on the font, so they are refitted whenever it changes.
    if (event->type() == QEvent::FontChange)
        fitColumns();
}

// m_views runs showWatch. Live records use request(); refreshViews uses callNow() where the views
// must be current at once.
WindowAlarms::WindowAlarms(const DecoderState& state, QTabWidget* tabs, QWidget* header, QMenu* view)
    : QObject(tabs), m_state(state), m_tabs(tabs), m_views(kViewInterval, [this] { showWatch(); })
{
    // The page is created without a parent; addTab gives it the tab widget as parent.
    m_page = new AlarmsPage(m_acknowledged);
    m_tabs->addTab(m_page, QStringLiteral("alarms"));
    m_strip = new AlarmStrip(header);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("LabelAlarms"));
    m_count->setAccessibleName(QStringLiteral("values out of limits"));
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    m_showLimits = view->addAction(QStringLiteral("Show Limits"));
    m_showLimits->setObjectName(QStringLiteral("MnuShowLimits"));
    m_showLimits->setCheckable(true);
    m_showLimits->setChecked(ShowLimitsSetting());
    // The setting is saved first, then the current parameter's chart is redrawn with or without
    // its limit lines.
    connect(m_showLimits, &QAction::toggled, this, [this](bool on) {
        SetShowLimitsSetting(on);
        chartLimitsOf(m_state.currentParameter);
    });
    m_reload = view->addAction(QStringLiteral("Reload Limits"));
    m_reload->setObjectName(QStringLiteral("MnuReloadLimits"));
    connect(m_reload, &QAction::triggered, this, &WindowAlarms::reloadLimits);
    connect(m_page, &AlarmsPage::episodeChosen, this, &WindowAlarms::episodeChosen);
    connect(m_page, &AlarmsPage::acknowledged, this, [this] {
        // Acknowledging leaves the watch's change count as it was, so an impossible value forces
        // showWatch to redraw anyway.
        m_shownChanges = ~std::uint64_t{0};
        refreshViews();
    });
    connect(m_strip, &AlarmStrip::satelliteChosen, this, &WindowAlarms::satelliteChosen);
    connect(m_strip, &AlarmStrip::criticalChosen, this, [this] {
        if (const AlarmEpisode* episode = newestUnacknowledgedCritical())
            emit episodeChosen(episode->parameter, episode->source, episode->first);
    });
    // Brings the page, tab caption and strip to the watch's state before any record arrives.
    refreshViews();
}

void WindowAlarms::setLookup(const LimitsLookup& lookup)
{
    m_lookup = lookup;
    // Loads silently: only problems reach the status line, not the list of files read.
    load(false);
}

void WindowAlarms::reloadLimits()
{
    // The new limits are loaded before anything is judged, so both paths below use them.
    load(true);
    // Live judging keeps its episodes and only tells the watch that limits changed. Records from a
    // file are judged again from scratch.
    if (m_liveJudged) {
        // Those of parameters left without limits close.
        tell(m_watch.limitsChanged());
        refreshViews();
        emit statusText(QStringLiteral("the new limits judge the records that come from now on; the episodes "
                                       "found so far stay"));
    } else
        judgeStoredRecords();
    chartLimitsOf(m_state.currentParameter);
    emit limitsReloaded();
}

void WindowAlarms::chartLimitsOf(int index)
{
    if (!m_chart)
        return;
    // A null result means the parameter has no limits: no limit lines, and the value limits are
    // cleared.
    const ParameterLimits* limits = m_limits.table.of(index);
    m_chart->setLimitLines(m_showLimits->isChecked() ? LimitLinesOf(limits) : QList<ChartLimitLine>());
    m_chart->setValueLimits(limits ? std::optional<ParameterLimits>(*limits) : std::nullopt);
}

void WindowAlarms::load(bool sayFiles)
{
    m_limits = LoadLimits(m_lookup);
    QStringList said;
    if (sayFiles) {
        QStringList files;
        for (const std::string& file : m_limits.files)
            files.append(QString::fromStdString(file));
        said.append(files.isEmpty() ? QStringLiteral("No limits file found")
                                    : QStringLiteral("Limits read from ") + files.join(QStringLiteral(", ")));
    }
    // Only the first problem is quoted. For example, three problems give the first one followed by
    // " (and 2 more)".
    if (!m_limits.problems.empty())
        said.append(QString::fromStdString(m_limits.problems.front()) +
                    (m_limits.problems.size() > 1
                         ? QStringLiteral(" (and %1 more)").arg(m_limits.problems.size() - 1)
                         : QString()));
    if (!said.isEmpty())
        emit statusText(said.join(QStringLiteral("; ")));
}

void WindowAlarms::takeLiveRecord(TelemetryKind kind, const TelemetryRecord* record, bool complete)
{
    tell(m_watch.receive(kind, record, complete));
    // Marks that the watch now follows live data, which reloadLimits relies on to keep episodes
    // rather than rejudging.
    m_liveJudged = true;
    m_views.request();
}

void WindowAlarms::tell(const std::vector<EpisodeEvent>& events) const
{
    // With no observer set, the events are dropped.
    if (m_episodeObserver)
        for (const EpisodeEvent& event : events)
            m_episodeObserver(event);
}

// The watch is cleared, then every stored record is judged in order with its number, EPS first.
// Counts are clamped to the store capacity.
void WindowAlarms::judgeStoredRecords()
{
    m_watch.clear();
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        const int count = std::clamp(RecordCount(m_state, kind), 0, kStoreCapacity);
        for (int n = 1; n <= count; ++n)
            m_watch.add(kind, RecordAt(m_state, kind, n), n);
    }
    m_liveJudged = false;
    // What a file holds is shown, not announced.
    m_announced.clear();
    // Every critical episode found in the file is marked announced, so showWatch names them
    // without beeping or notifying.
    for (std::size_t k = 0; k < m_watch.opened().size(); ++k)
        if (m_watch.opened()[k].level == LimitLevel::Critical)
            m_announced.insert(m_watch.firstSerial() + k);
    refreshViews();
}

const AlarmEpisode* WindowAlarms::newestUnacknowledgedCritical() const
{
    const std::deque<AlarmEpisode>& episodes = m_watch.opened();
    // The deque runs oldest to newest by serial, so a reverse scan finds the newest first.
    for (auto it = episodes.rbegin(); it != episodes.rend(); ++it)
        if (it->level == LimitLevel::Critical && !m_acknowledged.contains(*it))
            return &*it;
    return nullptr;
}

void WindowAlarms::refreshViews()
{
    m_views.callNow();
}

void WindowAlarms::showWatch()
{
    // Nothing is redrawn when the watch has not changed since the last drawing.
    if (m_watch.changes() == m_shownChanges)
        return;
    m_shownChanges = m_watch.changes();
    m_page->follow(m_watch, m_state.SourceNameTable);
    updateTabCaption();
    m_strip->setLevels(m_watch.satelliteLevels());

    // A critical episode not yet announced: the newest is said.
    const AlarmEpisode* fresh = nullptr;
    const std::deque<AlarmEpisode>& episodes = m_watch.opened();
    for (std::size_t k = 0; k < episodes.size(); ++k) {
        const std::uint64_t serial = m_watch.firstSerial() + k;
        // insert succeeds only for serials not yet announced. A later k overwrites fresh, so the
        // newest new critical episode is the one announced.
        if (episodes[k].level == LimitLevel::Critical && m_announced.insert(serial).second)
            fresh = &episodes[k];
    }
    // Serials that left the watch are forgotten.
    m_announced.erase(m_announced.begin(), m_announced.lower_bound(m_watch.firstSerial()));
    const AlarmEpisode* named = newestUnacknowledgedCritical();
    // The flag is set only when the fresh episode is also the one the strip names, which it is not
    // once acknowledged.
    m_strip->setCritical(named ? ShortEpisodeText(*named) : QString(),
                         named ? EpisodeText(*named, m_state.SourceNameTable) : QString(),
                         fresh && fresh == named);
    if (fresh)
        announce(*fresh);
}

void WindowAlarms::announce(const AlarmEpisode& episode)
{
    const QString text = QStringLiteral("Critical: %1").arg(EpisodeText(episode, m_state.SourceNameTable));
    // Any other notify setting announces nothing.
    if (m_notify == "SOUND") {
        QApplication::beep();
    } else if (m_notify == "DESKTOP") {
        if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
            // Created once, on first use, with the application as parent, and kept for later
            // messages.
            static QSystemTrayIcon* tray = nullptr;
            if (!tray) {
                tray = new QSystemTrayIcon(qApp->windowIcon(), qApp);
                tray->show();
            }
            tray->showMessage(QStringLiteral("ORVEX alarm"), text, QSystemTrayIcon::Critical);
        } else {
            // Where no tray or tray messages exist, a beep is used instead.
            QApplication::beep();
        }
    }
}

void WindowAlarms::showRecord(const std::array<QLineEdit*, kParameterCount + 1>& boxes, int n)
{
    int out = 0;
    for (const ParameterRow& param : ParameterCatalogue) {
        LimitJudgement judgement;
        // Record numbers outside 1 to the clamped count get the default judgement, so a missing
        // record does not count as out of limits.
        if (n >= 1 && n <= std::min(RecordCount(m_state, param.kind), kStoreCapacity))
            judgement = m_limits.table.judge(
                param.index, RecordAt(m_state, param.kind, n).values[static_cast<std::size_t>(param.index)]);
        if (judgement.level != LimitLevel::Nominal)
            ++out;
        ApplyLimitLook(boxes[static_cast<std::size_t>(param.index)], Text(param.caption), judgement);
    }
    // The label is empty when every value is within limits; its accessible name always carries the
    // count.
    m_count->setText(out == 0 ? QString() : QStringLiteral("%1 out of limits").arg(out));
    m_count->setAccessibleName(QStringLiteral("values out of limits: %1").arg(out));
}

void WindowAlarms::updateTabCaption()
{
    const int index = m_tabs->indexOf(m_page);
    const int critical = m_page->model().unacknowledgedCriticalCount();
    const int unacknowledged = m_page->model().unacknowledgedCount();
    // Unacknowledged critical episodes stand out: their mark, count and word,
    // in the critical colour.
    QString caption = QStringLiteral("alarms");
    // Critical episodes take precedence. For example, 2 critical among 5 unacknowledged gives the
    // mark and "2 critical"; no critical and 3 unacknowledged gives "(3)".
    if (critical > 0)
        caption += QStringLiteral(" (%1 %2 critical)").arg(LookOf(LimitLevel::Critical).mark).arg(critical);
    else if (unacknowledged > 0)
        caption += QStringLiteral(" (%1)").arg(unacknowledged);
    m_tabs->setTabText(index, caption);
    // An invalid QColor returns the tab text to its default colour.
    m_tabs->tabBar()->setTabTextColor(index, critical > 0 ? LookOf(LimitLevel::Critical).border : QColor());
}

} // namespace orvex
