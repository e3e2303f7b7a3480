// SPDX-License-Identifier: GPL-3.0-or-later
// The message box with only an OK button, as a thin layer that tests replace.
#pragma once

#include <QString>

class QWidget;

namespace orvex {

class MessageBoxLayer {
public:
    virtual ~MessageBoxLayer() = default;
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
};

// The real one: a modal QMessageBox with an OK button.
class QtMessageBoxLayer : public MessageBoxLayer {
public:
    void showMessage(QWidget* parent, const QString& text) override;
};

} // namespace orvex
