// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBoxLayer.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace orvex {

void QtMessageBoxLayer::showMessage(QWidget* parent, const QString& text)
{
    // The title is the application name; exec blocks until the box is closed.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace orvex
