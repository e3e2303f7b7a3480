// SPDX-License-Identifier: GPL-3.0-or-later
// nconvert: turns the window's screenshot bitmaps into indexed PNG files.
//
//   nconvert -out png -transpcolor R G B -colors N -quiet -D FILE...
//
// Each FILE is read, reduced to at most N colours (exactly, when it has no
// more), the colour R G B is made fully transparent, and FILE's name with the
// extension ".png" is written next to it; an earlier PNG of that name is
// replaced: the PNG goes to a temporary file in that folder that is then renamed
// over the name, so a link at the name is replaced, never written through.
// -D deletes FILE once its PNG is complete and renamed; a FILE that failed is
// kept. Only regular files are read; a bitmap whose pixel data is shorter than
// its header says, or whose size exceeds 16384 x 16384, is refused.
// -quiet prints nothing on success; errors are always written to stderr.
// Exit status: 0 when every file was converted, 1 when one failed, 2 for a
// command line that cannot be understood (one line saying what is wrong).
#include <cstdio>
#include <optional>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ArgumentError.h"
#include "Arguments.h"
#include "Inputs.h"
#include "Palette.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

using namespace orvex::nconvert;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

void PrintError(const QString& text)
{
    std::fprintf(stderr, "nconvert: %s\n", text.toLocal8Bit().constData());
}

QString OutputPath(const QString& input)
{
    const QFileInfo info(input);
    QString name = info.fileName();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        name.truncate(dot);
    }
    return info.dir().filePath(name + QStringLiteral(".png"));
}

bool Convert(const QString& input, const Options& options)
{
    const std::string inputPath = QFile::encodeName(input).toStdString();
    QString problem;
    const QImage image = ReadPicture(input, problem);
    if (image.isNull()) {
        PrintError(problem);
        return false;
    }
    const QString output = OutputPath(input);
    const std::string outputPath = QFile::encodeName(output).toStdString();
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(input).absoluteFilePath() ||
        orvex::SameFile(inputPath, outputPath)) {
        PrintError(QStringLiteral("%1 would be written over itself").arg(input));
        return false;
    }
    const QImage indexed = Indexed(image, options.colors, options.transparent);
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    if (!indexed.save(&pngBuffer, "PNG")) {
        PrintError(QStringLiteral("cannot write %1: the PNG could not be made").arg(output));
        return false;
    }
    const std::string written = orvex::WriteFileReplacing(
        outputPath, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!written.empty()) {
        PrintError(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(written)));
        return false;
    }
    if (options.deleteInput && !QFile::remove(input)) {
        PrintError(QStringLiteral("%1 written, but %2 could not be deleted").arg(output, input));
        return false;
    }
    if (!options.quiet) {
        std::printf("%s -> %s\n", input.toLocal8Bit().constData(), output.toLocal8Bit().constData());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // For the arguments in the system's encoding; BMP and PNG need no plug-in.
    QCoreApplication app(argc, argv);
    Request request = Request::Convert;
    std::optional<Options> options;
    try {
        options = ParseArguments(QCoreApplication::arguments(), request);
    } catch (const orvex::ArgumentError& e) {
        return orvex::ReportArgumentError("nconvert", e.what());
    }
    if (request != Request::Convert) {
        const std::string text =
            request == Request::Help ? std::string(HelpText()) : orvex::ToolVersionLine("nconvert") + '\n';
        if (const std::string problem = orvex::WriteStandardOutput(text); !problem.empty()) {
            std::fprintf(stderr, "nconvert: %s\n", problem.c_str());
            return kExitFailed;
        }
        return kExitOk;
    }
    bool allConverted = true;
    for (const QString& file : options->files) {
        allConverted = Convert(file, *options) && allConverted;
    }
    return allConverted ? kExitOk : kExitFailed;
}
