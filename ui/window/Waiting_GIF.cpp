// SPDX-License-Identifier: GPL-3.0-or-later
#include "Waiting_GIF.h"

#include <QLabel>

#include "Artwork.h"
#include "WindowLook.h"

namespace orvex {

Waiting_GIF::Waiting_GIF(QWidget* parent)
    // A tool window has no task bar entry; no frame, no title bar.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Waiting_GIF"));
    setWindowTitle(QStringLiteral("wait"));
    setFixedSize(353, 159);
    // The picture is wider than the window: shown unscaled from the top-left
    // corner, its right edge is cut.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(PleaseWaitPicture());
    picture->setGeometry(0, 0, 400, 150);
    picture->setAccessibleName(QStringLiteral("please wait"));
    CentreOnScreen(this);
}

} // namespace orvex
