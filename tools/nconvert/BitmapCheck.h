// Checks on a Windows bitmap's header before its pixels are read.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvex::nconvert {

// The largest picture read, in either direction.
inline constexpr qint64 kMaxSide = 16384;

// What is wrong with a Windows bitmap's header against the file's own size:
// a picture larger than kMaxSide either way, or uncompressed pixel data that
// the file does not hold in full. Empty for anything else (other formats and
// compressed bitmaps are left to the image reader, whose size is checked
// against kMaxSide before it reads).
QString BitmapProblem(const QByteArray& bytes);

} // namespace orvex::nconvert
