// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the program's windows: fonts by family with the
// nearest family where the desktop lacks it, and placing a window centred.
#pragma once

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace orvex {

inline QFont FontOf(const QString& family, double points, bool bold = false,
                    QFont::StyleHint hint = QFont::SansSerif)
{
    QFont font(family);
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The property that names what a data label shows ("record time").
inline constexpr const char* kDataRoleProperty = "orvexDataRole";

inline void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

inline void CentreOnScreen(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

} // namespace orvex
