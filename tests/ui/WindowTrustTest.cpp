// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows stays what was received, and what is ticked is what
// is charted: the source selector with no file to read again, the tick on
// the charted parameter, the header during a live reception, and the status
// line that shows long texts whole in its tooltip.
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>

#include <qcustomplot.h>

#include "CaptureFolderView.h"
#include "HistoryChart.h"
#include "LivePieces.h"
#include "QcpChart.h"
#include "StatusLine.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class WindowTrustTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Follow off, so that what is shown stays unless a test turns it on.
        UserSettingsOfFollow().setValue(QStringLiteral("view/followLiveData"), false);
        WindowTest::SetUp();
        m_port = std::make_shared<FakeSerialPort>();
        Form1Services with = services();
        with.liveTransport = m_port;
        makeWindow(std::move(with));
        control<QCheckBox>(QStringLiteral("Check2"))->click();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        UserSettingsOfFollow().remove(QStringLiteral("view/followLiveData"));
    }
    static QSettings& UserSettingsOfFollow()
    {
        static QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                           QStringLiteral("Telemetry Decoder"));
        s.sync();
        return s;
    }

    QComboBox* sources() const { return control<QComboBox>(QStringLiteral("Combo1")); }
    QcpChart* chart() const { return control<QcpChart>(QStringLiteral("MSChart2")); }
    QAction* follow() const { return m_window->findChild<QAction*>(QStringLiteral("MnuFollowLive")); }

    // The panel selectors that are ticked (the parked ones are never seen).
    std::vector<int> ticked() const
    {
        std::vector<int> out;
        auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
        for (int i = 1; i < kCellCount; ++i) {
            QWidget* page = selector(i)->parentWidget();
            if ((page == tabs->widget(0) || page == tabs->widget(1)) && selector(i)->isChecked())
                out.push_back(i);
        }
        return out;
    }
    // The name of the chart's first series, as drawn.
    QString charted() const
    {
        chart()->refresh();
        return chart()->plot()->plottableCount() > 0 ? chart()->plot()->plottable(0)->name() : QString();
    }
    void expectTickedIsCharted(const char* when) const
    {
        const std::vector<int> on = ticked();
        ASSERT_EQ(on.size(), 1u) << when;
        EXPECT_EQ(selector(on[0])->text(), charted()) << when;
    }

    std::shared_ptr<FakeSerialPort> m_port;
};

// What must not change when the selector is touched with no file to read.
struct Received {
    int eps;
    int adcs;
    int frames;
    std::size_t hexRows;
    QString value17;
    QString navigator;
    QString source;
    bool operator==(const Received&) const = default;
};

struct TouchCase {
    const char* name;
    bool clearFirst; // File → Clear before the live data arrives
    void (*touch)(QComboBox& combo, QWidget& elsewhere);
};

void FocusInAndOut(QComboBox& combo, QWidget& elsewhere)
{
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&combo, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&combo, &out);
    QFocusEvent other(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&elsewhere, &other);
}

void Pick(QComboBox& combo, int item)
{
    combo.setCurrentIndex(item);
    emit combo.activated(item);
}

void Wheel(QComboBox& combo)
{
    const QPointF at(combo.width() / 2.0, combo.height() / 2.0);
    QWheelEvent event(at, combo.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&combo, &event);
}

const TouchCase kTouches[] = {
    {"FocusInAndOut", false, FocusInAndOut},
    {"PickASatellite", false, [](QComboBox& c, QWidget&) { Pick(c, 2); }},
    {"PickAllSats", false, [](QComboBox& c, QWidget&) { Pick(c, 8); }},
    {"ArrowKeys", false,
     [](QComboBox& c, QWidget&) {
         QTest::keyClick(&c, Qt::Key_Down);
         QTest::keyClick(&c, Qt::Key_Down);
         QTest::keyClick(&c, Qt::Key_Up);
     }},
    {"TypedLetter", false, [](QComboBox& c, QWidget&) { QTest::keyClick(&c, Qt::Key_A); }},
    {"Wheel", false, [](QComboBox& c, QWidget&) { Wheel(c); }},
    {"FocusAfterClear", true, FocusInAndOut},
    {"PickAfterClear", true, [](QComboBox& c, QWidget&) { Pick(c, 5); }},
};

