// SPDX-License-Identifier: GPL-3.0-or-later
// cmake --install into a scratch prefix: the programs on PATH, the converter
// only where the window looks for it, and the menu entry, icons, AppStream data
// and manual pages in their places.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "Screenshot.h"

namespace orvex {
namespace {

// The application id names the desktop entry, the icon files and the AppStream data, so the cases
// below build each of those paths from it and check that the files point at one another through
// it.
constexpr const char* kAppId = "org.orvex.telemetry";

// exitCode stays -1 when the program does not finish or ends abnormally; out and err then stay
// empty, so such a run fails the checks on its exit code.
struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and gathers its exit code and both output streams; a run that takes
// more than 120 seconds or crashes gives back the untouched result.
RunResult RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    RunResult run;
    // waitForFinished also returns false when the program could not be started, so a missing
    // program ends here too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// One installation for all cases of this program.
class Installed : public ::testing::Test {
protected:
    // Installs once, before the first case, into a fresh temporary prefix. A failed install is
    // recorded rather than asserted, so that every case fails on its own with cmake's output.
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        const RunResult run = RunProgram(QStringLiteral(ORVEX_CMAKE_COMMAND),
                                         {"--install", ORVEX_BUILD_DIR, "--prefix", s_prefix->path()});
        s_installed = run.exitCode == 0;
        // Standard output and standard error are kept together, so SetUp can show all that cmake
        // said.
        if (!s_installed)
            s_failure = run.out + run.err;
    }
    // Deleting the QTemporaryDir removes the prefix and everything installed in it.
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    // Each case stops at once if the installation failed, printing cmake's output.
    void SetUp() override { ASSERT_TRUE(s_installed) << s_failure.constData(); }

    // Resolves a path inside the prefix, e.g. path("bin/orvex-sim") gives <prefix>/bin/orvex-sim.
    static QString path(const QString& relative) { return QDir(s_prefix->path()).filePath(relative); }

