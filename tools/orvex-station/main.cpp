// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-station: receives, captures, archives, judges and publishes ORVEX
// telemetry without a window, as a service of the system (see Station.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ArgumentError.h"
#include "Arguments.h"
#include "Guarded.h"
#include "SafeFiles.h"
#include "Station.h"
#include "StationSettings.h"
#include "orvex_version.h"

namespace {

using namespace orvex::station;

constexpr const char* kTool = "orvex-station";

// Signals reach the event loop through a pipe: the handler only writes the
// signal's number.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool CatchSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(number, &action, nullptr) != 0)
            return false;
    // A closed standard output (a reader gone) must not end the service.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// A line for the system journal, out at once.
void Report(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    StationOptions options;
    try {
        options = ParseStationArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const orvex::ArgumentError& e) {
        return orvex::ReportArgumentError(kTool, e.what());
    }
    if (options.help || options.version) {
        return orvex::AnswerHelpOrVersion(kTool,
                                          options.help ? UsageText() : orvex::ToolVersionLine(kTool) + '\n');
    }
    if (!CatchSignals()) {
        std::cerr << kTool << ": signals cannot be caught: " << std::strerror(errno) << '\n';
        return 1;
    }

    QCoreApplication app(argc, argv);
    // The same folders as the window's: captures and the archive in the
    // user's data folder, ~/.local/share/ORVEX Telemetry Decoder.
    QCoreApplication::setApplicationName(QStringLiteral("ORVEX Telemetry Decoder"));
    Station station(
        options,
        ReadStationSettings(options.configFile, QCoreApplication::applicationDirPath().toStdString()),
        Report);
    if (const auto problem = station.start()) {
        std::cerr << kTool << ": " << problem->message << '\n';
        return problem->exitStatus;
    }

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
            if (byte == SIGHUP) {
                orvex::Guarded([&] { station.reloadLimits(); });
            } else {
                orvex::Guarded([&] { station.stop(byte == SIGINT ? "SIGINT" : "SIGTERM"); });
                QCoreApplication::exit(0);
            }
        }
    });
    const int status = QCoreApplication::exec();
    // Everything was ended in order by stop(). A write to a server that
    // never answered may still hang on a thread of its own: the process ends
    // without waiting for it.
    std::fflush(stdout);
    std::_Exit(status);
}