class SelectorWithoutFile : public WindowTrustTest, public ::testing::WithParamInterface<TouchCase> {
protected:
    Received received() const
    {
        const DecoderState& s = m_window->state();
        return {s.epsCount,
                s.adcsCount,
                s.frameCount,
                s.HexFrameList.size(),
                value(17),
                text("Text2"),
                label(QStringLiteral("Label3"))};
    }
};

TEST_P(SelectorWithoutFile, KeepsWhatWasReceived)
{
    m_window->show();
    if (GetParam().clearFirst)
        m_window->findChild<QAction*>(QStringLiteral("MnuClear"))->trigger();
    m_port->deliver(Pieces({Eps(1, 1000, {{17, 21.5}}), Eps(1, 1060, {{17, 22.5}}), Adcs(1, 1090)}));
    selector(17)->click();
    const Received before = received();
    ASSERT_EQ(before.eps, 2);
    ASSERT_EQ(before.navigator, "#1 / 2");
    ASSERT_EQ(before.value17, "21.50");

    const QString statusBefore = text("Text4");

    GetParam().touch(*sources(), *control<QWidget>(QStringLiteral("HScroll1")));

    EXPECT_EQ(received(), before);
    EXPECT_EQ(charted(), "Bat0 Temp");
    EXPECT_EQ(chart()->rowCount(), 2);
    const QString status = text("Text4");
    EXPECT_TRUE(status == statusBefore || status == "no file to read again") << status.toStdString();
    EXPECT_FALSE(sources()->isEditable());
    // Frames after the change pass the source chosen.
    const int filter = m_window->state().SourceFilter;
    m_port->deliver(Pieces({Eps(1, 1120), Eps(3, 1180)}));
    const int expected = filter == kFilterNone || filter == 8 ? 4 : (filter == 1 || filter == 3 ? 3 : 2);
    EXPECT_EQ(m_window->state().epsCount, expected) << "filter " << filter;
}

