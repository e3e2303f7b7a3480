// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the Qt test programs: one QApplication for all cases, or one
// QCoreApplication where the program has no widgets (the live layer's).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "SkippedSteps.h"

namespace {

// Qt keeps per-user runtime files in XDG_RUNTIME_DIR and warns when it is not
// set (as in CI and under ctest). Without one, the test program gets a private
// folder of its own (mode 0700, as Qt requires), removed when it ends.
class RuntimeDirectory {
public:
    RuntimeDirectory()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-test-runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_path = pattern;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(m_path));
    }
    ~RuntimeDirectory()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

private:
    std::string m_path;
};

QtMessageHandler g_previousHandler = nullptr;

// A step that Guarded skipped fails the running test unless it expects one;
// every message still goes where Qt sends it.
void FailOnSkippedStep(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("skipped a failing step"))) {
        if (orvex::test::g_expectedSkips > 0)
            ++orvex::test::g_skippedSteps;
        else if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message.toStdString();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const RuntimeDirectory runtimeDirectory;
    // The user's own settings and application data (live captures among
    // them) are never touched: both live in a folder of this run.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           home.filePath(QStringLiteral("config")));
        // The pictures folder (where screenshots go) is one of this run too.
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(home.filePath(QStringLiteral("pictures"))) +
                       "\"\n");
    }
    int status = 0;
    {
#if defined(QT_WIDGETS_LIB)
        QApplication app(argc, argv);
#else
        QCoreApplication app(argc, argv);
#endif
        g_previousHandler = qInstallMessageHandler(FailOnSkippedStep);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
