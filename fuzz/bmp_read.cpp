// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's reading of a bitmap: the header check, then, for what it
// lets through, Qt's reader within the size limit.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "BitmapCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!orvex::nconvert::BitmapProblem(bytes, bytes.size()).isEmpty())
        return 0;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize picture = reader.size();
    if (picture.width() > orvex::nconvert::kMaxSide || picture.height() > orvex::nconvert::kMaxSide)
        return 0;
    (void)reader.read();
    return 0;
}
