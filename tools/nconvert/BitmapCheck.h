// SPDX-License-Identifier: GPL-3.0-or-later
// Checks on a Windows bitmap's header before its pixels are read.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvex::nconvert {

// The largest picture read, in either direction.
inline constexpr qint64 kMaxSide = 16384;
// The most bytes an input can hold: a picture of kMaxSide x kMaxSide at 32
// bits per pixel with the largest headers and palette. A larger file is no
// picture this converter takes, and is refused before it is read.
inline constexpr qint64 kMaxInputBytes = qint64(kMaxSide) * kMaxSide * 4 + 64 * 1024;

// The bytes read first from an input: enough for any bitmap header with its
// palette, and for the image reader to tell a format it takes.
inline constexpr qint64 kHeaderBytes = 64 * 1024;

// What is wrong with a Windows bitmap's header (the first bytes of the file,
// kHeaderBytes or all of a shorter file) against the file's size: a picture
// larger than kMaxSide either way, or uncompressed pixel data that the file
// does not hold in full. Empty for anything else (other formats and
// compressed bitmaps are left to the image reader, whose size is checked
// against kMaxSide before it reads).
QString BitmapProblem(const QByteArray& header, qint64 fileSize);

} // namespace orvex::nconvert
