// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowAlarms.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "NumberText.h"
#include "QcpChart.h"
#include "UserSettings.h"

namespace orvex {

namespace {

constexpr const char* kLevelProperty = "limitLevel";

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SourceText(int source, const std::array<std::string, 8>& names)
{
    if (source >= 0 && source < static_cast<int>(names.size()) &&
        !names[static_cast<std::size_t>(source)].empty())
        return QString::fromStdString(names[static_cast<std::size_t>(source)]);
    return QString::number(source);
}

} // namespace

void ApplyLimitLook(QLineEdit* box, const QString& caption, const LimitJudgement& judgement)
{
    const QString level = QString::fromStdString(JudgementText(judgement));
    if (box->property(kLevelProperty).toString() == level)
        return;
    box->setProperty(kLevelProperty, level);
    box->setAccessibleDescription(level);
    box->setToolTip(level.isEmpty() ? caption : caption + QStringLiteral(": ") + level);
    if (judgement.level == LimitLevel::Nominal) {
        box->setStyleSheet(QString());
        return;
    }
    // Amber or red, and a bold border and text that tell it without colour.
    const bool critical = judgement.level == LimitLevel::Critical;
    box->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 2px solid %3;"
                                      " font-weight: bold; }")
                           .arg(critical ? QStringLiteral("#d01c1c") : QStringLiteral("#ffbf00"),
                                critical ? QStringLiteral("white") : QStringLiteral("black"),
                                critical ? QStringLiteral("#5a0000") : QStringLiteral("#6b4a00")));
}

AlarmsPage::AlarmsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AlarmsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("AlarmList"));
    m_list->setAccessibleName(QStringLiteral("alarm episodes"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("parameter"), QStringLiteral("source"), QStringLiteral("level"),
                             QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("records"),
                             QStringLiteral("worst")});
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list);
    m_acknowledge = new QPushButton(QStringLiteral("Acknowledge"), this);
    m_acknowledge->setObjectName(QStringLiteral("AcknowledgeAlarms"));
    layout->addWidget(m_acknowledge, 0, Qt::AlignLeft);

    connect(m_acknowledge, &QPushButton::clicked, this, &AlarmsPage::acknowledgeSelected);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> items = m_list->selectedItems();
        if (items.size() != 1)
            return;
        const auto row = static_cast<std::size_t>(m_list->indexOfTopLevelItem(items.front()));
        if (row < m_episodes.size())
            emit episodeChosen(m_episodes[row].parameter, static_cast<int>(m_episodes[row].firstRecord));
    });
}

AlarmsPage::Key AlarmsPage::KeyOf(const AlarmEpisode& episode)
{
    return {episode.parameter, episode.source, episode.firstRecord, episode.first};
}

void AlarmsPage::setEpisodes(const std::vector<AlarmEpisode>& episodes,
                             const std::array<std::string, 8>& sourceNames)
{
    m_episodes.assign(episodes.rbegin(), episodes.rend());
    m_sourceNames = sourceNames;
    std::set<Key> still;
    for (const AlarmEpisode& episode : m_episodes)
        if (m_acknowledged.count(KeyOf(episode)))
            still.insert(KeyOf(episode));
    m_acknowledged = std::move(still);
    fill();
}

int AlarmsPage::unacknowledgedCount() const
{
    return static_cast<int>(m_episodes.size() - m_acknowledged.size());
}

void AlarmsPage::acknowledgeSelected()
{
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const auto row = static_cast<std::size_t>(m_list->indexOfTopLevelItem(item));
        if (row < m_episodes.size())
            m_acknowledged.insert(KeyOf(m_episodes[row]));
    }
    fill();
}

void AlarmsPage::fill()
{
    const QSignalBlocker quiet(m_list);
    std::set<int> selected;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        selected.insert(m_list->indexOfTopLevelItem(item));
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (const AlarmEpisode& episode : m_episodes) {
        const ParameterRow& param = Parameter(episode.parameter);
        const bool acknowledged = m_acknowledged.count(KeyOf(episode)) > 0;
        QString level = Text(LevelName(episode.level));
        if (acknowledged)
            level += QStringLiteral(" (acknowledged)");
        auto* item = new QTreeWidgetItem(
            QStringList{Text(param.caption), SourceText(episode.source, m_sourceNames), level,
                        QString::fromStdString(TimestampText(episode.first)),
                        QString::fromStdString(TimestampText(episode.last)), QString::number(episode.records),
                        QString::fromStdString(DisplayText(param.display, episode.worst))});
        if (!acknowledged) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < item->columnCount(); ++c)
                item->setFont(c, bold);
        }
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    for (const int row : selected)
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setSelected(true);
    emit unacknowledgedCountChanged(unacknowledgedCount());
}

