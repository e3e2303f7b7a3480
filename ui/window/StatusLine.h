// SPDX-License-Identifier: GPL-3.0-or-later
// The window's status line: a read-only line that keeps the whole text (as
// its text, tooltip and accessible value) and, when the text is wider than
// the line, shows it elided in the middle, so that both the start of a
// message and the end of a path stay in view.
#pragma once

#include <QLineEdit>

namespace orvex {

class StatusLine : public QLineEdit {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text as the line shows it: whole, or elided in the middle.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvex
