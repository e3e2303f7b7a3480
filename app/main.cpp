// The ORVEX Telemetry Decoder: builds the main window and runs the event loop.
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
    return QApplication::exec();
}
