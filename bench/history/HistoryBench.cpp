// SPDX-License-Identifier: GPL-3.0-or-later
// bench_history: the History window over an archive, offscreen, as a user
// opens it: Bat0 Temp of every satellite over the whole archive.
//
//   bench_history empty              an empty window only (the memory base)
//   bench_history open ARCHIVE       prints the milliseconds to the drawn
//                                    chart, then the plot's width and the
//                                    points handed to the chart per series
//   bench_history steps ARCHIVE N    after opening, N zoom and pan steps
//                                    within the range; prints the median and
//                                    the longest step (event to drawn chart)
//                                    and the longest time in them without
//                                    handling an event
//
// bench/run takes the peak memory of the whole process from outside.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "HistoryWindow.h"
#include "UserSettings.h"

namespace {

// The longest turn of the event loop without an event handled, measured by
// a timer that fires every 5 ms.
struct Probe {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    Probe()
    {
        clock.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { turn(); });
    }
    void turn()
    {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    void reset()
    {
        timer.start();
        last = clock.elapsed();
        longest = 0;
    }
};

// Runs the event loop (blocking between events, so that the wait costs no
// CPU) until the window has drawn a chart since before and is idle.
bool WaitShown(orvex::HistoryWindow& window, int& shown, int before)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    bool done = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (shown > before && !window.busy()) {
            done = true;
            loop.quit();
        }
    });
    check.start();
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "empty" && argc == 2) {
        QWidget window;
        window.resize(1200, 700);
        window.show();
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
        return QApplication::exec();
    }
    if (!((mode == "open" && argc == 3) || (mode == "steps" && argc == 4))) {
        std::fprintf(stderr, "usage: bench_history empty | open ARCHIVE | steps ARCHIVE N\n");
        return 2;
    }
    orvex::OpenUserSettings()->remove(QStringLiteral("history"));
    Probe probe;
    QElapsedTimer timer;
    timer.start();
    orvex::HistoryWindowOptions options;
    options.location = argv[2];
    options.parameter = 17; // Bat0 Temp
    orvex::HistoryWindow window(options);
    int shown = 0;
    QObject::connect(&window, &orvex::HistoryWindow::historyShown, [&] { ++shown; });
    window.resize(1200, 700);
    window.show();
    if (!WaitShown(window, shown, 0)) {
        std::fprintf(stderr, "the chart was not drawn\n");
        return 1;
    }
    const qint64 openMs = timer.elapsed();
    if (mode == "open") {
        std::printf("%lld\n%d", static_cast<long long>(openMs), window.plotWidth());
        for (const int points : window.pointsPerSeries())
            std::printf(" %d", points);
        std::printf("\n");
        return 0;
    }
    // Zoom in four times around different places, pan, zoom out again.
    const int steps = std::atoi(argv[3]);
    std::vector<qint64> times;
    qint64 longestGap = 0;
    for (int i = 0; i < steps; ++i) {
        probe.reset();
        const int before = shown;
        timer.restart();
        const int kind = i % 6;
        if (kind < 3)
            window.zoomAround(0.5, 0.2 + 0.3 * kind);
        else if (kind == 3)
            window.plot()->xAxis->moveRange(window.plot()->xAxis->range().size() * 0.2);
        else
            window.zoomAround(2.0, 0.5);
        window.plot()->replot();
        if (!WaitShown(window, shown, before)) {
            std::fprintf(stderr, "step %d was not drawn\n", i);
            return 1;
        }
        times.push_back(timer.elapsed());
        longestGap = std::max(longestGap, probe.longest);
        const auto [from, to] = window.shownRange();
        std::fprintf(stderr, "step %d: %lld ms over %lld s, longest gap %lld ms\n", i,
                     static_cast<long long>(times.back()), static_cast<long long>(to - from),
                     static_cast<long long>(probe.longest));
    }
    std::vector<qint64> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%lld %lld %lld\n", static_cast<long long>(sorted[sorted.size() / 2]),
                static_cast<long long>(sorted.back()), static_cast<long long>(longestGap));
    return 0;
}
