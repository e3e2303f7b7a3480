// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-window-shot: builds the real main window, opens files through the same
// menu actions a user picks or receives live data for a while, optionally
// selects a parameter, and saves a PNG of the window; or the History window
// over an archive.
//
//   orvex-window-shot [--config FILE] [--kiss FILE]... [--text FILE]...
//                     [--live SECONDS [--follow]] [--select N [--triplet]]
//                     [--page eps|adcs|debug] [--output FILE]
//   orvex-window-shot --history CAPTION --archive LOCATION [--output FILE]
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArgumentError.h"
#include "Display.h"
#include "FileChooser.h"
#include "Form1.h"
#include "HistoryWindow.h"
#include "ParameterCatalogue.h"
#include "SafeFiles.h"
#include "UserSettings.h"
#include "orvex_version.h"

namespace {

// Answers the open-file dialog with the next prepared path.
class ScriptedChooser : public orvex::FileChooser {
public:
    // The path handed to the next open-file dialog; when empty, the dialog answers with no files,
    // as if the user cancelled.
    QString next;
    // The parent, title and filters are ignored, so every dialog the window opens, for any file
    // type, gets the same prepared answer.
    orvex::FileChoice chooseFiles(QWidget*, const QString&, const QStringList&) override
    {
        return orvex::FileChoiceFromPaths(next.isEmpty() ? QStringList{} : QStringList{next});
    }
};

// Keeps the Qt event loop turning for about the given time so timers, queued signals and repaints
// run: up to 20 ms of events per pass, then a 10 ms sleep. A duration of 0 or less returns without
// processing any event, because elapsed() starts at 0.
void LetEventsRun(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Opens a file the way a user would: the window's menu action asks the chooser, which answers with
// this path, and then 100 ms of events let the load finish. An action name the window lacks is
// skipped silently.
void Trigger(orvex::Form1& window, const char* actionName, ScriptedChooser& chooser, const QString& path)
{
    // Made absolute against the current directory now, so the window gets the same file whatever
    // directory it later resolves against.
    chooser.next = QFileInfo(path).absoluteFilePath();
    if (auto* action = window.findChild<QAction*>(QLatin1String(actionName)))
        action->trigger();
    LetEventsRun(100);
}

// --help and --version need no display: answered before Qt starts.
constexpr const char* kHelp =
    "Usage: orvex-window-shot [--config FILE] [--kiss FILE]... [--text FILE]...\n"
    "                         [--live SECONDS [--follow]] [--select N [--triplet]]\n"
    "                         [--page eps|adcs|debug] [--output FILE]\n"
    "       orvex-window-shot --history CAPTION --archive LOCATION [--output FILE]\n"
    "Saves a picture of the main window, or of the History window over an archive\n"
    "(default output: window.png). --live ticks \"data from TNC\" and receives from\n"
    "the source conf.ini names (--config FILE is read first) for SECONDS; --follow\n"
    "turns View > Follow live data on first.\n";

// Saves a PNG of the window as every output is written: never over an input,
// never through a link. Prints its path; the exit status.
int SavePicture(QWidget& window, const QString& target, const std::vector<std::string>& inputs)
{
    // Encoded the same way as the entries in inputs, so the comparison is between byte names.
    const std::string targetName = QFile::encodeName(target).toStdString();
    // The output may never name a file the picture was made from, such as a KISS log, a text dump
    // or the History window's archive.
    if (orvex::IsOneOfTheInputs(targetName, inputs)) {
        std::fprintf(stderr, "orvex-window-shot: %s: it is an input file\n",
                     orvex::PrintableName(targetName).c_str());
        return 1;
    }
    // The PNG is built in memory first, so a failed grab or encode never creates or truncates the
    // target.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!window.grab().save(&buffer, "PNG")) {
        std::fprintf(stderr, "orvex-window-shot: %s: the PNG could not be made\n",
                     orvex::PrintableName(targetName).c_str());
        return 1;
    }
    // WriteFileReplacing returns an empty string on success, and otherwise the message that is
    // printed.
    const std::string problem = orvex::WriteFileReplacing(
        targetName,
        std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())));
    if (!problem.empty()) {
        std::fprintf(stderr, "orvex-window-shot: %s\n", orvex::PrintableName(problem).c_str());
        return 1;
    }
    // On success, prints the target's absolute path with native separators on standard output, and
    // nothing else.
    std::printf(
        "%s\n",
        orvex::PrintableName(
            QFile::encodeName(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())).toStdString())
            .c_str());
    return 0;
}

// The prefix of the messages printed from main and handed to ReportArgumentError and
// NoDisplayReason.
constexpr const char* kTool = "orvex-window-shot";

// What the command line asks for, checked before any window is built.
struct ShotArguments {
    std::optional<int> select;           // --select N: 1 to 73
    std::optional<int> page;             // --page: the tab's index
    std::optional<int> historyParameter; // --history CAPTION
    std::optional<double> liveSeconds;   // --live SECONDS: 0 to 3600
};

