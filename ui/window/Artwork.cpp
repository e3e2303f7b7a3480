// SPDX-License-Identifier: GPL-3.0-or-later
#include "Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace orvex {

namespace {

// Every size is drawn fresh on a 32 by 32 unit grid scaled to the size, not scaled from one
// bitmap: at size 16 the scale is 0.5, so the 30-unit badge becomes 15 pixels across.
QImage IconImage(int size)
{
    // Premultiplied ARGB filled with transparent keeps the corners outside the round badge
    // see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    // Round dark-blue badge.
    p.setPen(QPen(QColor(20, 40, 90), 1.0));
    p.setBrush(QColor(36, 72, 150));
    // The badge spans 1 to 31, so the one-unit pen has a unit of margin and is not cut at the
    // edges.
    p.drawEllipse(QRectF(1, 1, 30, 30));

    // Solar wings.
    p.setPen(QPen(QColor(200, 210, 230), 0.6));
    p.setBrush(QColor(70, 120, 210));
    // Wings at 4 to 12 and 20 to 28 sit symmetrically about x = 16, with a half-unit gap to the
    // body at 12.5 and 19.5.
    p.drawRect(QRectF(4, 13, 8, 6));
    p.drawRect(QRectF(20, 13, 8, 6));
    // A line at each wing's middle, x = 8 and x = 24, splits it into two panels.
    p.drawLine(QPointF(8, 13), QPointF(8, 19));
    p.drawLine(QPointF(24, 13), QPointF(24, 19));

    // Body.
    p.setPen(QPen(QColor(60, 60, 60), 0.6));
    p.setBrush(QColor(230, 190, 80));
    // The body is 7 wide from 12.5, centred on 16; its top at 11.5 is where the antenna starts.
    p.drawRect(QRectF(12.5, 11.5, 7, 9));

    // Antenna and its tip.
    p.setPen(QPen(QColor(240, 240, 240), 1.0));
    p.drawLine(QPointF(16, 11.5), QPointF(16, 5.5));
    p.setBrush(QColor(240, 80, 60));
    // No pen, so the tip is a filled dot with no outline over the antenna line.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 5), 1.6, 1.6);
    // The painter is ended before the image is returned, so all drawing is done on it.
    p.end();
    return image;
}

// The gradient runs corner to corner; the grid is 4 columns by 3 rows, and only interior lines are
// drawn (3 vertical, 2 horizontal): on an 80-wide wing the vertical lines fall 20, 40 and 60 from
// its left edge.
void DrawWing(QPainter& p, const QRectF& wing)
{
    QLinearGradient shade(wing.topLeft(), wing.bottomRight());
    shade.setColorAt(0, QColor(60, 90, 170));
    shade.setColorAt(1, QColor(25, 45, 110));
    p.setPen(QPen(QColor(190, 190, 200), 1.0));
    p.setBrush(shade);
    p.drawRect(wing);
    // Alpha 160 makes the cell lines half show the gradient through them.
    p.setPen(QPen(QColor(140, 160, 210, 160), 0.8));
    const int columns = 4;
    const int rows = 3;
    for (int c = 1; c < columns; ++c) {
        const double x = wing.left() + wing.width() * c / columns;
        p.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
    }
    for (int r = 1; r < rows; ++r) {
        const double y = wing.top() + wing.height() * r / rows;
        p.drawLine(QPointF(wing.left(), y), QPointF(wing.right(), y));
    }
}

} // namespace

// Each size is added as its own pixmap, so QIcon picks a drawn size instead of scaling one.
QIcon OrvexIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(IconImage(size)));
    return icon;
}

QImage OrvexIconImage(int size)
{
    return IconImage(size);
}