INSTANTIATE_TEST_SUITE_P(Touches, SelectorWithoutFile, ::testing::ValuesIn(kTouches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTrustTest, SelectorIsAListShowingAllSatsUntilAnItemIsPicked)
{
    EXPECT_FALSE(sources()->isEditable());
    EXPECT_EQ(sources()->currentIndex(), -1);
    EXPECT_EQ(sources()->placeholderText(), "all sats");
}

TEST_F(WindowTrustTest, TheTickedSelectorIsTheChartedParameter)
{
    EXPECT_TRUE(ticked().empty()) << "nothing is charted at start";

    const QString kss =
        writeFile("pass.kss",
                  KissLog({Eps(0, 1000, {{17, 1}}), Eps(2, 1060, {{17, 2}}), Adcs(0, 1030), Adcs(2, 1090)}));
    openKiss(kss);
    expectTickedIsCharted("after open");
    EXPECT_EQ(ticked(), std::vector<int>{17});

    selector(20)->click();
    pickSource(2);
    expectTickedIsCharted("after a source change");

    selector(20)->click();
    control<QCheckBox>(QStringLiteral("Check1"))->click();
    expectTickedIsCharted("after B");
    EXPECT_EQ(ticked(), std::vector<int>{20});

    m_window->findChild<QAction*>(QStringLiteral("MnuClear"))->trigger();
    EXPECT_TRUE(ticked().empty()) << "after Clear";
    follow()->trigger();
    m_port->deliver(Pieces({Eps(0, 2000, {{17, 3}}), Adcs(0, 2030)}));
    // Live bytes wait for the event loop's next turn after a file read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->state().epsCount == 1; }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->followRefreshCount() > 0; }, 1000));
    expectTickedIsCharted("after a follow refresh");
}

// A source change keeps the place: the charted parameter stays, and the
// navigator shows the record of the new source nearest in time to the one
// shown (of two as near, the newer); "all sats" again finds the same record.
TEST_F(WindowTrustTest, ASourceChangeKeepsTheChartedParameterAndTheNearestRecord)
{
    // EPS records of A0 every 100 s from 1000, of B0 every 100 s from 1030;
    // OBC Curr (20) is the time, so the record shown can be read off the panel.
    std::vector<FrameContents> frames;
    for (int k = 0; k < 6; ++k) {
        frames.push_back(Eps(0, 1000 + 100 * k, {{20, 1000.0 + 100 * k}}));
        frames.push_back(Eps(2, 1030 + 100 * k, {{20, 1030.0 + 100 * k}}));
    }
    const QString kss = writeFile("two-sources.kss", KissLog(frames));
    const struct {
        int source;      // the selector's item
        int shownBefore; // the record (of all sats) shown before the change
        const char* shownAfter;
    } cases[] = {
        {2, 3, "1130.00"},                     // A0's 1100: B0's 1130 is nearest
        {2, 11, "1530.00"}, {0, 2, "1000.00"}, // B0's 1030 itself: A0's 1000 is nearer than 1100
        {0, 12, "1500.00"}, {8, 5, "1200.00"}, // all sats: the same record again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " from " + std::to_string(c.shownBefore));
        openKiss(kss);
        selector(20)->click();
        navigator()->setValue(c.shownBefore);
        pickSource(c.source);
        EXPECT_TRUE(selector(20)->isChecked());
        EXPECT_EQ(charted(), "OBC Curr");
        EXPECT_EQ(m_window->state().currentParameter, 20);
        EXPECT_EQ(value(20), c.shownAfter);
        pickSource(8); // back to all sats for the next case
    }
}

TEST_F(WindowTrustTest, LiveHeaderNamesTheNewestRecordAndThePageFollowsTheKind)
{
    follow()->trigger();
    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    ASSERT_EQ(tabs->currentIndex(), 1);
    m_port->deliver(Pieces({Eps(0, 571000000, {{17, 21.5}}), Adcs(2, 571000090)}));
    const DecoderState& state = m_window->state();
    EXPECT_EQ(label(QStringLiteral("Label3")), QString::fromStdString(state.SourceNameTable[2]));
    EXPECT_EQ(label(QStringLiteral("Label1")), QString::fromStdString(TimestampText(571000090)));
    // Bat0 Temp is followed: its page is in front, with its value.
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(value(17), "21.50");

    // The debug page, once chosen, stays in front.
    tabs->setCurrentIndex(2);
    QTest::qWait(300);
    m_port->deliver(Pieces({Eps(1, 571000150)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("Text2") == "#2 / 2"; }, 1000));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(label(QStringLiteral("Label3")), QString::fromStdString(state.SourceNameTable[1]));
}

TEST_F(WindowTrustTest, StatusLineTakesTheBottomRowAndElidesInTheMiddle)
{
    m_window->show();
    auto* line = control<StatusLine>(QStringLiteral("Text4"));
    auto* combo = sources();
    EXPECT_EQ(line->geometry().right() + 7, combo->x());
    EXPECT_GE(line->width(), 390);

    const QString path = QStringLiteral("/a/long/folder/") + QString(80, QLatin1Char('x')) +
                         QStringLiteral("/pass-2026-12-13.kss");
    const QString status = QStringLiteral("Cannot open ") + path;
    m_window->setStatusText(status.toStdString());
    EXPECT_EQ(line->text(), status);
    EXPECT_EQ(line->toolTip(), status);
    const QString shown = line->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Cannot open /a/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("13.kss"))) << shown.toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());
    line->repaint(); // the elided text is painted without complaint

    m_window->setStatusText("short");
    EXPECT_EQ(line->shownText(), "short");
}

// Menus: a mnemonic in every menu and item named here, the standard keys.
TEST_F(WindowTrustTest, MenusHaveMnemonicsAndShortcuts)
{
    const struct {
        const char* name;
        const char* shortcut;
    } keys[] = {{"MnuOpenKissFile", "Ctrl+O"},
                {"MenuFileOpen", "Ctrl+Shift+O"},
                {"MnuExportCsv", "Ctrl+E"},
                {"MenuFileExit", "Ctrl+Q"},
                {"MnuInfo", "F1"},
                {"MnuClear", ""},
                {"MnuOpenCaptureFolder", ""},
                {"MnuImportArchive", ""},
                {"MnuFollowLive", ""}};
    QList<QKeySequence> seen;
    for (const auto& key : keys) {
        auto* action = m_window->findChild<QAction*>(QLatin1String(key.name));
        ASSERT_NE(action, nullptr) << key.name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(key.shortcut))) << key.name;
        EXPECT_TRUE(action->text().contains(QLatin1Char('&'))) << key.name;
        if (!action->shortcut().isEmpty()) {
            EXPECT_FALSE(seen.contains(action->shortcut())) << key.name;
            seen.append(action->shortcut());
        }
    }
    for (const char* menu : {"MnuFile", "MnuView", "MnuSettings"})
        EXPECT_TRUE(control<QMenu>(QLatin1String(menu))->title().contains(QLatin1Char('&'))) << menu;
    // The keys act: Ctrl+Q ends the program.
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_exits, 1);
}

