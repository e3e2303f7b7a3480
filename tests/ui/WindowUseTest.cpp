// SPDX-License-Identifier: GPL-3.0-or-later
// Getting data in and out of the window and reading it without seeing it:
// files from the command line and by drop, File → Clear, the data labels and
// the check boxes through the accessibility interface, captions and the
// status line as tooltips, and the about box's ways out.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "FileBlocks.h"
#include "Info.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

std::vector<FrameContents> Pass(int eps, int adcs, int source = 2)
{
    std::vector<FrameContents> frames;
    for (int k = 1; k <= eps; ++k)
        frames.push_back(Eps(source, kT0 + k, {{17, k + 0.5}}));
    for (int k = 1; k <= adcs; ++k)
        frames.push_back(Adcs(source, kT0 + 100 + k, {{26, k}}));
    return frames;
}

QString AccessibleName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

class WindowUseTest : public WindowTest {
protected:
    // What the two open actions give for these files, read one by one.
    struct Outcome {
        int eps;
        int adcs;
        QStringList fileList;
        QString status;
        int currentParameter;
    };
    Outcome outcome() const
    {
        const DecoderState& state = m_window->state();
        return {state.epsCount, state.adcsCount, listRows(QStringLiteral("List2")),
                text(QStringLiteral("Text4")), state.currentParameter};
    }

    void drop(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &dropped);
    }
};

// A ".txt" file goes the text dump way, anything else the KISS way, exactly
// as the menu actions take them: the same records, lists, status and
// selection of parameter 17.
TEST_F(WindowUseTest, OpeningFilesByNameDoesWhatTheMenuActionsDo)
{
    const QString kss = writeFile("a/pass.kss", KissLog(Pass(4, 2)));
    const QString txt = writeFile("a/dump.txt", TextDump(Pass(3, 5, 6)));
    const QString other = writeFile("a/log.bin", KissLog(Pass(1, 0)));

    openKiss(kss);
    openText(txt);
    openKiss(other);
    const Outcome byMenu = outcome();

    makeWindow();
    m_window->openFiles({kss, txt, other});
    const Outcome byName = outcome();
    EXPECT_EQ(byName.eps, byMenu.eps);
    EXPECT_EQ(byName.adcs, byMenu.adcs);
    EXPECT_EQ(byName.fileList, byMenu.fileList);
    EXPECT_EQ(byName.status, byMenu.status);
    EXPECT_EQ(byName.currentParameter, 17);
    EXPECT_EQ(m_window->state().epsCount, 8);
    EXPECT_EQ(m_chooser->answers.size(), 0u); // no dialog was asked

    // Two KISS files of one folder are one choice, as in the dialog.
    makeWindow();
    const QString second = writeFile("a/second.kss", KissLog(Pass(2, 0)));
    m_window->openFiles({kss, second});
    EXPECT_EQ(m_window->state().epsCount, 6);
    EXPECT_EQ(m_window->state().currentInputPath, second.toStdString());
}

TEST_F(WindowUseTest, DroppedFilesOpenLikeFilesNamedAtStart)
{
    const QString kss = writeFile("pass.kss", KissLog(Pass(4, 2)));
    const QString txt = writeFile("dump.TXT", TextDump(Pass(3, 0)));
    drop({kss, txt});
    EXPECT_EQ(m_window->state().epsCount, 7);
    EXPECT_TRUE(m_window->state().currentInputIsTextDump);
    EXPECT_EQ(listRows(QStringLiteral("List2")), QStringList{txt});
    EXPECT_EQ(m_window->state().currentParameter, 17);
}

