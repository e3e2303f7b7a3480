// orvex-icon: writes the program's icon, drawn by the window's own artwork
// code, as PNG files in the hicolor icon theme's layout:
//
//   orvex-icon FOLDER NAME
//
// writes FOLDER/<n>x<n>/apps/NAME.png for every size of kIconSizes. Used by the
// build for the files an installed copy puts under share/icons/hicolor.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "Artwork.h"
#include "orvex_version.h"

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--help") {
        std::printf(
            "Usage: orvex-icon FOLDER NAME\nWrites FOLDER/<n>x<n>/apps/NAME.png, n from 16 to 256.\n");
        return 0;
    }
    if (argc == 2 && QByteArray(argv[1]) == "--version") {
        std::printf("%s\n", orvex::ToolVersionLine("orvex-icon").c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "orvex-icon: a folder and an icon name are needed\nTry 'orvex-icon --help'.\n");
        return 2;
    }
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : kIconSizes) {
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!QDir().mkpath(folder) || !orvex::OrvexIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "orvex-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
