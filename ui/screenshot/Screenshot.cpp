// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <QBuffer>

#include "ChartInterface.h"
#include "DecoderState.h"
#include "FileSelection.h"
#include "SafeFiles.h"
#include "TextFile.h"

namespace orvex {

namespace {

// Every bitmap name ends with this.
constexpr std::string_view kBitmapExtension = ".bmp";

bool IsSeparator(char c, const PathStyle& style)
{
    // Windows takes either slash; elsewhere a backslash is part of a name.
    return c == style.separator || (style.separator == '\\' && c == '/');
}

// The offset just past the last separator, or 0 when there is none: "/x/a.kss" gives 3.
std::size_t NameStart(std::string_view path, const PathStyle& style)
{
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1], style)) {
            return i;
        }
    }
    return 0;
}

// Position of the '.' that starts the extension of a file name, or npos. A
// leading dot (".hidden") starts no extension.
std::size_t ExtensionDot(std::string_view name)
{
    // The last dot counts: "a.b.kss" gives 3, "kss" and ".hidden" give npos, and ".a.b" gives 2.
    const auto dot = name.rfind('.');
    return dot == 0 ? std::string_view::npos : dot;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement is never scanned again:
    // "a.kss.kss" becomes "a.bmp.bmp".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A path reduced to a form in which two spellings of the same place compare
// equal: one separator between parts, no "." parts, ".." resolved, and letter
// case folded where names ignore it.
std::string ComparablePath(std::string_view path, const PathStyle& style)
{
    // The root keeps up to two leading separators on Windows (a "\\server" share) and one
    // elsewhere; further leading separators become empty parts and are dropped.
    std::string root;
    std::size_t i = 0;
    while (i < path.size() && IsSeparator(path[i], style) &&
           root.size() < (style.separator == '\\' ? 2u : 1u)) {
        root += style.separator;
        ++i;
    }
    std::vector<std::string> parts;
    // "<=" reads the part after the last separator; empty parts from doubled or trailing
    // separators are skipped below.
    while (i <= path.size()) {
        std::size_t end = i;
        while (end < path.size() && !IsSeparator(path[end], style)) {
            ++end;
        }
        const std::string_view part = path.substr(i, end - i);
        // ".." removes the part before it; at the start of a relative path it is kept, and above a
        // root it is dropped: "a/../../b" gives "../b", and "/../b" gives "/b".
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (root.empty()) {
                parts.emplace_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        i = end + 1;
    }
    std::string out = root;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            out += style.separator;
        }
        out += parts[k];
    }
    // Only ASCII letters are folded.
    if (!style.caseSensitive) {
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    }
    return out;
}

QString ExecutableName()
{
#if defined(_WIN32)
    // On Windows the converter is looked for with ".exe".
    return QString::fromLatin1(kConverterName) + QStringLiteral(".exe");
#else
    return QString::fromLatin1(kConverterName);
#endif
}

} // namespace

// imageDirectory is joined as it stands, so it must carry its own trailing separator or be empty.
// With "/img/" and "/logs/day.kss", the first candidate is "/img/day.bmp".
std::string BitmapPath(std::string_view imageDirectory, std::string_view currentInputPath,
                       const std::vector<std::string>& otherInputPaths, const PathStyle& style)
{
    std::string name(currentInputPath.substr(NameStart(currentInputPath, style)));
    if (name.empty()) {
        name = kDefaultBitmapName;
    }
    // Only the name: a "kss" in the configured directory names a real folder.
    ReplaceAll(name, "kss", "bmp");
    // Any other extension is dropped: "day.txt" and "day" both become "day.bmp", and "notes_kss"
    // becomes "notes_bmp.bmp".
    if (!name.ends_with(kBitmapExtension)) {
        const auto dot = ExtensionDot(name);
        if (dot != std::string::npos) {
            name.erase(dot);
        }
        name += kBitmapExtension;
    }
    const std::string stem = name.substr(0, name.size() - kBitmapExtension.size());

    std::vector<std::string> inputs;
    inputs.push_back(ComparablePath(currentInputPath, style));
    for (const auto& path : otherInputPaths) {
        inputs.push_back(ComparablePath(path, style));
    }
    // Empty inputs match nothing, so an empty current path blocks no name.
    const auto isInput = [&](const std::string& path) {
        const std::string comparable = ComparablePath(path, style);
        for (const auto& input : inputs) {
            if (!input.empty() && input == comparable) {
                return true;
            }
        }
        return false;
    };

    std::string suffix;
    // Each round adds kScreenshotSuffix once more, so every candidate is new; each input can block
    // only one candidate as a bitmap and one through its PNG, so the loop ends.
    for (;;) {
        std::string path = std::string(imageDirectory) + stem + suffix + std::string(kBitmapExtension);
        if (!isInput(path) && !isInput(ConverterOutputPath(path, style))) {
            return path;
        }
        suffix += kScreenshotSuffix;
    }
}