// A log of many blocks: between blocks the window repaints and its timers
// run, with the wait window up, while a file dropped meanwhile is refused
// rather than read into the middle of the first.
TEST_F(WindowUseTest, LongLogKeepsTheWindowAnsweringAndRefusesADropMeanwhile)
{
    const QString other = writeFile("other.kss", KissLog(Pass(3, 0, 5)));
    const QByteArray bytes = KissLog(Pass(15000, 15000));
    ASSERT_GT(static_cast<std::size_t>(bytes.size()), 2 * kFileBlockSize);
    const QString log = writeFile("long.kss", bytes);

    struct Turn {
        std::int32_t frames;
        bool waitShown;
    };
    std::vector<Turn> turns;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int32_t frames = m_window->state().frameCount;
        const auto* wait = m_window->findChild<QWidget*>(QStringLiteral("Waiting_GIF"));
        turns.push_back({frames, wait && wait->isVisible()});
        if (frames > 0 && turns.size() < 1000 &&
            std::count_if(turns.begin(), turns.end(), [](const Turn& t) { return t.frames > 0; }) == 1)
            drop({other});
    });
    tick.start();
    openKiss(log);
    tick.stop();

    const std::int32_t total = 30000;
    EXPECT_EQ(m_window->state().frameCount, total);
    const auto during = std::count_if(turns.begin(), turns.end(), [&](const Turn& t) {
        return t.frames > 0 && t.frames < total && t.waitShown;
    });
    EXPECT_GE(during, 1);
    // The drop was refused: only the long log was read.
    EXPECT_EQ(m_window->state().currentInputPath, log.toStdString());
    EXPECT_EQ(m_window->state().SourceCounts[5], 0);
    EXPECT_EQ(m_window->findChild<QWidget*>(QStringLiteral("Waiting_GIF")), nullptr);
}

// The program itself starts with a file named on its command line (which it
// opens through openFiles, tested above) and keeps running.
TEST_F(WindowUseTest, ProgramStartsWithAFileOnItsCommandLine)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/orvex-telemetry");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "orvex-telemetry not built";
    const QString kss = writeFile("pass.kss", KissLog(Pass(4, 2)));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.start(program, {kss});
    ASSERT_TRUE(run.waitForStarted(5000));
    EXPECT_FALSE(run.waitForFinished(1500)) << run.readAllStandardError().toStdString();
    run.kill();
    run.waitForFinished(3000);
}

TEST_F(WindowUseTest, ClearEmptiesWhatWasLoadedAndRestoresTheStartState)
{
    const QString kss = writeFile("pass.kss", KissLog(Pass(4, 2)));
    openKiss(kss);
    pickSource(2);
    selector(26)->click();
    m_window->state().receivedTotal = 1234;
    ASSERT_FALSE(listRows(QStringLiteral("List4")).isEmpty());

    m_window->findChild<QAction*>(QStringLiteral("MnuClear"))->trigger();
    const DecoderState& state = m_window->state();
    EXPECT_EQ(state.epsCount, 0);
    EXPECT_EQ(state.adcsCount, 0);
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_TRUE(state.FrameLog.empty());
    EXPECT_TRUE(state.HexFrameList.empty());
    EXPECT_EQ(state.frames.size(), 0u);
    EXPECT_EQ(state.EpsStore[1].time, 0);
    EXPECT_EQ(state.SourceFilter, kFilterNone);
    EXPECT_EQ(state.currentParameter, 0);
    EXPECT_TRUE(state.currentInputPath.empty());
    EXPECT_EQ(state.receivedTotal, 1234); // the received total stays
    EXPECT_EQ(control<QListView>(QStringLiteral("List1"))->model()->rowCount(), 0);
    EXPECT_TRUE(listRows(QStringLiteral("List2")).isEmpty());
    EXPECT_TRUE(listRows(QStringLiteral("List4")).isEmpty());
    EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo1"))->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>(QStringLiteral("Combo1"))->placeholderText(), "all sats");
    for (int i = 0; i < kCellCount; ++i) {
        EXPECT_EQ(value(i), "") << i;
        EXPECT_EQ(valueBackground(i), QColor(255, 255, 255)) << i;
    }
    EXPECT_FALSE(selector(26)->isChecked());
    EXPECT_FALSE(selector(5)->isChecked());
    EXPECT_TRUE(selector(56)->isChecked());
    EXPECT_EQ(frameCaption(), "");
    EXPECT_EQ(text(QStringLiteral("Text2")), "");
    EXPECT_EQ(navigator()->value(), 1);
    EXPECT_EQ(navigator()->maximum(), kNavigatorInitialMaximum);
    for (const char* name : {"Label1", "Label3", "Label4", "Label5"})
        EXPECT_EQ(label(QLatin1String(name)), "") << name;
    EXPECT_EQ(m_window->text6(), "Text6");
    EXPECT_TRUE(m_window->historyChart().seriesTable().empty());

    // Reading again starts from nothing: no record of the first read remains.
    openKiss(kss);
    EXPECT_EQ(m_window->state().epsCount, 4);
    EXPECT_EQ(m_window->state().HexFrameList.size(), 6u);
}