// Throws ArgumentError for a command line that cannot be understood.
ShotArguments CheckedArguments(const QStringList& commandLine, QCommandLineParser& parser,
                               const QCommandLineOption& select, const QCommandLineOption& page,
                               const QCommandLineOption& live, const QCommandLineOption& history,
                               const QCommandLineOption& archive)
{
    // An unknown option is spelled back as the user likely typed it: a one-letter name gets one
    // dash and a longer name gets two, so "x" becomes "-x" and "foo" becomes "--foo". Other
    // failures, such as an option missing its value, report the parser's own text.
    if (!parser.parse(commandLine)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.front();
            const std::string spelled =
                ((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name).toStdString();
            throw orvex::ArgumentError("unknown option: " + orvex::PrintableName(spelled), spelled);
        }
        throw orvex::ArgumentError(orvex::PrintableName(parser.errorText().toStdString()));
    }
    // No positional arguments are accepted; only the first stray one is named.
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        throw orvex::ArgumentError("unexpected argument: " +
                                   orvex::PrintableName(QFile::encodeName(stray.front()).toStdString()));
    ShotArguments checked;
    // The caption is trimmed and then looked up. An unknown caption and a missing --archive give
    // the same message.
    if (parser.isSet(history)) {
        if (const orvex::ParameterRow* param =
                orvex::ParameterByCaption(parser.value(history).trimmed().toStdString()))
            checked.historyParameter = param->index;
        if (!checked.historyParameter || !parser.isSet(archive))
            throw orvex::ArgumentError("--history needs a parameter's caption and --archive", "--history");
    }
    if (parser.isSet(select)) {
        const std::string value = parser.value(select).toStdString();
        // Only a whole number from 1 to kParameterCount is accepted; anything else is reported
        // with the text as given.
        const auto index = orvex::ReadWholeNumber(value, 1, orvex::kParameterCount);
        if (!index)
            throw orvex::ArgumentError(
                "bad --select (a parameter from 1 to 73): " + orvex::PrintableName(value), "--select");
        checked.select = static_cast<int>(*index);
    }
    if (parser.isSet(page)) {
        // Matched without regard to case, and the position in this list is the tab index used
        // later: "ADCS" gives 1.
        const QString name = parser.value(page).toLower();
        const QStringList pages{QStringLiteral("eps"), QStringLiteral("adcs"), QStringLiteral("debug")};
        if (!pages.contains(name))
            throw orvex::ArgumentError("bad --page (eps, adcs or debug): " +
                                           orvex::PrintableName(parser.value(page).toStdString()),
                                       "--page");
        checked.page = static_cast<int>(pages.indexOf(name));
    }
    if (parser.isSet(live)) {
        const std::string value = parser.value(live).toStdString();
        double seconds = -1;
        const char* end = value.data() + value.size();
        // The whole text must be one number: "5s" fails because stop falls short of end, and "2.5"
        // gives 2.5. A NaN that from_chars accepts still fails the range test, because every
        // comparison with NaN is false.
        const auto [stop, problem] = std::from_chars(value.data(), end, seconds);
        if (value.empty() || problem != std::errc() || stop != end || !(seconds >= 0 && seconds <= 3600))
            throw orvex::ArgumentError("bad --live (seconds from 0 to 3600): " + orvex::PrintableName(value),
                                       "--live");
        checked.liveSeconds = seconds;
    }
    return checked;
}

} // namespace