// A configured path comes back untouched; otherwise it is the pictures folder as a directory
// prefix, or empty when Qt knows none.
std::string ScreenshotFolder(bool imagePathGiven, const std::string& imagePath)
{
    if (imagePathGiven)
        return imagePath;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return {};
    return DirectoryPrefix(QDir::toNativeSeparators(pictures).toStdString());
}

void MakePicturesFolder(const std::string& folder)
{
    // Only the default pictures folder is made; a configured folder is left as it is.
    if (!folder.empty() && folder == ScreenshotFolder(false, {}))
        QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder)));
}

// Only the name's extension is replaced, never a dot in a folder: "/x/day.bmp" gives "/x/day.png",
// and "/a.b/c" gives "/a.b/c.png".
std::string ConverterOutputPath(std::string_view bitmapPath, const PathStyle& style)
{
    const std::size_t nameStart = NameStart(bitmapPath, style);
    std::string path(bitmapPath);
    const auto dot = ExtensionDot(bitmapPath.substr(nameStart));
    if (dot != std::string::npos) {
        path.erase(nameStart + dot);
    }
    return path + ".png";
}

QStringList ConverterArguments(const QString& bitmapPath)
{
    // The chart frame background becomes the transparent colour in the PNG.
    const QColor& clear = kChartFrameBackground;
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QString::number(clear.red()),
            QString::number(clear.green()),
            QString::number(clear.blue()),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            bitmapPath};
}

// Candidates in order: beside the program, ../lib/orvex, ../libexec/orvex, then PATH. Only
// executable regular files are kept, and a file reached twice (by links) is kept once, at its
// first place.
QStringList ConverterCandidates(const QString& programDirectory)
{
    const QDir dir(programDirectory);
    const QString name = ExecutableName();
    QStringList places{dir.filePath(name), dir.filePath(QStringLiteral("../lib/orvex/") + name),
                       dir.filePath(QStringLiteral("../libexec/orvex/") + name)};
    const QString onPath = QStandardPaths::findExecutable(QString::fromLatin1(kConverterName));
    if (!onPath.isEmpty()) {
        places << onPath;
    }
    QStringList found;
    QStringList seen;
    for (const QString& place : places) {
        const QFileInfo info(place);
        if (!info.isFile() || !info.isExecutable()) {
            continue;
        }
        const QString canonical = info.canonicalFilePath();
        if (seen.contains(canonical)) {
            continue;
        }
        seen << canonical;
        found << QDir::cleanPath(info.absoluteFilePath());
    }
    return found;
}

// The handlers sit behind shared pointers, so each process's lambdas share them and see later
// changes; m_processes is the parent of every process started.
ProcessConverterLauncher::ProcessConverterLauncher(int timeoutMs)
    : m_timeoutMs(timeoutMs), m_handler(std::make_shared<std::function<void(const QString&)>>()),
      m_doneHandler(std::make_shared<std::function<void(const QString&)>>()),
      m_processes(std::make_unique<QObject>())
{
}

// The lambdas share these handlers, so emptying them stops any callback made from here on.
ProcessConverterLauncher::~ProcessConverterLauncher()
{
    // Converters still running are stopped with the window; their bitmaps stay.
    *m_handler = nullptr;
    *m_doneHandler = nullptr;
}

void ProcessConverterLauncher::setDoneHandler(std::function<void(const QString&)> handler)
{
    *m_doneHandler = std::move(handler);
}

void ProcessConverterLauncher::setOutcomeHandler(std::function<void(const QString&)> handler)
{
    *m_handler = std::move(handler);
}