// A screen reader reads a data label's name: what it shows, then the data.
TEST_F(WindowUseTest, DataLabelsExposeTheirDataToScreenReaders)
{
    openKiss(writeFile("pass.kss", KissLog(Pass(4, 2, /*source*/ 5))));
    const QString time = QString::fromStdString(TimestampText(kT0 + 1));
    EXPECT_EQ(AccessibleName(control<QLabel>(QStringLiteral("Label1"))), "record time: " + time);
    EXPECT_EQ(AccessibleName(control<QLabel>(QStringLiteral("Label3"))),
              "record source: ORVEX C COM1 (QX7RMC)");
    // The grey frame counter is read with the heading it stands under.
    EXPECT_EQ(AccessibleName(control<QLabel>(QStringLiteral("Label4"))), "frames: 6");
    auto* counterHeading = control<QLabel>(QStringLiteral("Label4Heading"));
    EXPECT_EQ(counterHeading->text(), "frames:");
    EXPECT_TRUE(counterHeading->isVisibleTo(m_window.get()));
    EXPECT_GE(counterHeading->width(),
              counterHeading->fontMetrics().horizontalAdvance(counterHeading->text()));
    EXPECT_LE(counterHeading->geometry().right(), control<QLabel>(QStringLiteral("Label4"))->x());
    EXPECT_TRUE(
        AccessibleName(control<QLabel>(QStringLiteral("Label5"))).startsWith("chart time span: time span: "))
        << AccessibleName(control<QLabel>(QStringLiteral("Label5"))).toStdString();

    m_window->findChild<QAction*>(QStringLiteral("MnuClear"))->trigger();
    EXPECT_EQ(AccessibleName(control<QLabel>(QStringLiteral("Label1"))), "record time");
}

// The accessibility actions on the check boxes run their click handlers: "B"
// switches the chart, "data from TNC" opens and closes the live source.
TEST_F(WindowUseTest, AccessibilityToggleAndPressDoWhatAClickDoes)
{
    // A live source is configured (its device is not there): the box starts
    // and ends reception rather than ask for one.
    writeFile(QStringLiteral("program/conf.ini"), "TNC_PORT=/dev/orvex-test-no-such-port\n");
    makeWindow();
    openKiss(writeFile("pass.kss", KissLog(Pass(4, 2))));
    auto* bars = control<QCheckBox>(QStringLiteral("Check1"));
    auto* tnc = control<QCheckBox>(QStringLiteral("Check2"));
    // "Press" clicks with a short animation, so the box changes a moment later.
    const auto act = [](QCheckBox* box, const QString& action) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->actionInterface(), nullptr);
        const bool was = box->isChecked();
        face->actionInterface()->doAction(action);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isChecked() != was; }, 2000));
    };
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(bars)->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    for (const QString& action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        ASSERT_TRUE(bars->isChecked());
        act(bars, action);
        EXPECT_FALSE(bars->isChecked());
        EXPECT_EQ(m_window->historyChart().seriesTable().count(), 4); // redrawn as lines
        act(bars, action);
        EXPECT_TRUE(bars->isChecked());

        act(tnc, action);
        EXPECT_TRUE(m_window->liveSource().isReceiving());
        act(tnc, action);
        EXPECT_FALSE(m_window->liveSource().isReceiving());
    }
}

// A caption wider than its selector is readable in full as the cell's
// tooltip and accessible name; the status line holds its whole text as a
// tooltip.
TEST_F(WindowUseTest, ClippedTextIsAvailableInFull)
{
    m_window->show();
    for (const ParameterRow& param : ParameterCatalogue) {
        const QString caption = QString::fromUtf8(param.caption.data(), qsizetype(param.caption.size()));
        QRadioButton* box = selector(param.index);
        SCOPED_TRACE(caption.toStdString());
        if (box->sizeHint().width() <= box->width())
            continue;
        EXPECT_EQ(box->toolTip(), caption);
        EXPECT_EQ(AccessibleName(box), caption);
    }
    EXPECT_EQ(selector(25)->toolTip(), "Bat1 Dischc Curr");

    m_window->setStatusText(std::string(300, 'x') + " the end");
    const QString status = text(QStringLiteral("Text4"));
    EXPECT_TRUE(status.endsWith("the end"));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("Text4"))->toolTip(), status);
}

