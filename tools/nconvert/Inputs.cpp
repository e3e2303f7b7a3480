// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inputs.h"

#include <algorithm>
#include <span>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include "BitmapCheck.h"
#include "SafeFiles.h"

namespace orvex::nconvert {

// The first kHeaderBytes of an input opened as a regular file, then the
// rest once the header says it is a picture this converter takes: a file of
// another kind, or a bitmap whose header asks for too much, is refused
// before the rest is read.
QImage ReadPicture(const QString& input, QString& problem)
{
    const std::string inputPath = QFile::encodeName(input).toStdString();
    orvex::InputFile file(inputPath);
    const auto fail = [&](const QString& why) {
        problem = QStringLiteral("cannot read %1: %2").arg(input, why);
        return QImage();
    };
    if (!file.isOpen()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    const auto size = static_cast<qint64>(file.size());
    if (size > orvex::nconvert::kMaxInputBytes) {
        return fail(QStringLiteral("%1 bytes is more than a picture of %2 x %2 pixels holds")
                        .arg(size)
                        .arg(kMaxSide));
    }
    // The header first, into a buffer of its own size; the whole file only
    // once the header is a picture's.
    QByteArray bytes(std::min(size, orvex::nconvert::kHeaderBytes), Qt::Uninitialized);
    const auto readUpTo = [&](qint64 from, qint64 to) {
        while (from < to) {
            const std::size_t n = file.read(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + from,
                                                      static_cast<std::size_t>(to - from)));
            if (n == 0) {
                break;
            }
            from += static_cast<qint64>(n);
        }
        return from;
    };
    const qint64 header = readUpTo(0, bytes.size());
    if (!file.error().empty()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    bytes.truncate(header);
    if (const QString refused = BitmapProblem(bytes, size); !refused.isEmpty()) {
        return fail(refused);
    }
    {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        if (QImageReader::imageFormat(&probe).isEmpty()) {
            return fail(QStringLiteral("Unsupported image format"));
        }
    }
    bytes.resize(size);
    bytes.truncate(readUpTo(header, size));
    if (!file.error().empty()) {
        return fail(QString::fromLocal8Bit(file.error()));
    }
    if (file.changedWhileRead()) {
        problem = QStringLiteral("%1 changed while it was read; it is kept").arg(input);
        return {};
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize pictureSize = reader.size();
    if (pictureSize.width() > kMaxSide || pictureSize.height() > kMaxSide) {
        return fail(QStringLiteral("%1 x %2 pixels is larger than %3 x %3")
                        .arg(pictureSize.width())
                        .arg(pictureSize.height())
                        .arg(kMaxSide));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return fail(reader.errorString());
    }
    return image;
}

} // namespace orvex::nconvert