bool ProcessConverterLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    // Each QProcess is a child of m_processes; a process that does not start is deleted at once
    // and false returned, so the next candidate can be tried.
    auto* process = new QProcess(m_processes.get());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // Input and output go to the null device; standard error is kept for the failure message.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    const QString name = QFileInfo(program).fileName();
    // The lambdas capture the shared pointer, not the handler, so a handler set or cleared later
    // is the one they call.
    const auto handler = m_handler;
    const auto report = [handler](const QString& text) {
        if (*handler) {
            (*handler)(text);
        }
    };
    // A child of the process, so it ends with it. On timeout the "timedOut" property makes the
    // finished handler stay silent, since the timeout has already been reported.
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(
        timer, &QTimer::timeout, process, [process, name, report, seconds = m_timeoutMs / 1000.0] {
            process->setProperty("timedOut", true);
            process->kill();
            report(QStringLiteral("%1 did not finish within %2 s and was stopped").arg(name).arg(seconds));
        });
    const auto done = m_doneHandler;
    const QString lastArgument = arguments.isEmpty() ? QString() : arguments.last();
    QObject::connect(
        process, &QProcess::finished, process,
        [process, name, report, done, lastArgument](int code, QProcess::ExitStatus status) {
            const bool timedOut = process->property("timedOut").toBool();
            // Three cases: a clean exit calls the done handler with the bitmap path; a failure
            // that did not time out is reported; a timed-out run reports nothing more.
            if (!timedOut && status == QProcess::NormalExit && code == 0 && *done) {
                (*done)(lastArgument);
            } else if (!timedOut && (status != QProcess::NormalExit || code != 0)) {
                // The converter's first line, escaped: it stays one line and
                // sends nothing to the terminal or the status line.
                QByteArray error = process->readAllStandardError().trimmed();
                if (const qsizetype lf = error.indexOf('\n'); lf >= 0)
                    error = error.left(lf).trimmed();
                const QString firstLine = QString::fromStdString(PrintableName(error.toStdString()));
                report(QStringLiteral("%1 failed%2")
                           .arg(name, firstLine.isEmpty() ? QString() : QStringLiteral(": ") + firstLine));
            }
            // deleteLater, because this runs inside the process's own signal.
            process->deleteLater();
        });
    // The timer starts only after both connections are made.
    timer->start(m_timeoutMs);
    return true;
}

