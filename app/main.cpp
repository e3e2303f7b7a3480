// The ORVEX Telemetry Decoder: builds the main window, opens the files named
// on the command line, and runs the event loop.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "Artwork.h"
#include "Form1.h"
#include "orvex_version.h"

namespace {

constexpr const char* kHelp = R"(Usage: orvex-telemetry [FILE]...

Opens the ORVEX Telemetry Decoder window and reads each FILE in order: a name
ending in .txt as a PDU text dump, any other as a KISS log.

  -h, --help     show this help
      --version  show the version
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
    orvex::Form1 window;
    window.show();
    // Files named on the command line open as if chosen in the window.
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        window.openFiles(files);
    return QApplication::exec();
}