WindowAlarms::WindowAlarms(const DecoderState& state, QTabWidget* tabs, QWidget* header, QMenu* view)
    : QObject(tabs), m_state(state), m_tabs(tabs)
{
    m_page = new AlarmsPage;
    m_tabs->addTab(m_page, QStringLiteral("alarms"));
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
    connect(m_showLimits, &QAction::toggled, this, [this](bool on) {
        SetShowLimitsSetting(on);
        chartLimitsOf(m_state.currentParameter);
    });
    m_reload = view->addAction(QStringLiteral("Reload Limits"));
    m_reload->setObjectName(QStringLiteral("MnuReloadLimits"));
    connect(m_reload, &QAction::triggered, this, &WindowAlarms::reloadLimits);
    connect(m_page, &AlarmsPage::episodeChosen, this, &WindowAlarms::episodeChosen);
    connect(m_page, &AlarmsPage::unacknowledgedCountChanged, this, &WindowAlarms::updateTabCaption);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { refresh(false); });
    updateTabCaption(0);
}

void WindowAlarms::setLookup(const LimitsLookup& lookup)
{
    m_lookup = lookup;
    load(false);
}

void WindowAlarms::reloadLimits()
{
    load(true);
    refresh(false);
    chartLimitsOf(m_state.currentParameter);
    emit limitsReloaded();
}

void WindowAlarms::chartLimitsOf(int index)
{
    if (!m_chart)
        return;
    m_chart->setLimitLines(m_showLimits->isChecked() ? LimitLinesOf(m_limits.table.of(index))
                                                     : QList<ChartLimitLine>());
}

void WindowAlarms::load(bool sayFiles)
{
    m_limits = LoadLimits(m_lookup);
    m_revision = ~std::uint64_t{0}; // judge everything again
    QStringList said;
    if (sayFiles) {
        QStringList files;
        for (const std::string& file : m_limits.files)
            files.append(QString::fromStdString(file));
        said.append(files.isEmpty() ? QStringLiteral("No limits file found")
                                    : QStringLiteral("Limits read from ") + files.join(QStringLiteral(", ")));
    }
    if (!m_limits.problems.empty())
        said.append(QString::fromStdString(m_limits.problems.front()) +
                    (m_limits.problems.size() > 1
                         ? QStringLiteral(" (and %1 more)").arg(m_limits.problems.size() - 1)
                         : QString()));
    if (!said.isEmpty())
        emit statusText(said.join(QStringLiteral("; ")));
}

void WindowAlarms::refresh(bool live)
{
    if (m_state.revision == m_revision)
        return;
    m_revision = m_state.revision;
    const std::vector<AlarmEpisode> episodes = AlarmEpisodesOf(m_state, m_limits.table);
    std::set<std::tuple<int, int, long long>> critical;
    const AlarmEpisode* fresh = nullptr;
    for (const AlarmEpisode& episode : episodes) {
        if (episode.level != LimitLevel::Critical)
            continue;
        const auto key = std::make_tuple(episode.parameter, episode.source, episode.firstRecord);
        critical.insert(key);
        if (!m_criticalSeen.count(key))
            fresh = &episode;
    }
    m_criticalSeen = std::move(critical);
    m_page->setEpisodes(episodes, m_state.SourceNameTable);
    if (!live || !fresh)
        return;
    const QString text = QStringLiteral("Critical: %1 on %2")
                             .arg(Text(Parameter(fresh->parameter).caption),
                                  SourceText(fresh->source, m_state.SourceNameTable));
    emit statusText(text);
    if (m_notify == "SOUND") {
        QApplication::beep();
    } else if (m_notify == "DESKTOP") {
        if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
            static QSystemTrayIcon* tray = nullptr;
            if (!tray) {
                tray = new QSystemTrayIcon(qApp->windowIcon(), qApp);
                tray->show();
            }
            tray->showMessage(QStringLiteral("ORVEX alarm"), text, QSystemTrayIcon::Critical);
        } else {
            QApplication::beep();
        }
    }
}

void WindowAlarms::showRecord(const std::array<QLineEdit*, kParameterCount + 1>& boxes, int n)
{
    refresh(false);
    int out = 0;
    for (const ParameterRow& param : ParameterCatalogue) {
        LimitJudgement judgement;
        if (n >= 1 && n <= std::min(RecordCount(m_state, param.kind), kStoreCapacity))
            judgement = m_limits.table.judge(
                param.index, RecordAt(m_state, param.kind, n).values[static_cast<std::size_t>(param.index)]);
        if (judgement.level != LimitLevel::Nominal)
            ++out;
        ApplyLimitLook(boxes[static_cast<std::size_t>(param.index)], Text(param.caption), judgement);
    }
    m_count->setText(out == 0 ? QString() : QStringLiteral("%1 out of limits").arg(out));
    m_count->setAccessibleName(QStringLiteral("values out of limits: %1").arg(out));
}

void WindowAlarms::updateTabCaption(int count)
{
    const int index = m_tabs->indexOf(m_page);
    m_tabs->setTabText(index,
                       count > 0 ? QStringLiteral("alarms (%1)").arg(count) : QStringLiteral("alarms"));
}

} // namespace orvex
