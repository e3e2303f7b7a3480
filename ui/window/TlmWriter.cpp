#include "TlmWriter.h"

#include <QFileInfo>
#include <QFile>

#include "SafeFiles.h"

namespace orvex {

namespace {

constexpr int kLineWidth = 55;
const QString kLineEnd = QStringLiteral("\r\n");

QString TlmRow(const TlmCell& left, const TlmCell& right)
{
    return PadRight(left.caption, 32) + PadRight(left.value, 10) + PadRight(left.unit, 10) +
           QStringLiteral(" |  ") + PadRight(right.caption, 32) + PadRight(right.value, 10) +
           PadRight(right.unit, 8);
}

}  // namespace

QString PadRight(const QString& text, int width)
{
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0)
        return text;
    return text + QString(missing, u' ');
}

QString TlmOutputPath(const QString& inputPath)
{
    // Split at the last separator of either kind so that a "." in a folder
    // name never cuts the path.
    const int slash = static_cast<int>(
        std::max(inputPath.lastIndexOf(u'/'), inputPath.lastIndexOf(u'\\')));
    const int nameStart = slash + 1;
    const int dot = static_cast<int>(inputPath.indexOf(u'.', nameStart));
    const QString stem = dot < 0 ? inputPath : inputPath.left(dot);
    return stem + QStringLiteral(".tlm");
}

QString TlmText(const std::vector<TlmCell>& cells)
{
    QString text;
    text += PadRight(QStringLiteral("ORVEX Telemetry Decoder - by the ORVEX ground team"),
                     kLineWidth) + kLineEnd;
    text += QString(kLineWidth, u'=') + kLineEnd;
    text += kLineEnd;
    const TlmCell empty;
    for (std::size_t i = 1; i < cells.size(); i += 2) {
        const TlmCell& right = i + 1 < cells.size() ? cells[i + 1] : empty;
        text += TlmRow(cells[i], right) + kLineEnd;
    }
    return text;
}

bool WriteTextFile(const QString& path, const QString& text, QString* error)
{
    // A temporary file beside the name, renamed over it: a link at the name
    // is replaced, never written through.
    const QByteArray bytes = text.toUtf8();
    const std::string failed =
        WriteFileReplacing(QFile::encodeName(path).toStdString(),
                           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (failed.empty())
        return true;
    if (error) {
        // The reason after "<path>: ".
        const std::string prefix = QFile::encodeName(path).toStdString() + ": ";
        *error = QString::fromLocal8Bit(failed.starts_with(prefix) ? failed.substr(prefix.size()) : failed);
    }
    return false;
}

}  // namespace orvex