QPixmap SatellitePicture()
{
    // The pixmap is not filled here; the sky's fillRect below covers every pixel.
    QPixmap pixmap(261, 201);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Night sky with a few stars.
    QLinearGradient sky(0, 0, 0, 201);
    sky.setColorAt(0, QColor(5, 8, 25));
    sky.setColorAt(1, QColor(18, 28, 60));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 255));
    const QPointF stars[] = {{20, 18}, {64, 40},  {118, 12},  {200, 26}, {240, 60},
                             {30, 90}, {180, 70}, {226, 110}, {12, 140}, {150, 38}};
    for (const QPointF& star : stars)
        p.drawEllipse(star, 0.9, 0.9);

    // The earth's limb at the bottom, with a thin atmosphere.
    QRadialGradient earth(QPointF(130, 520), 380);
    earth.setColorAt(0.0, QColor(40, 110, 200));
    earth.setColorAt(0.93, QColor(30, 90, 170));
    // The stops from 0.93 to 0.985 lighten the rim, and at 1.0 it fades to the clear sky colour,
    // which draws the thin atmosphere.
    earth.setColorAt(0.985, QColor(140, 200, 255));
    earth.setColorAt(1.0, QColor(18, 28, 60, 0));
    p.setBrush(earth);
    p.drawEllipse(QPointF(130, 520), 380, 380);

    // The satellite, slightly tilted.
    p.save();
    p.translate(130, 88);
    p.rotate(-12);
    // Wings from -118 to -38 and from 38 to 118; the struts below join their inner edges to the
    // body's sides at -24 and 24.
    DrawWing(p, QRectF(-118, -14, 80, 28));
    DrawWing(p, QRectF(38, -14, 80, 28));
    p.setPen(QPen(QColor(170, 170, 170), 2));
    p.drawLine(QPointF(-38, 0), QPointF(-24, 0));
    p.drawLine(QPointF(24, 0), QPointF(38, 0));

    QLinearGradient foil(-24, -24, 24, 24);
    foil.setColorAt(0, QColor(250, 215, 110));
    foil.setColorAt(1, QColor(190, 140, 40));
    p.setPen(QPen(QColor(90, 70, 20), 1.2));
    p.setBrush(foil);
    p.drawRect(QRectF(-24, -24, 48, 48));
    p.setPen(QPen(QColor(120, 90, 30, 150), 0.8));
    p.drawLine(QPointF(-24, 0), QPointF(24, 0));
    p.drawLine(QPointF(0, -24), QPointF(0, 24));

    // Dish and whip antennas.
    p.setPen(QPen(QColor(220, 220, 220), 1.5));
    p.drawLine(QPointF(0, -24), QPointF(0, -40));
    p.setBrush(QColor(235, 235, 235));
    QPainterPath dish;
    dish.moveTo(-14, -40);
    // The control point at -54 bows the curve upward; closeSubpath draws the straight rim back to
    // the start.
    dish.quadTo(0, -54, 14, -40);
    dish.closeSubpath();
    p.drawPath(dish);
    p.drawLine(QPointF(-18, 24), QPointF(-34, 52));
    p.drawLine(QPointF(18, 24), QPointF(34, 52));
    p.restore();

    p.setPen(QColor(200, 210, 240));
    QFont font(QStringLiteral("Arial"), 8);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    // Right-aligned in a 255-wide box, the caption ends 6 pixels from the right edge of the
    // 261-wide picture.
    p.drawText(QRectF(0, 180, 255, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ORVEX"));
    return pixmap;
}

QPixmap PleaseWaitPicture()
{
    QPixmap pixmap(400, 150);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient back(0, 0, 0, 150);
    back.setColorAt(0, QColor(250, 250, 252));
    back.setColorAt(1, QColor(220, 228, 240));
    p.fillRect(pixmap.rect(), back);
    p.setPen(QPen(QColor(120, 140, 170), 2));
    p.setBrush(Qt::NoBrush);
    // The frame is inset by one pixel so the 2-pixel pen falls inside the 400 by 150 pixmap.
    p.drawRect(QRectF(1, 1, 398, 148));

    // Busy symbol: twelve dots on a ring, fading round the circle.
    const QPointF centre(70, 75);
    const int dots = 12;
    p.setPen(Qt::NoPen);
    for (int k = 0; k < dots; ++k) {
        // Dot k sits at 2πk/12, one every 30 degrees, on a ring of radius 30 around (70, 75).
        const double angle = 2 * std::numbers::pi * k / dots;
        const QPointF at(centre.x() + 30 * std::cos(angle), centre.y() + 30 * std::sin(angle));
        // Alpha climbs from 40 at k = 0 to 255 at k = 11 (40 + 215·11/11), with integer steps: k =
        // 5 gives 40 + 1075/11 = 137.
        const int alpha = 40 + 215 * k / (dots - 1);
        p.setBrush(QColor(36, 72, 150, alpha));
        p.drawEllipse(at, 5.5, 5.5);
    }

    QFont font(QStringLiteral("Arial"), 24, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    p.setPen(QColor(36, 72, 150));
    p.drawText(QRectF(120, 40, 270, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("please wait"));
    QFont small(QStringLiteral("Arial"), 10);
    small.setStyleHint(QFont::SansSerif);
    p.setFont(small);
    p.setPen(QColor(90, 100, 120));
    p.drawText(QRectF(122, 86, 270, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("reading telemetry ..."));
    return pixmap;
}

} // namespace orvex
