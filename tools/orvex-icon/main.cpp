// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-icon: writes the program's icon, drawn by the window's own artwork
// code, as PNG files in the hicolor icon theme's layout:
//
//   orvex-icon FOLDER NAME
//
// writes FOLDER/<n>x<n>/apps/NAME.png for every size of kIconSizes. Used by the
// build for the files an installed copy puts under share/icons/hicolor.
#include <cstdio>
#include <span>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "ArgumentError.h"
#include "Artwork.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (QByteArray(argv[1]) == "--help" || QByteArray(argv[1]) == "--version")) {
        const std::string text =
            QByteArray(argv[1]) == "--help"
                ? "Usage: orvex-icon FOLDER NAME\nWrites FOLDER/<n>x<n>/apps/NAME.png, n from 16 to 256.\n"
                : orvex::ToolVersionLine("orvex-icon") + '\n';
        if (const std::string problem = orvex::WriteStandardOutput(text); !problem.empty()) {
            std::fprintf(stderr, "orvex-icon: %s\n", problem.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 3)
        return orvex::ReportArgumentError("orvex-icon", "a folder and an icon name are needed");
    orvex::RemoveTemporaryFilesOnSignals();
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QFile::decodeName(argv[1]));
    const QString name = QFile::decodeName(argv[2]);
    for (const int size : kIconSizes) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        const std::string fileName = QFile::encodeName(file).toStdString();
        // Written as every output is: a link planted at the name is replaced,
        // never written through.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        std::string problem;
        if (!QDir().mkpath(folder))
            problem = fileName + ": the folder cannot be made";
        else if (!orvex::OrvexIconImage(size).save(&buffer, "PNG"))
            problem = fileName + ": the PNG could not be made";
        else
            problem = orvex::WriteFileReplacing(
                fileName,
                std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())));
        if (!problem.empty()) {
            std::fprintf(stderr, "orvex-icon: %s\n", orvex::PrintableName(problem).c_str());
            return 1;
        }
    }
    return 0;
}
