// SPDX-License-Identifier: GPL-3.0-or-later
#include "BitmapCheck.h"

#include <cstdint>

namespace orvex::nconvert {

namespace {

// Reads four bytes little-endian at offset at. The caller keeps at + 4 within the buffer: the
// 26-byte minimum covers the OS/2 reads at 18 and 22, and the 34-byte check covers the reads up to
// offset 30.
std::uint32_t U32(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    // p[3] is widened before shifting, so a top byte of 0x80 or more does not overflow a signed
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

QString BitmapProblem(const QByteArray& bytes, qint64 fileSize)
{
    // An empty result means no objection. Non-bitmaps and unreadable headers pass on to the image
    // reader.
    if (bytes.size() < 26 || !bytes.startsWith("BM")) {
        return {};
    }
    const std::uint32_t headerSize = U32(bytes, 14);
    qint64 width = 0, height = 0;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    // Width and height are 16-bit values at 18 and 20. The bit count at 24 is the high half of the
    // word read at 22.
    if (headerSize == 12) { // the old OS/2 header: 16-bit sizes
        width = U32(bytes, 18) & 0xFFFF;
        height = U32(bytes, 18) >> 16;
        bitsPerPixel = static_cast<int>(U32(bytes, 22) >> 16);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        // Read as signed, since a negative height marks a top-down bitmap; qAbs below uses the
        // magnitude.
        width = static_cast<std::int32_t>(U32(bytes, 18));
        height = static_cast<std::int32_t>(U32(bytes, 22));
        bitsPerPixel = static_cast<int>(U32(bytes, 26) >> 16);
        compression = U32(bytes, 30);
    } else {
        return {};
    }
    width = qAbs(width), height = qAbs(height);
    if (width > kMaxSide || height > kMaxSide) {
        return QStringLiteral("%1 x %2 pixels is larger than %3 x %3").arg(width).arg(height).arg(kMaxSide);
    }
    // BI_RGB and BI_BITFIELDS store every row, padded to four bytes.
    if (compression != 0 && compression != 3) {
        return {};
    }
    // Rows are padded to four bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes.
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    // The word at offset 10 is the pixel data offset, so needed is where the last row ends.
    const qint64 needed = static_cast<qint64>(U32(bytes, 10)) + rowBytes * height;
    if (needed > fileSize) {
        return QStringLiteral("pixel data truncated: the header asks for %1 bytes, the file has %2")
            .arg(needed)
            .arg(fileSize);
    }
    return {};
}

} // namespace orvex::nconvert
