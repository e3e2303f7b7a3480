// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmStrip.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "LevelLook.h"
#include "SourceNames.h"

namespace orvex {

namespace {

// Returns the one-letter name of a satellite index as a string, taken from
// SatelliteLetterOfSatellite; cell object names, cell texts and accessible names all use it.
QString SatelliteText(int satellite)
{
    return QString(QLatin1Char(SatelliteLetterOfSatellite(satellite)));
}

// The cell's visible text: the satellite's letter, a space, then the level's mark from
// MarkedLevel. setLevels compares against it to see whether a cell needs changing.
QString CellText(int satellite, LimitLevel level)
{
    return SatelliteText(satellite) + QLatin1Char(' ') + MarkedLevel(level);
}

// Builds the cell's stylesheet from LookOf(level), using its fill as background, its text colour
// and its border colour; a nominal cell gets a 1 px border, any other level 2 px, so the other
// levels stand out by border as well as colour.
QString CellStyle(LimitLevel level)
{
    const LevelLook look = LookOf(level);
    return QStringLiteral("QToolButton { background: %1; color: %2; border: %3px solid %4; font-weight: bold;"
                          " padding: 0px 4px; }")
        .arg(look.fill.name(), look.text.name(),
             level == LimitLevel::Nominal ? QStringLiteral("1") : QStringLiteral("2"), look.border.name());
}

// A label that answers a click.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Left empty unless set, and then a click does nothing extra; the constructor sets it on the
    // critical label to emit criticalChosen.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release with a handler set calls it; the base handler runs in every
        // case.
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace

// Uses the level's word rather than its mark, so a screen reader and the tooltip get a readable
// level; setLevels uses it for both.
QString SatelliteCellName(int satellite, LimitLevel level)
{
    return QStringLiteral("satellite %1: %2").arg(SatelliteText(satellite), LookOf(level).word);
}

AlarmStrip::AlarmStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AlarmStrip"));
    setAccessibleName(QStringLiteral("alarm strip"));
    // Laid out left to right: one cell per satellite, the critical label, a spacer, then the
    // legend.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (int s = 0; s < kSatelliteCount; ++s) {
        auto* cell = new QToolButton(this);
        cell->setObjectName(QStringLiteral("AlarmCell_%1").arg(SatelliteText(s)));
        cell->setFocusPolicy(Qt::TabFocus);
        // s is captured by value, so each cell emits its own satellite index.
        connect(cell, &QToolButton::clicked, this, [this, s] { emit satelliteChosen(s); });
        m_cells[static_cast<std::size_t>(s)] = cell;
        layout->addWidget(cell);
    }
    // A ClickLabel rather than a QLabel so that a click on the named episode can emit
    // criticalChosen.
    auto* critical = new ClickLabel(this);
    critical->clicked = [this] { emit criticalChosen(); };
    m_critical = critical;
    m_critical->setObjectName(QStringLiteral("AlarmStripCritical"));
    m_critical->setTextFormat(Qt::PlainText);
    m_critical->setAutoFillBackground(true);
    const LevelLook critLook = LookOf(LimitLevel::Critical);
    m_critical->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 2px solid %3;"
                                             " font-weight: bold; padding: 0px 4px; }")
                                  .arg(critLook.fill.name(), critLook.text.name(), critLook.border.name()));
    m_critical->setCursor(Qt::PointingHandCursor);
    // Stretch 1 gives the critical label the free width; showCritical then cuts its text to that
    // width.
    layout->addWidget(m_critical, 1);
    auto* spacer = new QWidget(this);
    layout->addWidget(spacer, 0);
    m_legend = new QLabel(LevelOrderLegend(), this);
    m_legend->setObjectName(QStringLiteral("AlarmLegend"));
    m_legend->setAccessibleName(QStringLiteral("alarm levels, least to most severe: ") +
                                QStringLiteral("nominal, warning, critical"));
    m_legend->setToolTip(QStringLiteral("the levels in order, least to most severe"));
    layout->addWidget(m_legend);
    layout->setStretchFactor(spacer, 0);
    // The empty calls fill every cell and hide the critical label before the first real update. A
    // value-initialised array holds the enumerator with value zero for each satellite.
    setLevels({});
    setCritical({}, {}, false);
}

