// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures, all drawn here in code: the window icon, the
// satellite of the about box and the "please wait" picture of the wait window.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace orvex {

// A small satellite with a dish, in sizes 16 to 64.
QIcon OrvexIcon();

// The same icon as a picture of size x size pixels (any size: it is drawn, not
// scaled), for the icon files of an installed copy.
QImage OrvexIconImage(int size);

// 261 x 201: a cube satellite with two solar wings over the earth's limb.
QPixmap SatellitePicture();

// 400 x 150: a busy symbol (a ring of dots) and the words "please wait".
QPixmap PleaseWaitPicture();

} // namespace orvex
