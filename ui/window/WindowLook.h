// Small helpers shared by the program's windows: fonts by family with the
// nearest family where the desktop lacks it, and placing a window centred.
#pragma once

#include <QFont>
#include <QGuiApplication>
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

inline void CentreOnScreen(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

} // namespace orvex