TEST_F(WindowUseTest, AboutBoxClosesWithEscapeAndWithItsButton)
{
    m_window->show();
    QAction* info = m_window->findChild<QAction*>(QStringLiteral("MnuInfo"));
    for (const bool useButton : {false, true}) {
        info->trigger();
        auto* box = m_window->findChild<Info*>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        box->activateWindow();
        if (useButton) {
            auto* close = box->findChild<QPushButton*>(QStringLiteral("CloseButton"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->text(), "Close");
            close->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        EXPECT_FALSE(box->isVisible()) << useButton;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_window->findChildren<Info*>().isEmpty()) << useButton;
    }
}

} // namespace
} // namespace orvex::test

namespace orvex::test {
namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportCsvTest : public WindowTest {
protected:
    void exportCsv() { m_window->findChild<QAction*>(QStringLiteral("MnuExportCsv"))->trigger(); }
};

// The two files hold what orvex-decode writes for the same input.
TEST_F(ExportCsvTest, WritesBothKindsAsTheDecoderToolDoes)
{
    const QString kss = writeFile("pass.kss", KissLog(Pass(4, 3)));
    openKiss(kss);
    const QString eps = m_dir.filePath(QStringLiteral("out-eps.csv"));
    const QString adcs = m_dir.filePath(QStringLiteral("out-adcs.csv"));
    m_chooser->saveAnswers = {eps, adcs};
    exportCsv();
    EXPECT_EQ(m_chooser->suggested, (QStringList{m_dir.filePath(QStringLiteral("pass-eps.csv")),
                                                 m_dir.filePath(QStringLiteral("pass-adcs.csv"))}));
    EXPECT_EQ(text(QStringLiteral("Text4")), eps + " and " + adcs + " have been written");
    const QByteArray epsCsv = ReadAll(eps);
    EXPECT_EQ(epsCsv.count('\n'), 5); // header and four records
    EXPECT_EQ(ReadAll(adcs).count('\n'), 4);

    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/orvex-decode");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "orvex-decode not built";
    for (const auto& [output, file] : {std::pair{"eps", eps}, std::pair{"adcs", adcs}}) {
        QProcess run;
        run.start(tool, {QStringLiteral("--output"), QLatin1String(output), kss});
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.readAllStandardOutput(), ReadAll(file)) << output;
    }
}

TEST_F(ExportCsvTest, CancelWritesNothingAndInputsAreNeverWrittenOver)
{
    const QByteArray log = KissLog(Pass(4, 3));
    const QString kss = writeFile("pass.kss", log);
    openKiss(kss);
    const QString status = text(QStringLiteral("Text4"));
    const QString eps = m_dir.filePath(QStringLiteral("out-eps.csv"));

    // Cancelled at the first or the second dialog: nothing written.
    for (const QStringList& answers : {QStringList{}, QStringList{eps}}) {
        m_chooser->saveAnswers.assign(answers.begin(), answers.end());
        exportCsv();
        EXPECT_FALSE(QFileInfo::exists(eps));
        EXPECT_EQ(text(QStringLiteral("Text4")), status);
    }

    // A name that is the input file, in any spelling, or both names alike.
    const QString viaDot = m_dir.filePath(QStringLiteral("./pass.kss"));
    const struct {
        QString eps;
        QString adcs;
    } refused[] = {{kss, eps}, {eps, viaDot}, {eps, eps}};
    for (const auto& c : refused) {
        m_chooser->saveAnswers = {c.eps, c.adcs};
        exportCsv();
        EXPECT_TRUE(text(QStringLiteral("Text4")).endsWith("nothing exported"))
            << text(QStringLiteral("Text4")).toStdString();
        EXPECT_FALSE(QFileInfo::exists(eps));
        EXPECT_EQ(ReadAll(kss), log);
    }
}

} // namespace
} // namespace orvex::test