int main(int argc, char** argv)
{
    // Scanned before any parsing, so -h, --help, -v or --version answers at any position, even
    // next to options that would not parse. The first one found decides which text is written.
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            // WriteStandardOutput returns a problem text when standard output cannot be written,
            // and that makes the exit status 1.
            const std::string problem = orvex::WriteStandardOutput(
                help ? std::string(kHelp) : orvex::ToolVersionLine("orvex-window-shot") + '\n');
            if (problem.empty())
                return 0;
            std::fprintf(stderr, "orvex-window-shot: %s\n", problem.c_str());
            return 1;
        }
    }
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
    // Without --output, the picture goes to window.png in the current directory.
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("PNG file to write."),
                                    QStringLiteral("file"), QStringLiteral("window.png"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("The History window charting this parameter instead."),
                                     QStringLiteral("caption"));
    const QCommandLineOption archive(QStringLiteral("archive"),
                                     QStringLiteral("The archive the History window reads."),
                                     QStringLiteral("location"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("A conf.ini read before the user's and the program's."),
                                    QStringLiteral("file"));
    const QCommandLineOption live(QStringLiteral("live"),
                                  QStringLiteral("Tick \"data from TNC\" and receive for this many seconds."),
                                  QStringLiteral("seconds"));
    const QCommandLineOption follow(QStringLiteral("follow"), QStringLiteral("Follow live data."));
    parser.addOptions({config, kiss, text, live, follow, select, triplet, page, output, history, archive});
    // The command line and the display are checked before Qt starts, which
    // would abort without a display.
    QStringList commandLine;
    // argv[0] is included because the parser takes the first element as the program name.
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    ShotArguments arguments;
    try {
        arguments = CheckedArguments(commandLine, parser, select, page, live, history, archive);
    } catch (const orvex::ArgumentError& e) {
        // ReportArgumentError prints the message and gives the exit status.
        return orvex::ReportArgumentError(kTool, e.what());
    }
    // A missing display gives exit status 2, which is distinct from the 1 used for failures after
    // Qt has started.
    if (const std::string reason = orvex::NoDisplayReason(kTool); !reason.empty()) {
        std::fprintf(stderr, "%s: %s\n", kTool, reason.c_str());
        return 2;
    }
    orvex::RemoveTemporaryFilesOnSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvex-window-shot"));
    QApplication::setApplicationVersion(QString::fromLatin1(orvex::kOrvexVersion));

    // History mode: the main window is never built, so --kiss, --text, --live, --select and --page
    // have no effect here.
    if (arguments.historyParameter) {
        const std::optional<int> parameter = arguments.historyParameter;
        // A fresh state: the picture shows the defaults of a first run.
        orvex::OpenUserSettings()->remove(QStringLiteral("history"));
        orvex::HistoryWindowOptions options;
        const std::string location = QFile::encodeName(parser.value(archive)).toStdString();
        options.location = location;
        options.parameter = parameter;
        orvex::HistoryWindow window(std::move(options));
        window.show();
        QElapsedTimer timer;
        timer.start();
        // 300 ms lets the window start reading. It is then polled every 50 ms while busy, for at
        // most 120 s counted from before that first wait, and a final 300 ms lets it repaint. If
        // the window is still busy at the limit, the picture is saved anyway.
        LetEventsRun(300);
        while (window.busy() && timer.elapsed() < 120000)
            LetEventsRun(50);
        LetEventsRun(300);
        // The archive location is passed as an input, so the picture can never be written over it.
        return SavePicture(window, parser.value(output), {location});
    }

    // Shared so that the window's services hold the chooser while Trigger keeps setting its next
    // path through this pointer.
    auto chooser = std::make_shared<ScriptedChooser>();
    orvex::Form1Services services;
    services.fileChooser = chooser;
    if (parser.isSet(config))
        services.configFile = parser.value(config);
    orvex::Form1 window(services);
    window.show();
    // 200 ms of events lets the first layout and paint settle before any menu action runs.
    LetEventsRun(200);

    // All KISS logs are opened before any text dump, each kind in the order given on the command
    // line.
    for (const QString& path : parser.values(kiss))
        Trigger(window, "MnuOpenKissFile", *chooser, path);
    for (const QString& path : parser.values(text))
        Trigger(window, "MenuFileOpen", *chooser, path);
    std::vector<std::string> inputs;
    for (const QString& path : parser.values(kiss) + parser.values(text))
        inputs.push_back(QFile::encodeName(path).toStdString());

    if (arguments.liveSeconds) {
        // The box a user ticks to receive, found by the words on it.
        QCheckBox* receive = nullptr;
        // If several boxes carry exactly this text, the last one found is used.
        for (QCheckBox* box : window.findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("data from TNC"))
                receive = box;
        if (!receive) {
            std::fprintf(stderr, "%s: the window has no \"data from TNC\" box\n", kTool);
            return 1;
        }
        // The follow setting is applied before receiving starts. Without --follow the action is
        // unticked, not left as it was, and a window without the action is not an error.
        if (auto* following = window.findChild<QAction*>(QStringLiteral("MnuFollowLive")))
            following->setChecked(parser.isSet(follow));
        receive->click();
        // Seconds are truncated to whole milliseconds: 2.5 gives 2500, and the 3600 maximum gives
        // 3,600,000, which fits in an int.
        LetEventsRun(static_cast<int>(*arguments.liveSeconds * 1000));
    }

    if (arguments.select) {
        const int index = *arguments.select;
        // Selectors are found by the object name Option1_N, so --select 12 looks for "Option1_12".
        auto* selector = window.findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(index));
        if (!selector) {
            std::fprintf(stderr, "%s: no selector for parameter %d\n", kTool, index);
            return 1;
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
    // The page index is 0 for eps, 1 for adcs and 2 for debug; a window without the SSTab1 tab
    // widget keeps its current page.
    if (arguments.page) {
        if (auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("SSTab1")))
            tabs->setCurrentIndex(*arguments.page);
    }
    // A final 400 ms of events lets the chart and the tab page repaint before the grab.
    LetEventsRun(400);

    return SavePicture(window, parser.value(output), inputs);
}
