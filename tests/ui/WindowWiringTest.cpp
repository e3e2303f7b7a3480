// SPDX-License-Identifier: GPL-3.0-or-later
// The window with its layers in place: the history chart under the
// selectors and the "B" box, Shift and the right mouse button from the
// application's own events, conf.ini read at load, the "S" button, and the
// live TNC on a pseudo-terminal named in conf.ini.
#include <QCryptographicHash>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <qcustomplot.h>

#include "../tnc/TncTestSupport.h"
#include "HistoryChart.h"
#include "PtyPair.h"
#include "QcpChart.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

// EPS and ADCS frames a minute apart; Bat0 Temp and the spin rates move.
std::vector<FrameContents> ChartPass(int eps, int adcs)
{
    std::vector<FrameContents> frames;
    const MissionTime start = 571'000'000;
    for (int k = 0; k < eps; ++k)
        frames.push_back(Eps(k % 8, start + 60 * k, {{17, 10 + k}}));
    for (int k = 0; k < adcs; ++k)
        frames.push_back(Adcs(k % 8, start + 60 * k + 30, {{47, k}, {48, -k}, {49, 2 * k}}));
    return frames;
}

class WindowWiringTest : public WindowTest {
protected:
    QcpChart* chart() const { return control<QcpChart>(QStringLiteral("MSChart2")); }

    void writeConfiguration(const QByteArray& text)
    {
        QFile file(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(WindowWiringTest, ReadingAFileChartsBat0TempAndTheBoxSwitchesToLines)
{
    openKiss(writeFile("pass.kss", KissLog(ChartPass(20, 5))));
    ASSERT_NE(chart(), nullptr);
    EXPECT_EQ(chart()->rowCount(), 20);
    EXPECT_EQ(chart()->columnCount(), 1);
    EXPECT_EQ(chart()->chartType(), ChartType::Bar2d);
    EXPECT_EQ(m_window->text6(), "20");
    EXPECT_EQ(frameCaption(), "Bat0 Temp");
    EXPECT_FALSE(label("Label5").isEmpty());
    ASSERT_EQ(m_window->historyChart().seriesTable().count(), 20);

    control<QCheckBox>(QStringLiteral("Check1"))->click();
    EXPECT_EQ(chart()->chartType(), ChartType::Line2d);
    EXPECT_EQ(chart()->rowCount(), 20);
}

// Shift or the right button pressed since the last selection: the group of
// three; the next selection without a new press: one series again.
struct PressCase {
    const char* name;
    bool rightButton;
};

class TripletByPress : public WindowWiringTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(TripletByPress, DrawsTheGroupOnceThenOneSeries)
{
    openKiss(writeFile("pass.kss", KissLog(ChartPass(3, 12))));
    QWidget* target = selector(48);
    if (GetParam().rightButton)
        QTest::mousePress(target, Qt::RightButton);
    else
        QTest::keyPress(target, Qt::Key_Shift);
    selector(48)->click();
    chart()->refresh();
    ASSERT_EQ(chart()->columnCount(), 3);
    EXPECT_EQ(chart()->rowCount(), 12);
    EXPECT_EQ(chart()->plot()->plottable(0)->name(), "Spinrate X");
    EXPECT_EQ(chart()->plot()->plottable(2)->name(), "Spinrate Z");
    EXPECT_EQ(frameCaption(), "Spinrate X, Y, Z");
    // "B" draws the group again, as lines.
    control<QCheckBox>(QStringLiteral("Check1"))->click();
    chart()->refresh();
    EXPECT_EQ(chart()->chartType(), ChartType::Line2d);
    EXPECT_EQ(chart()->columnCount(), 3);
    EXPECT_EQ(chart()->plot()->plottable(2)->name(), "Spinrate Z");
    EXPECT_EQ(frameCaption(), "Spinrate X, Y, Z");

    if (GetParam().rightButton)
        QTest::mouseRelease(target, Qt::RightButton);
    else
        QTest::keyRelease(target, Qt::Key_Shift);
    selector(48)->click();
    EXPECT_EQ(chart()->columnCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Presses, TripletByPress,
                         ::testing::Values(PressCase{"Shift", false}, PressCase{"RightButton", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's pictures folder (one of the test run's, see QtTestMain).
QString PicturesFolder()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

TEST_F(WindowWiringTest, ConfigurationIsReadAtLoad)
{
    EXPECT_FALSE(control<QPushButton>(QStringLiteral("Command1"))->isHidden());
    // Without IMAGE_PATH: the user's pictures folder, never the program's.
    EXPECT_EQ(QString::fromStdString(m_window->state().imageDirectory), PicturesFolder() + QDir::separator());

    writeConfiguration(
        "# images elsewhere\nimage_path = /srv/Shots/\nSCREENSHOT=no\nTNC_PORT=/dev/ttyUSB0\n");
    makeWindow();
    EXPECT_TRUE(control<QPushButton>(QStringLiteral("Command1"))->isHidden());
    EXPECT_EQ(m_window->state().imageDirectory, "/srv/Shots/");
    EXPECT_EQ(m_window->configuration().tncPort, "/dev/ttyUSB0");
}

TEST_F(WindowWiringTest, ScreenshotButtonSavesNextToTheImageFolderAndStartsTheConverter)
{
    const QString shots = m_dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    writeConfiguration("IMAGE_PATH=" + shots.toUtf8() + "/\n");
    const QString converter = QDir(programDirectory()).filePath(QStringLiteral("nconvert"));
    {
        QFile program(converter);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }
    makeWindow();
    openKiss(writeFile("pass1.kss", KissLog(ChartPass(4, 4))));

    control<QPushButton>(QStringLiteral("Command1"))->click();

    const QString bitmap = shots + QStringLiteral("/pass1.bmp");
    EXPECT_EQ(text("Text4"), bitmap + " saved, converting to PNG");
    EXPECT_EQ(QImage(bitmap).size(), m_window->centralWidget()->size());
    EXPECT_EQ(m_window->picture2().size(), m_window->centralWidget()->size());
    ASSERT_EQ(m_launcher->calls.size(), 1u);
    EXPECT_EQ(m_launcher->calls[0].program, converter);
    EXPECT_EQ(m_launcher->calls[0].arguments, (QStringList{"-out", "png", "-transpcolor", "240", "240", "240",
                                                           "-colors", "256", "-quiet", "-D", bitmap}));
}

// Without IMAGE_PATH "S" saves in the user's pictures folder (made when it
// is missing), never in the program's own folder, whether that can be
// written (run as root, an installed copy could write into /usr/bin) or not.
TEST_F(WindowWiringTest, WithoutImagePathAScreenshotGoesToThePicturesFolder)
{
    const QString home = m_dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "program folder writable" : "program folder not writable");
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        Form1Services installed = services();
        if (!writable)
            installed.programDirectory = m_dir.filePath(QStringLiteral("not-writable")); // no such folder
        makeWindow(installed);
        openKiss(writeFile("pass1.kss", KissLog(ChartPass(4, 4))));

        control<QPushButton>(QStringLiteral("Command1"))->click();

        const QString bitmap = QDir::toNativeSeparators(home + QStringLiteral("/Pictures/pass1.bmp"));
        // No converter there, and the status line says so.
        EXPECT_EQ(text("Text4"), bitmap + " saved; no PNG: the converter nconvert was not found");
        EXPECT_EQ(QImage(bitmap).size(), m_window->centralWidget()->size());
        EXPECT_TRUE(QDir(installed.programDirectory).entryList({QStringLiteral("*.bmp")}).isEmpty());
    }
    qputenv("HOME", oldHome);
    if (!oldConfigHome.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
}

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The real converter from the program's folder: the sample pass loaded, "S"
// pressed, a PNG where the bitmap was, the input untouched.
TEST_F(WindowWiringTest, ScreenshotOfTheSamplePassEndsAsTransparentIndexedPng)
{
    const QString converter = QDir(programDirectory()).filePath(QStringLiteral("nconvert"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVEX_BIN_DIR "/nconvert"), converter));
    Form1Services real = services();
    real.converter = std::make_shared<ProcessConverterLauncher>();
    makeWindow(real);

    const QString input = m_dir.filePath(QStringLiteral("sample-pass.kss"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVEX_SOURCE_DIR "/examples/sample-pass.kss"), input));
    const QByteArray before = Digest(input);
    openKiss(QDir::toNativeSeparators(input));
    ASSERT_GT(m_window->state().epsCount, 0);

    control<QPushButton>(QStringLiteral("Command1"))->click();

    const QString bitmap = QDir(PicturesFolder()).filePath(QStringLiteral("sample-pass.bmp"));
    const QString png = QDir(PicturesFolder()).filePath(QStringLiteral("sample-pass.png"));
    EXPECT_EQ(text("Text4"), bitmap + " saved, converting to PNG");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(bitmap) && QFile::exists(png); }, 20000))
        << "the bitmap was not converted";
    // Once the converter is done, the status names the file there is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("Text4") == png + " saved"; }, 5000))
        << text("Text4").toStdString();

