// SPDX-License-Identifier: GPL-3.0-or-later
// bench_open_log: the real main window opens one KISS log through "Open Kiss
// File", as a user does, and the program ends as soon as the action is done
// (the panel then shows parameter 17). Prints the milliseconds the action
// took, then the longest time in it during which the window handled no
// event (its timers are the probe); bench/run takes the peak memory of the
// whole process from outside.
//
//   bench_open_log FILE
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "FileChooser.h"
#include "Form1.h"

namespace {

class OneFileChooser : public orvex::FileChooser {
public:
    explicit OneFileChooser(QString path) : m_path(std::move(path)) {}
    orvex::FileChoice chooseFiles(QWidget*, const QString&, const QStringList&) override
    {
        return orvex::FileChoiceFromPaths(QStringList{m_path});
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_open_log FILE\n");
        return 2;
    }
    orvex::Form1Services services;
    services.fileChooser =
        std::make_shared<OneFileChooser>(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    orvex::Form1 window(services);
    window.show();
    QCoreApplication::processEvents();

    auto* open = window.findChild<QAction*>(QStringLiteral("MnuOpenKissFile"));
    if (!open) {
        std::fprintf(stderr, "no MnuOpenKissFile action\n");
        return 1;
    }
    QElapsedTimer timer;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = timer.elapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });
    probe.start();
    timer.start();
    open->trigger();
    const qint64 total = timer.elapsed();
    longestGap = std::max(longestGap, total - lastTurn);
    std::printf("%lld\n%lld\n", static_cast<long long>(total), static_cast<long long>(longestGap));
    return 0;
}
