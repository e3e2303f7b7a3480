// SPDX-License-Identifier: GPL-3.0-or-later
#include "NativePath.h"

#include <QByteArray>
#include <QFile>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace orvex {

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of folder that Qt shows as name; nothing when none or
// several are.
std::optional<std::string> EntryShownAs(const std::string& folder, const QString& name)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                  ::closedir);
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string bytes = entry->d_name;
        if (QFile::decodeName(QByteArray::fromStdString(bytes)) != name)
            continue;
        if (found)
            return std::nullopt; // two names look alike: neither is guessed
        found = bytes;
    }
    return found;
}

} // namespace

std::string NativePath(const QString& path)
{
    const std::string encoded = QFile::encodeName(path).toStdString();
    if (path.isEmpty() || Exists(encoded))
        return encoded;
    // Part by part: "/a/b" is "", "a", "b"; the separators are kept.
    std::string native;
    bool found = true; // every part so far exists
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::string folder = native;
        if (i > 0)
            native += '/';
        const std::string part = QFile::encodeName(parts[i]).toStdString();
        if (!found || parts[i].isEmpty() || Exists(native + part)) {
            native += part;
            continue;
        }
        const std::optional<std::string> entry =
            EntryShownAs(folder.empty() && i > 0 ? "/" : folder, parts[i]);
        found = entry.has_value();
        native += entry.value_or(part);
    }
    return native;
}

std::string LocalPathOfUrl(const QUrl& url)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString text = QFile::decodeName(bytes);
    return QFile::encodeName(text) == bytes ? NativePath(text) : bytes.toStdString();
}

} // namespace orvex
