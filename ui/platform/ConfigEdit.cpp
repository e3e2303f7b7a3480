// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include "ConfigFile.h"
#include "SafeFiles.h"

namespace orvex {

namespace {

// The UTF-8 byte order mark: WithSettings copies it through unchanged and starts reading lines
// after it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line as offsets into the text it was cut from; ending views that same text, so a Line is only
// valid while the text lives.
struct Line {
    std::size_t start = 0;   // of its text
    std::size_t end = 0;     // of its text, where its line end starts
    std::string_view ending; // "\n", "\r\n", "\r" or none (the last line)
};

// Splits at each CR or LF, with CR LF counted as one ending: "a\r\nb\rc" gives "a" ("\r\n"), "b"
// ("\r") and "c" (none). Text that ends with a line end gives no empty last line, and empty text
// gives no lines.
std::vector<Line> LinesOf(std::string_view text, std::size_t from)
{
    std::vector<Line> lines;
    std::size_t at = from;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.push_back({at, text.size(), {}});
            break;
        }
        // The bounds check lets a lone CR as the last byte be read as "\r" without looking past
        // the text.
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        lines.push_back({at, end, text.substr(end, crLf ? 2 : 1)});
        at = end + (crLf ? 2 : 1);
    }
    return lines;
}

// Trims blanks and tabs at both ends and uppercases ASCII letters only, so " tnc_Port\t" becomes
// "TNC_PORT"; a key of only blanks becomes empty.
std::string UpperTrimmedKey(std::string_view key)
{
    const std::size_t first = key.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot fail here, because a non-blank character was found above.
    key = key.substr(first, key.find_last_not_of(" \t") - first + 1);
    std::string out(key);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The key a line sets and where its value starts (after '=' and blanks).
std::optional<std::pair<std::string, std::size_t>> KeyOf(std::string_view line)
{
    // A '#' counts only as the very first character; a line with blanks before its '#' is read as
    // setting a key.
    if (line.empty() || line.front() == '#')
        return std::nullopt;
    // A line without '=' sets nothing, whatever else it holds.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // The value offset is relative to the line and skips blanks and tabs after '=': in "PORT = x",
    // '=' is at 5 and the value starts at 7.
    std::size_t value = equals + 1;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t'))
        ++value;
    // Only the text before the first '=' becomes the key, so a later '=' stays part of the value.
    return std::make_pair(UpperTrimmedKey(line.substr(0, equals)), value);
}

} // namespace

// Every line is scanned once per setting. If two settings share a key and a line sets it, the
// later setting takes that line; if no line sets it, both are added.
std::string WithSettings(std::string_view text, const std::vector<ConfigSetting>& settings)
{
    const std::size_t bom =
        text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    const std::vector<Line> lines = LinesOf(text, bom);
    // For each line, the setting it takes, if any: the last line of each key.
    std::vector<const ConfigSetting*> taken(lines.size(), nullptr);
    // Written for every matching line but read only for the line that is taken, which is always
    // the last match.
    std::vector<std::size_t> valueAt(lines.size(), 0);
    std::vector<const ConfigSetting*> added;
    for (const ConfigSetting& setting : settings) {
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto key = KeyOf(text.substr(lines[i].start, lines[i].end - lines[i].start));
            if (key && key->first == setting.key) {
                last = i;
                valueAt[i] = key->second;
            }
        }
        if (last)
            taken[*last] = &setting;
        else
            added.push_back(&setting);
    }
    // The output begins with the byte order mark, if there was one.
    std::string out(text.substr(0, bom));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (taken[i]) {
            // Keeps the key, '=' and the blanks; the rest of the line, trailing text included,
            // becomes the value, so "PORT = old" set to "new" gives "PORT = new".
            out.append(text.substr(line.start, valueAt[i]));
            out.append(taken[i]->value);
        } else {
            out.append(text.substr(line.start, line.end - line.start));
        }
        out.append(line.ending);
    }
    if (added.empty())
        return out;
    // Added lines end like the first line, or with LF when there are no lines or the first has no
    // ending.
    const std::string_view ending =
        lines.empty() || lines.front().ending.empty() ? "\n" : lines.front().ending;
    // A last line without an ending gets one, so that the first added key starts a line of its
    // own.
    if (!lines.empty() && lines.back().ending.empty())
        out.append(ending);
    for (const ConfigSetting* setting : added) {
        out.append(setting->key).append("=").append(setting->value);
        out.append(ending);
    }
    return out;
}

QString WriteSettings(const QString& path, const std::vector<ConfigSetting>& settings)
{
    const auto problem = [&path](const QString& reason) { return path + QStringLiteral(": ") + reason; };
    QString target = path;
    const QFileInfo info(path);
    // One level of link is followed; the target is read and replaced, and the link itself is left
    // as it is.
    if (info.isSymLink())
        target = info.symLinkTarget();
    std::string text;
    // A missing file starts from empty text, so every setting is added; only its folder has to be
    // made.
    if (QFileInfo::exists(target)) {
        if (!QFileInfo(target).isFile())
            return problem(QStringLiteral("not a regular file; nothing written"));
        InputFile file(QFile::encodeName(target).toStdString());
        if (!file.isOpen())
            return problem(QString::fromStdString(file.error()));
        if (file.size() > kConfigFileMaxBytes)
            return problem(QStringLiteral("larger than %1 bytes; nothing written").arg(kConfigFileMaxBytes));
        // The buffer holds one byte more than the limit; only the size that readFull reports
        // becomes the text.
        std::vector<std::uint8_t> bytes(kConfigFileMaxBytes + 1);
        const std::size_t size = file.readFull(bytes);
        if (!file.error().empty())
            return problem(QString::fromStdString(file.error()));
        text.assign(reinterpret_cast<const char*>(bytes.data()), size);
    } else if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        return problem(QStringLiteral("its folder cannot be made"));
    }
    // The failure text from WriteFileReplacing is returned as it stands, and an empty one means
    // success.
    const std::string failure =
        WriteFileReplacing(QFile::encodeName(target).toStdString(), WithSettings(text, settings));
    return failure.empty() ? QString() : QString::fromStdString(failure);
}

} // namespace orvex