QString FreeBitmapPath(const QString& path)
{
    // A name is taken when the bitmap or its PNG exists, or is a link, even a dangling one that
    // exists() reports as missing.
    const auto taken = [](const QString& bitmap) {
        const QString png = QString::fromStdString(ConverterOutputPath(bitmap.toStdString()));
        return QFileInfo::exists(bitmap) || QFileInfo(bitmap).isSymLink() || QFileInfo::exists(png) ||
               QFileInfo(png).isSymLink();
    };
    if (!taken(path)) {
        return path;
    }
    const QString extension = QString::fromLatin1(kBitmapExtension.data(), kBitmapExtension.size());
    const QString stem = path.endsWith(extension) ? path.chopped(extension.size()) : path;
    constexpr int kMostTries = 9999;
    // "/img/day.bmp" taken tries "/img/day-2.bmp", then -3 and so on up to -9999; when all are
    // taken the original path is returned.
    for (int n = 2; n <= kMostTries; ++n) {
        const QString candidate = stem + QLatin1Char('-') + QString::number(n) + extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
    return path;
}

QString ScreenshotSavedText(const QString& bitmapPath, bool converting)
{
    return PrintableName(bitmapPath) +
           (converting ? QStringLiteral(" saved, converting to PNG") : QStringLiteral(" saved"));
}

QString ScreenshotDoneText(const QString& bitmapPath)
{
    const QString png = QString::fromStdString(ConverterOutputPath(bitmapPath.toStdString()));
    // Names the PNG when it exists, or when the bitmap is gone as well; otherwise the bitmap.
    return PrintableName(QFileInfo::exists(png) || !QFileInfo::exists(bitmapPath) ? png : bitmapPath) +
           QStringLiteral(" saved");
}

QString ScreenshotWithoutPngText(const QString& bitmapPath, const QString& why)
{
    return PrintableName(bitmapPath) + QStringLiteral(" saved; no PNG: ") + why;
}

QString StartConverter(const QString& bitmapPath, const QString& programDirectory,
                       ConverterLauncher& launcher)
{
    const QStringList arguments = ConverterArguments(bitmapPath);
    const QStringList candidates = ConverterCandidates(programDirectory);
    // Candidates are tried in order, and the first that starts is the one used; an empty result
    // means a converter is running.
    for (const QString& program : candidates) {
        if (launcher.startDetached(program, arguments)) {
            return {};
        }
    }
    if (candidates.isEmpty()) {
        return QStringLiteral("the converter %1 was not found").arg(ExecutableName());
    }
    return QStringLiteral("the converter %1 could not be started").arg(candidates.join(QStringLiteral(", ")));
}

QImage CaptureClientArea(QWidget* clientArea)
{
    if (clientArea == nullptr) {
        return {};
    }
    // grab renders the widget itself; RGB32 drops any alpha. A null widget gives a null image,
    // which the caller reports as not saved.
    return clientArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString TakeScreenshot(QWidget* clientArea, const DecoderState& state, QImage& picture,
                       ConverterLauncher& launcher, const std::vector<std::string>& inputPaths,
                       const QString& programDirectory)
{
    // BitmapPath avoids the inputs' spellings; the files themselves, whatever
    // name or link leads to them, are avoided by the input rule.
    std::vector<std::string> avoid = inputPaths;
    std::vector<std::string> inputs = inputPaths;
    inputs.push_back(state.currentInputPath);
    std::string path;
    // Each round avoids one more path, and there are only so many inputs.
    for (;;) {
        // Each round adds the last candidate to avoid, so BitmapPath offers the next suffix;
        // IsOneOfTheInputs catches candidates that reach an input by another spelling.
        path = BitmapPath(state.imageDirectory, state.currentInputPath, avoid);
        const std::string bitmap = QFile::encodeName(QString::fromStdString(path)).toStdString();
        const std::string png =
            QFile::encodeName(QString::fromStdString(ConverterOutputPath(path))).toStdString();
        if (!IsOneOfTheInputs(bitmap, inputs) && !IsOneOfTheInputs(png, inputs)) {
            break;
        }
        avoid.push_back(path);
    }
    // The name chosen against the inputs then moves to a "-N" name if the file already exists.
    const QString bitmapPath = FreeBitmapPath(QString::fromStdString(path));

    QImage captured = CaptureClientArea(clientArea);
    if (captured.isNull()) {
        return PrintableName(bitmapPath) + QStringLiteral(" could not be saved");
    }
    // picture holds the capture even if writing it fails below.
    picture = std::move(captured);
    // Written beside the name and renamed over it, so that a link at the
    // name is replaced and never written through.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The BMP is encoded in memory first, so nothing reaches the disk until it is whole.
    if (!picture.save(&buffer, "BMP")) {
        return PrintableName(bitmapPath) + QStringLiteral(" could not be saved");
    }
    const std::string nativePath = QFile::encodeName(bitmapPath).toStdString();
    const std::string error = WriteFileReplacing(
        nativePath, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!error.empty()) {
        // The reason after "<path>: ".
        const std::string reason = error.substr(std::min(error.size(), nativePath.size() + 2));
        return PrintableName(bitmapPath) + QStringLiteral(" could not be saved: ") +
               QString::fromLocal8Bit(reason);
    }
    // Without a program directory the converter is looked for beside the running application.
    const QString noPng = StartConverter(
        bitmapPath, programDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : programDirectory,
        launcher);
    // The conversion runs on after this returns; its outcome comes through the launcher's
    // handlers.
    return noPng.isEmpty() ? ScreenshotSavedText(bitmapPath, true)
                           : ScreenshotWithoutPngText(bitmapPath, noPng);
}

QString TakeScreenshot(QWidget* clientArea, const DecoderState& state, QPixmap& picture,
                       ConverterLauncher& launcher, const std::vector<std::string>& inputPaths,
                       const QString& programDirectory)
{
    QImage image;
    const QString status = TakeScreenshot(clientArea, state, image, launcher, inputPaths, programDirectory);
    // The pixmap is replaced only when an image was captured; otherwise it stays as it was.
    if (!image.isNull()) {
        picture = QPixmap::fromImage(image);
    }
    return status;
}

} // namespace orvex
