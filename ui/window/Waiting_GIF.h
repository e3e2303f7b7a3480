// SPDX-License-Identifier: GPL-3.0-or-later
// The borderless wait window the file readers show while a file is read.
#pragma once

#include <QWidget>

namespace orvex {

class Waiting_GIF : public QWidget {
    Q_OBJECT
public:
    explicit Waiting_GIF(QWidget* parent = nullptr);
};

} // namespace orvex
