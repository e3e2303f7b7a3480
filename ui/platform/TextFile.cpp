// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFile.h"

#include <QFile>

#include "NativePath.h"
#include "SafeFiles.h"

namespace orvex {

bool WriteTextFile(const QString& path, const QString& text, QString* error)
{
    // A temporary file beside the name, renamed over it: a link at the name
    // is replaced, never written through.
    const QByteArray bytes = text.toUtf8();
    const std::string nativePath = NativePath(path);
    const std::string failed = WriteFileReplacing(
        nativePath, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (failed.empty())
        return true;
    if (error) {
        // The reason after "<path>: ".
        const std::string prefix = nativePath + ": ";
        *error = QString::fromLocal8Bit(failed.starts_with(prefix) ? failed.substr(prefix.size()) : failed);
    }
    return false;
}

QString PrintableName(const QString& name)
{
    return QString::fromStdString(PrintableName(QFile::encodeName(name).toStdString()));
}

} // namespace orvex
