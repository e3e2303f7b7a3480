// The ORVEX Telemetry Decoder: builds the main window, opens the files named
// on the command line, and runs the event loop.
#include <QApplication>

#include "Artwork.h"
#include "Form1.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVEX Telemetry Decoder"));
    QApplication::setWindowIcon(orvex::OrvexIcon());
    orvex::Form1 window;
    window.show();
    // Files named on the command line open as if chosen in the window.
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        window.openFiles(files);
    return QApplication::exec();
}
