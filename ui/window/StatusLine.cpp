// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace orvex {

namespace {

// The room for text inside the line's frame and margins.
QRect TextArea(const QLineEdit& line)
{
    // Builds the same frame option QLineEdit uses, so the style reports the contents rectangle the
    // line itself would draw its text in.
    QStyleOptionFrame option;
    option.initFrom(&line);
    option.rect = line.rect();
    option.lineWidth =
        line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
    const QMargins margins = line.textMargins();
    // QLineEdit keeps two pixels each side of its text.
    constexpr int kInnerMargin = 2;
    return line.style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, &line)
        .marginsRemoved(margins)
        .adjusted(kInnerMargin, 0, -kInnerMargin, 0);
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {}

QString StatusLine::shownText() const
{
    // The text is elided against the width of that text area, so the result is exactly what fits;
    // a text that fits comes back unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextArea(*this).width());
}

void StatusLine::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // When nothing is cut, the base class paints, with its cursor and selection. Otherwise the
    // base colour fills the whole widget and the elided text is drawn into the text area,
    // left-aligned and vertically centred.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(TextArea(*this), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace orvex
