// SPDX-License-Identifier: GPL-3.0-or-later
// The colour reduction of the converter: a picture as an indexed image of at
// most so many colours, one of them transparent.
#pragma once

#include <optional>

#include <QImage>

namespace orvex::nconvert {

// The picture as an 8-bit indexed image of at most `colors` entries. Pixels of
// the transparent colour get an entry of their own with alpha 0; no other
// pixel is mapped to it. A picture of more colours than entries is reduced
// by median cut, each colour to the mean of its box. The pixels are sorted
// by colour once, with their places: the distinct colours are the runs, and
// each run's entry is written back to its places. Memory and time stay in
// proportion to the pixels, whatever their colours.
QImage Indexed(const QImage& source, int colors, std::optional<QRgb> transparent);

} // namespace orvex::nconvert
