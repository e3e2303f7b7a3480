// SPDX-License-Identifier: GPL-3.0-or-later
// The ORVEX Telemetry Decoder: builds the main window, opens the files named
// on the command line, and runs the event loop.
#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ArgumentError.h"
#include "Artwork.h"
#include "Display.h"
#include "Form1.h"
#include "HistoryCommandLine.h"
#include "HistoryWindow.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

constexpr const char* kHelp = R"(Usage: orvex-telemetry [--config CONF] [FILE]...
  or:  orvex-telemetry [--config CONF] --history [PARAMETER] [--archive LOCATION]

Opens the ORVEX Telemetry Decoder window and reads each FILE in order: a name
ending in .txt as a PDU text dump, any other as a KISS log. The options may
come in any order.

      --config CONF  read the settings from CONF first; the user's
                     ~/.config/ORVEX Telemetry Decoder/conf.ini and the
                     conf.ini beside the program fill in what it leaves out
      --history [PARAMETER]  opens the History window over the mission archive,
                     charting PARAMETER by its caption ("Bat0 Temp")
      --archive LOCATION  the archive of --history: an SQLite file or a
                     postgresql:// URI; without it, ARCHIVE of the conf.ini
                     files, else ORVEX_ARCHIVE, else archive.sqlite in the
                     user's application data folder, as orvex-archive finds
                     it
  -h, --help         show this help
      --version      show the version
)";

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kTool = "orvex-telemetry";
    // The arguments as given, byte for byte: a file name that is no UTF-8
    // still names its file.
    orvex::TelemetryArguments arguments;
    try {
        arguments = orvex::ParseTelemetryArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const orvex::ArgumentError& e) {
        return orvex::ReportArgumentError(kTool, e.what());
    }
    if (arguments.help || arguments.version) {
        return orvex::AnswerHelpOrVersion(kTool, arguments.help ? std::string(kHelp)
                                                                : orvex::ToolVersionLine(kTool) + '\n');
    }
    if (const std::string reason = orvex::NoDisplayReason(kTool); !reason.empty()) {
        std::fprintf(stderr, "%s: %s\n", kTool, reason.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVEX Telemetry Decoder"));
    // Ties the window to its menu entry (and so to its icon) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.telemetry"));
    QApplication::setWindowIcon(orvex::OrvexIcon());
    if (arguments.history) {
        orvex::HistoryWindow window(
            orvex::HistoryOptionsFromArguments(arguments, QCoreApplication::applicationDirPath()));
        window.show();
        return QApplication::exec();
    }
    orvex::Form1Services services;
    services.configFile = QFile::decodeName(QByteArray::fromStdString(arguments.configFile));
    orvex::Form1 window(services);
    window.show();
    // Files named on the command line open as if chosen in the window.
    if (!arguments.files.empty())
        window.openFiles(arguments.files);
    return QApplication::exec();
}
