// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: title, version line, mission sentence, satellite picture and
// the disclaimer. Modeless; each new instance runs the load step again.
#pragma once

#include <QWidget>

#include "orvex_version.h"

class QLabel;

namespace orvex {

inline constexpr const char* kVersion = kOrvexVersion; // from the project version
inline constexpr const char* kVersionDate = "23 March 2018";

// "Version 0.2    (23 March 2018)": four spaces before the parenthesis.
QString VersionLine();

class Info : public QWidget {
    Q_OBJECT
public:
    explicit Info(QWidget* parent = nullptr);

private:
    void load(); // sets Label2 and Label11

    QLabel* m_title = nullptr;
    QLabel* Label2 = nullptr; // the version line
    QLabel* m_mission = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* Label11 = nullptr; // the disclaimer
};

} // namespace orvex
