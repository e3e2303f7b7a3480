// SPDX-License-Identifier: GPL-3.0-or-later
// The ORVEX Telemetry Decoder: builds the main window, opens the files named
// on the command line, and runs the event loop.
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Artwork.h"
#include "ConfigFile.h"
#include "Form1.h"
#include "HistoryCommandLine.h"
#include "HistoryWindow.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

constexpr const char* kHelp = R"(Usage: orvex-telemetry [--config CONF] [FILE]...
  or:  orvex-telemetry [--config CONF] --history [PARAMETER] [--archive LOCATION]

Opens the ORVEX Telemetry Decoder window and reads each FILE in order: a name
ending in .txt as a PDU text dump, any other as a KISS log.

      --config CONF  read the settings from CONF first; the user's
                     ~/.config/ORVEX Telemetry Decoder/conf.ini and the
                     conf.ini beside the program fill in what it leaves out
      --history [PARAMETER]  opens the History window over the mission archive,
                     charting PARAMETER by its caption ("Bat0 Temp")
      --archive LOCATION  the archive of --history: an SQLite file or a
                     postgresql:// URI; without it, ARCHIVE of the conf.ini
                     files, else ORVEX_ARCHIVE, else archive.sqlite in the
                     user's application data folder
  -h, --help         show this help
      --version      show the version
)";

// Whether a window system can be reached. Without one, Qt aborts with a hint
// about reinstalling; a plain sentence serves better.
bool DisplayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", orvex::ToolVersionLine("orvex-telemetry").c_str());
        return 0;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const orvex::HistoryArguments history = orvex::ParseHistoryArguments(arguments);
    if (!history.error.isEmpty()) {
        std::fprintf(stderr, "orvex-telemetry: %s\nTry 'orvex-telemetry --help'.\n",
                     history.error.toLocal8Bit().constData());
        return 2;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "orvex-telemetry: no display to open the window on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); try: xvfb-run -a orvex-telemetry\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVEX Telemetry Decoder"));
    // Ties the window to its menu entry (and so to its icon) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.telemetry"));
    QApplication::setWindowIcon(orvex::OrvexIcon());
    if (history.history) {
        orvex::HistoryWindow window(
            orvex::HistoryOptionsFromArguments(history, QCoreApplication::applicationDirPath()));
        window.show();
        return QApplication::exec();
    }
    // The file names as given, byte for byte: a name that is no UTF-8 still
    // names its file.
    std::vector<std::string> files(argv + 1, argv + argc);
    orvex::Form1Services services;
    if (files.size() >= 1 && files.front() == "--config") {
        if (files.size() < 2) {
            std::fputs("orvex-telemetry: --config needs a file\n", stderr);
            return 2;
        }
        services.configFile = QFile::decodeName(QByteArray::fromStdString(files.at(1)));
        if (!QFileInfo(services.configFile).isReadable()) {
            std::fprintf(stderr, "orvex-telemetry: %s cannot be read\n",
                         orvex::PrintableName(files.at(1)).c_str());
            return 2;
        }
        files.erase(files.begin(), files.begin() + 2);
    }
    orvex::Form1 window(services);
    window.show();
    // Files named on the command line open as if chosen in the window.
    if (!files.empty())
        window.openFiles(files);
    return QApplication::exec();
}