void AlarmStrip::setLevels(const std::array<LimitLevel, kSatelliteCount>& levels)
{
    for (int s = 0; s < kSatelliteCount; ++s) {
        const LimitLevel level = levels[static_cast<std::size_t>(s)];
        QToolButton* cell = m_cells[static_cast<std::size_t>(s)];
        // A cell whose text already matches is skipped, so an unchanged level leaves its style,
        // names and m_levels alone. On the first call every cell's text is still empty, so every
        // cell is set.
        if (cell->text() == CellText(s, level))
            continue;
        m_levels[static_cast<std::size_t>(s)] = level;
        cell->setText(CellText(s, level));
        cell->setStyleSheet(CellStyle(level));
        cell->setAccessibleName(SatelliteCellName(s, level));
        cell->setToolTip(SatelliteCellName(s, level) + QStringLiteral(" (click: its newest record)"));
    }
    // Runs on every call, though the widths depend only on the font.
    sizeCells();
}

void AlarmStrip::setCritical(const QString& shortText, const QString& episode, bool announce)
{
    // Visibility is set before the early return, so the label follows the episode even when
    // nothing else changes.
    m_critical->setVisible(!episode.isEmpty());
    const QString whole =
        episode.isEmpty() ? QString() : MarkedLevel(LimitLevel::Critical) + QStringLiteral(": ") + episode;
    // The tooltip holds the whole text, so a repeated call for the same episode stops here. It
    // announces nothing again, even if shortText differs.
    if (m_critical->toolTip() == whole)
        return;
    m_criticalText =
        episode.isEmpty() ? QString() : MarkedLevel(LimitLevel::Critical) + QStringLiteral(": ") + shortText;
    showCritical();
    m_critical->setToolTip(whole);
    m_critical->setAccessibleName(episode.isEmpty()
                                      ? QStringLiteral("no unacknowledged critical alarm")
                                      : QStringLiteral("newest unacknowledged critical alarm: ") + episode);
    m_critical->setAccessibleDescription(episode);
    // An alert is raised only for a new, non-empty episode; the counter lets announcements()
    // report how many were raised.
    if (announce && !episode.isEmpty()) {
        ++m_announcements;
        QAccessibleEvent alert(m_critical, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void AlarmStrip::showCritical()
{
    // Cut to the room the strip leaves it, once it is laid out.
    const int room = m_critical->contentsRect().width() - 8;
    // While the strip is hidden, or no room is known yet, the whole text is set. Otherwise its
    // right end is replaced by an ellipsis to fit.
    m_critical->setText(isVisible() && room > 0
                            ? m_critical->fontMetrics().elidedText(m_criticalText, Qt::ElideRight, room)
                            : m_criticalText);
}

void AlarmStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width means the critical text is cut again after the base handler.
    showCritical();
}

void AlarmStrip::sizeCells()
{
    // Every cell as wide as the widest level it can show, so that the strip
    // does not shift as levels change.
    int width = 0;
    // All three levels are measured in bold, as the stylesheet draws them, with satellite 3's
    // letter as the sample for every cell.
    for (const LimitLevel level : {LimitLevel::Nominal, LimitLevel::Warning, LimitLevel::Critical}) {
        QFont bold = font();
        bold.setBold(true);
        width = std::max(width, QFontMetrics(bold).horizontalAdvance(CellText(3, level)));
    }
    for (QToolButton* cell : m_cells)
        cell->setFixedWidth(width + 18);
}

void AlarmStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change alters text widths, so the cell widths and the cut critical text are both
    // redone.
    if (event->type() == QEvent::FontChange) {
        sizeCells();
        showCritical();
    }
}

} // namespace orvex