    // These are static so that the one prefix outlives each case's fixture object; inline lets the
    // class define them in place.
    static inline QTemporaryDir* s_prefix = nullptr;
    static inline bool s_installed = false;
    static inline QByteArray s_failure;
};

// The bin folder must hold exactly these five files, in name order, and each must be executable,
// since anything in it lands on the user's PATH.
TEST_F(Installed, OnlyTheFiveProgramsAreOnPath)
{
    const QStringList programs = QDir(path("bin")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(programs, QStringList({"orvex-archive", "orvex-decode", "orvex-sim", "orvex-station",
                                     "orvex-telemetry"}));
    for (const QString& program : programs)
        EXPECT_TRUE(QFileInfo(path("bin/" + program)).isExecutable()) << program.toStdString();
    // The installed tools run from there and tell their version.
    const RunResult sim = RunProgram(path("bin/orvex-sim"), {"--version"});
    EXPECT_EQ(sim.exitCode, 0);
    // The expected line is the tool's name, a space, the version the build was configured with,
    // and a single newline.
    EXPECT_EQ(sim.out, "orvex-sim " ORVEX_PROJECT_VERSION "\n");
}

// The window program answers --help and --version, and without a display says
// so in one line, before it needs a window system.
TEST_F(Installed, TheWindowProgramAnswersOnTheCommandLine)
{
    const QString program = path("bin/orvex-telemetry");
    const RunResult version = RunProgram(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "orvex-telemetry " ORVEX_PROJECT_VERSION "\n");
    const RunResult help = RunProgram(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: orvex-telemetry [--config CONF] [FILE]..."))
        << help.out.constData();
    // A --config file that cannot be read is said, and nothing opens.
    QProcess missing;
    // The offscreen platform lets the program start without a display, so the only thing it can
    // report is the unreadable --config file, with exit code 2.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    missing.setProcessEnvironment(offscreen);
    missing.start(program, {QStringLiteral("--config"), path("no-such.ini")});
    ASSERT_TRUE(missing.waitForFinished(30000));
    EXPECT_EQ(missing.exitCode(), 2);
    EXPECT_TRUE(missing.readAllStandardError().contains("no-such.ini cannot be read"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing every display variable leaves the program no window system; it must then exit with
    // code 1 and a single line on stderr that mentions xvfb-run.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, {ORVEX_SOURCE_DIR "/examples/sample-pass.kss"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray said = process.readAllStandardError();
    // One newline means exactly one line was written.
    EXPECT_EQ(said.count('\n'), 1) << said.constData();
    EXPECT_TRUE(said.startsWith("orvex-telemetry: no display")) << said.constData();
    EXPECT_TRUE(said.contains("xvfb-run")) << said.constData();
}

// The default limits are installed in share/orvex, where the installed tools
// find them from their own folder: a limit of them judges the sample pass.
TEST_F(Installed, TheToolsFindTheDefaultLimits)
{
    // The installed limits file must have the same size as the one in the source tree, and there
    // must be none beside the programs in bin.
    EXPECT_EQ(QFile(path("share/orvex/limits.ini")).size(),
              QFile(ORVEX_SOURCE_DIR "/tools/limits.ini").size());
    EXPECT_FALSE(QFileInfo::exists(path("bin/limits.ini")));
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // Pointing XDG_CONFIG_HOME at a folder that does not exist keeps the user's own configuration
    // out of the run; the old value is put back as soon as the run ends.
    qputenv("XDG_CONFIG_HOME", path("no-config").toLocal8Bit());
    const RunResult run = RunProgram(path("bin/orvex-decode"),
                                     {"--output", "alarms", ORVEX_SOURCE_DIR "/examples/sample-pass.kss"});
    qputenv("XDG_CONFIG_HOME", home);
    EXPECT_EQ(run.exitCode, 0);
    // Only the header line is expected, so the sample pass raises no alarm under the default
    // limits. An empty stderr shows that the limits file was found.
    EXPECT_EQ(run.out, "parameter,source,level,first,last,records,worst\n");
    EXPECT_EQ(run.err, "") << "no limits file found?";
}

TEST_F(Installed, TheWindowFindsItsConverterBesideItAndNowhereElse)
{
    const QString converter = path("libexec/orvex/nconvert");
    ASSERT_TRUE(QFileInfo(converter).isExecutable());
    const QByteArray savedPath = qgetenv("PATH");
    // With PATH holding only the installed bin folder, ConverterCandidates must give back nothing
    // but the cleaned path under libexec/orvex; PATH is restored straight after.
    qputenv("PATH", QFile::encodeName(path("bin")));
    EXPECT_EQ(ConverterCandidates(path("bin")), QStringList({QDir::cleanPath(converter)}));
    qputenv("PATH", savedPath);
    const RunResult version = RunProgram(converter, {"--version"});
    EXPECT_EQ(version.out, "nconvert " ORVEX_PROJECT_VERSION "\n");
}

TEST_F(Installed, MenuEntryStartsTheInstalledProgramWithItsOwnIcon)
{
    const QString entry = path(QStringLiteral("share/applications/%1.desktop").arg(kAppId));
    ASSERT_TRUE(QFileInfo::exists(entry));
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    const QString exec = desktop.value(QStringLiteral("Exec")).toString();
    // The first word of Exec is the program's name, which must be an executable in the installed
    // bin.
    EXPECT_TRUE(QFileInfo(path("bin/" + exec.section(' ', 0, 0))).isExecutable()) << exec.toStdString();
    EXPECT_TRUE(exec.endsWith(QStringLiteral(" %F"))); // files given by the desktop are opened
    const QString icon = desktop.value(QStringLiteral("Icon")).toString();
    EXPECT_EQ(icon, kAppId);

    // Each hicolor size has its own PNG; SCOPED_TRACE labels any failure with that size.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image(path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon)));
        ASSERT_EQ(image.size(), QSize(size, size));
        // Drawn at that size: a round badge, clear in the corners, opaque in the middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // The point sits at the middle column, one eighth of the size up from the bottom edge: (8,
        // 14) for 16 and (128, 224) for 256.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size - size / 8)), 255);
    }
}

TEST_F(Installed, AppStreamDataAndManualPages)
{
    const QString metainfo = path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId));
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains(QByteArray("<id>") + kAppId + "</id>"));
    EXPECT_TRUE(
        xml.contains(QByteArray("<launchable type=\"desktop-id\">") + kAppId + ".desktop</launchable>"));
    EXPECT_TRUE(xml.contains("<release version=\"" ORVEX_PROJECT_VERSION "\""));

    // Only the window program's page is always expected; the others are expected only when the
    // build defines ORVEX_HAVE_HELP2MAN.
    QStringList pages{"orvex-telemetry.1.gz"};
#ifdef ORVEX_HAVE_HELP2MAN
    pages << "orvex-decode.1.gz"
          << "orvex-sim.1.gz"
          << "orvex-archive.1.gz"
          << "orvex-station.1.gz";
#endif
    for (const QString& page : pages) {
        const QFileInfo info(path("share/man/man1/" + page));
        EXPECT_TRUE(info.isFile()) << page.toStdString();
        // More than 200 bytes rules out an empty or nearly empty compressed page.
        EXPECT_GT(info.size(), 200) << page.toStdString();
    }
}

// The station's unit is installed for systemd, not enabled: no link to it
// from a target's wants.
TEST_F(Installed, StationUnitInstalledNotEnabled)
{
    QFile unit(path("lib/systemd/system/orvex-station.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    // Each line is searched for with a newline on both sides, so it must stand as a whole line and
    // not as part of a longer one.
    for (const QByteArray& line :
         {QByteArray("DynamicUser=yes"), QByteArray("StateDirectory=orvex-station"),
          QByteArray("ConfigurationDirectory=orvex-station"), QByteArray("Restart=on-failure"),
          QByteArray("WantedBy=multi-user.target")})
        EXPECT_TRUE(text.contains("\n" + line + "\n")) << line.toStdString();
    EXPECT_TRUE(text.contains("/orvex-station --config ${CONFIGURATION_DIRECTORY}/conf.ini\n"));
    // A wants folder would mean the unit was enabled at install time; no etc folder means no
    // configuration file was installed either.
    EXPECT_FALSE(QFileInfo::exists(path("lib/systemd/system/multi-user.target.wants")));
    EXPECT_FALSE(QFileInfo::exists(path("etc")));
}

} // namespace
} // namespace orvex