TEST_F(WindowTrustTest, DebugListsHaveVisibleHeadingsThatFit)
{
    m_window->show();
    control<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
    for (const auto& [name, list, text] : {std::tuple{"List2Heading", "List2", "transceiver: frames"},
                                           std::tuple{"List4Heading", "List4", "PDU type: frames"}}) {
        auto* heading = control<QLabel>(QLatin1String(name));
        EXPECT_EQ(heading->text(), QLatin1String(text));
        EXPECT_TRUE(heading->isVisible()) << name;
        EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width()) << name;
        auto* rows = control<QWidget>(QLatin1String(list));
        EXPECT_EQ(heading->x(), rows->x()) << name;
        EXPECT_LE(heading->geometry().bottom(), rows->y()) << name;
    }
}

// The port indicator names the capture being written; File → Open Capture
// Folder hands the folder to the desktop.
TEST_F(WindowTrustTest, CaptureFileIsNamedAndItsFolderOpens)
{
    const QString folder = m_dir.filePath(QStringLiteral("caps"));
    {
        QFile conf(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("CAPTURE_PATH=" + QFile::encodeName(folder) + "\n");
    }
    QList<QUrl> opened;
    bool openWorks = true;
    Form1Services with = services();
    with.liveTransport = m_port;
    with.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return openWorks;
    };
    makeWindow(std::move(with));
    auto* indicator = control<QWidget>(QStringLiteral("Shape1"));
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    m_port->deliver(Pieces({Eps(1, 1000)}));
    const QString capture = m_window->liveSource().capturePath();
    ASSERT_FALSE(capture.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->toolTip().contains(capture); }, 2500))
        << indicator->toolTip().toStdString();

    m_window->findChild<QAction*>(QStringLiteral("MnuOpenCaptureFolder"))->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder));
    openWorks = false;
    m_window->findChild<QAction*>(QStringLiteral("MnuOpenCaptureFolder"))->trigger();
    EXPECT_EQ(text("Text4"), QDir::toNativeSeparators(folder) + " could not be opened");
}

// The window reads --config first, then the user's conf.ini, then its own.
TEST_F(WindowTrustTest, SettingsComeFromTheUsersConfigurationFolderToo)
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/ORVEX Telemetry Decoder");
    ASSERT_TRUE(QDir().mkpath(user));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(user + "/conf.ini", "SCREENSHOT=NO\nTNC_PORT=/dev/user\n");
    write(QDir(programDirectory()).filePath("conf.ini"), "TNC_PORT=/dev/program\nIMAGE_PATH=/program/\n");
    const QString given = m_dir.filePath("given.ini");
    write(given, "TNC_PORT=/dev/given\n");
    Form1Services with = services();
    with.configFile = given;
    makeWindow(std::move(with));
    QDir(user).removeRecursively();
    EXPECT_EQ(m_window->configuration().tncPort, "/dev/given");
    EXPECT_FALSE(m_window->configuration().screenshotButtonVisible);
    EXPECT_EQ(m_window->state().imageDirectory, "/program/");
}

TEST(CaptureToolTip, NamesTheFileTheFolderOrThatCapturesAreOff)
{
    EXPECT_EQ(CaptureToolTip("/c/x.kss", true, "/c"), "capturing to /c/x.kss");
    EXPECT_EQ(CaptureToolTip("/c/x.kss", false, "/c"), "captures go to /c");
    EXPECT_EQ(CaptureToolTip("", false, ""), "captures are off");
    EXPECT_EQ(OpenCaptureFolder("", [](const QUrl&) { return true; }),
              "captures are off: no capture folder to open");
}

} // namespace
} // namespace orvex::test