    // "S" again never writes over the first picture.
    control<QPushButton>(QStringLiteral("Command1"))->click();
    const QString second = QDir(PicturesFolder()).filePath(QStringLiteral("sample-pass-2.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("Text4") == second + " saved"; }, 20000))
        << text("Text4").toStdString();
    EXPECT_TRUE(QFile::exists(png));
    const QImage result(png);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.format(), QImage::Format_Indexed8);
    EXPECT_EQ(result.size(), m_window->centralWidget()->size());
    EXPECT_TRUE(result.colorTable().contains(qRgba(240, 240, 240, 0)));
    EXPECT_EQ(Digest(input), before);
}

// The device named in conf.ini, ticked in the window: the standard stream
// gives two frames; the far end hanging up turns the indicator red and keeps
// what was decoded.
TEST_F(WindowWiringTest, LiveTncThroughTheConfiguredDevice)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    writeConfiguration("TNC_PORT=" + pty.device().toUtf8() + "\n");
    makeWindow();
    // Follow off: the count box keeps the separator count, not a chart's rows.
    m_window->findChild<QAction*>(QStringLiteral("MnuFollowLive"))->setChecked(false);
    auto* check2 = control<QCheckBox>(QStringLiteral("Check2"));
    check2->click();
    ASSERT_TRUE(check2->isChecked());

    const std::vector<std::uint8_t> stream = StandardStream();
    ASSERT_TRUE(pty.write(stream));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->state().receivedTotal == std::int32_t(stream.size()); }, 5000));
    EXPECT_EQ(m_window->text6(), "2");
    EXPECT_EQ(m_window->state().frameCount, 2);
    EXPECT_EQ(label("Label4"), "2");
    EXPECT_TRUE(text("Text4").startsWith(QString::number(stream.size()) +
                                         " Bytes received  Readbuffer: " + QString::number(stream.size())))
        << text("Text4").toStdString();
    EXPECT_FALSE(listRows(QStringLiteral("List4")).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorGreen; }, 1500));

    pty.hangUp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorRed; }, 2500));
    EXPECT_EQ(m_window->state().frameCount, 2);

    check2->click();
    EXPECT_EQ(m_window->shape1Colour(), kIndicatorGrey);
}

} // namespace
} // namespace orvex::test
