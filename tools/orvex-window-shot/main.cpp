// orvex-window-shot: builds the real main window, opens files through the same
// menu actions a user picks, optionally selects a parameter, and saves a PNG
// of the window; or the History window over an archive.
//
//   orvex-window-shot [--kiss FILE]... [--text FILE]... [--select N [--triplet]]
//                     [--page eps|adcs|debug] [--output FILE]
//   orvex-window-shot --history CAPTION --archive LOCATION [--output FILE]
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

#include "FileChooser.h"
#include "Form1.h"
#include "HistoryWindow.h"
#include "orvex_version.h"

namespace {

// Answers the open-file dialog with the next prepared path.
class ScriptedChooser : public orvex::FileChooser {
public:
    QString next;
    orvex::FileChoice chooseFiles(QWidget*, const QString&, const QStringList&) override
    {
        return orvex::FileChoiceFromPaths(next.isEmpty() ? QStringList{} : QStringList{next});
    }
};

void LetEventsRun(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void Trigger(orvex::Form1& window, const char* actionName, ScriptedChooser& chooser, const QString& path)
{
    chooser.next = QFileInfo(path).absoluteFilePath();
    if (auto* action = window.findChild<QAction*>(QLatin1String(actionName)))
        action->trigger();
    LetEventsRun(100);
}

// Saves a PNG of the window and prints its path; the exit status.
int SavePicture(QWidget& window, const QString& target)
{
    if (!window.grab().save(target, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvex-window-shot"));
    QApplication::setApplicationVersion(QString::fromLatin1(orvex::kOrvexVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of the main window."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption kiss(QStringLiteral("kiss"), QStringLiteral("Open a KISS log."),
                                  QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Open a text dump."),
                                  QStringLiteral("file"));
    const QCommandLineOption select(
        QStringLiteral("select"), QStringLiteral("Click the selector of parameter N."), QStringLiteral("N"));
    const QCommandLineOption triplet(QStringLiteral("triplet"),
                                     QStringLiteral("Hold Shift while selecting (three-series chart)."));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("Tab page in front: eps, adcs or debug."),
                                  QStringLiteral("page"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("PNG file to write."),
                                    QStringLiteral("file"), QStringLiteral("window.png"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("The History window charting this parameter instead."),
                                     QStringLiteral("caption"));
    const QCommandLineOption archive(QStringLiteral("archive"),
                                     QStringLiteral("The archive the History window reads."),
                                     QStringLiteral("location"));
    parser.addOptions({kiss, text, select, triplet, page, output, history, archive});
    parser.process(app);

    if (parser.isSet(history)) {
        const std::optional<int> parameter = orvex::HistoryWindow::ParameterByCaption(parser.value(history));
        if (!parameter || !parser.isSet(archive)) {
            std::fprintf(stderr, "--history needs a parameter's caption and --archive\n");
            return 2;
        }
        // A fresh state: the picture shows the defaults of a first run.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                  QStringLiteral("Telemetry Decoder"))
            .remove(QStringLiteral("history"));
        orvex::HistoryWindowOptions options;
        options.location = QFile::encodeName(parser.value(archive)).toStdString();
        options.parameter = parameter;
        orvex::HistoryWindow window(std::move(options));
        window.show();
        QElapsedTimer timer;
        timer.start();
        LetEventsRun(300);
        while (window.busy() && timer.elapsed() < 120000)
            LetEventsRun(50);
        LetEventsRun(300);
        return SavePicture(window, parser.value(output));
    }

    auto chooser = std::make_shared<ScriptedChooser>();
    orvex::Form1Services services;
    services.fileChooser = chooser;
    orvex::Form1 window(services);
    window.show();
    LetEventsRun(200);

    for (const QString& path : parser.values(kiss))
        Trigger(window, "MnuOpenKissFile", *chooser, path);
    for (const QString& path : parser.values(text))
        Trigger(window, "MenuFileOpen", *chooser, path);

    if (parser.isSet(select)) {
        const int index = parser.value(select).toInt();
        auto* selector = window.findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(index));
        if (!selector) {
            std::fprintf(stderr, "no selector for parameter %d\n", index);
            return 2;
        }
        // The key-state layer watches the application's key events, so a Shift
        // press sent through the application is what a held Shift key looks like.
        if (parser.isSet(triplet)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
            QCoreApplication::sendEvent(&window, &press);
        }
        selector->click();
        if (parser.isSet(triplet)) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &release);
        }
    }
    if (parser.isSet(page)) {
        const QString name = parser.value(page).toLower();
        if (auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("SSTab1")))
            tabs->setCurrentIndex(name == QLatin1String("eps") ? 0 : name == QLatin1String("debug") ? 2 : 1);
    }
    LetEventsRun(400);

    return SavePicture(window, parser.value(output));
}
