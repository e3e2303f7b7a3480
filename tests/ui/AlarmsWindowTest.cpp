// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the real window: the look and accessible description of a value
// box out of limits, the header's count, the "alarms" page after opening an
// anomaly pass (selection, Acknowledge) and View > Reload Limits.
#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

#include "ScratchFiles.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

class AlarmsWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The window's own folder holds the limits, as an installed copy does.
        writeFile(QStringLiteral("program/limits.ini"),
                  "Bat0 Volt = 7.2, 7.5, 8.4, 8.6\nBat0 Temp = , -5, 40, 50\nMain Solar Volt = , , , \n");
        makeWindow();
        // One EPS record every 30 s from A0: Bat0 Volt critical low in the
        // first minute, Bat0 Temp a warning (above 40, not above 50) all along.
        const std::string pass = m_dir.filePath(QStringLiteral("anomaly.kss")).toStdString();
        const auto run = scratch::RunProgram(ORVEX_BIN_DIR "/orvex-sim",
                                             {"--sources", "A0", "--types", "eps", "--duration", "2m",
                                              "--cadence", "30", "--anomaly", "Bat0 Volt=7.0@0+1m",
                                              "--anomaly", "Bat0 Temp=45@0+2m", "-o", pass});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        openKiss(QString::fromStdString(pass));
        ASSERT_EQ(m_window->state().epsCount, 4);
    }

    QLineEdit* box(int index) const { return control<QLineEdit>(QStringLiteral("Text1_%1").arg(index)); }
    QTabWidget* tabs() const { return control<QTabWidget>(QStringLiteral("SSTab1")); }
    QTreeWidget* alarms() const { return control<QTreeWidget>(QStringLiteral("AlarmList")); }
};

TEST_F(AlarmsWindowTest, ValueOutOfLimitsIsToldByMoreThanColourAndNamedForScreenReaders)
{
    selector(8)->click();
    ASSERT_EQ(navigator()->value(), 1);
    struct Expected {
        int index;
        const char* description;
    };
    for (const Expected& e :
         {Expected{8, "critical low"}, Expected{17, "warning high"}, Expected{7, ""}, Expected{18, ""}}) {
        SCOPED_TRACE(e.index);
        QLineEdit* value = box(e.index);
        EXPECT_EQ(value->accessibleDescription(), e.description);
        const QString style = value->styleSheet();
        if (*e.description) {
            // Colour, and a bold border and bold text besides.
            EXPECT_TRUE(style.contains(QStringLiteral("font-weight: bold"))) << style.toStdString();
            EXPECT_TRUE(style.contains(QStringLiteral("border: 2px solid"))) << style.toStdString();
            EXPECT_TRUE(value->toolTip().endsWith(QLatin1String(e.description)));
        } else {
            EXPECT_TRUE(style.isEmpty()) << style.toStdString();
        }
    }
    EXPECT_NE(box(8)->styleSheet(), box(17)->styleSheet()) << "critical and warning look alike";
    EXPECT_EQ(label(QStringLiteral("LabelAlarms")), "2 out of limits");

    // Record 3 is past the first minute: Bat0 Volt is back in range.
    navigator()->setValue(3);
    EXPECT_EQ(box(8)->accessibleDescription(), "");
    EXPECT_TRUE(box(8)->styleSheet().isEmpty());
    EXPECT_EQ(box(17)->accessibleDescription(), "warning high");
    EXPECT_EQ(label(QStringLiteral("LabelAlarms")), "1 out of limits");
}

TEST_F(AlarmsWindowTest, AlarmsPageListsEpisodesNewestFirstAndAcknowledges)
{
    EXPECT_EQ(tabs()->tabText(3), "alarms (2)");
    QTreeWidget* list = alarms();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Both start with record 1; newest first puts the later parameter first.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        cells.removeAt(3);
        cells.removeAt(3);
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, QStringList({"Bat0 Temp|ORVEX A COM0 (QX7RMA)|warning|4|45.00",
                                 "Bat0 Volt|ORVEX A COM0 (QX7RMA)|critical|2|7.00"}));

    // Selecting an episode selects its parameter and moves to its first record.
    navigator()->setValue(3);
    list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(m_window->state().currentParameter, 8);
    EXPECT_TRUE(selector(8)->isChecked());
    EXPECT_EQ(navigator()->value(), 1);

    control<QPushButton>(QStringLiteral("AcknowledgeAlarms"))->click();
    EXPECT_EQ(tabs()->tabText(3), "alarms (1)");
    EXPECT_TRUE(alarms()->topLevelItem(1)->text(2).contains(QStringLiteral("acknowledged")));
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    control<QPushButton>(QStringLiteral("AcknowledgeAlarms"))->click();
    EXPECT_EQ(tabs()->tabText(3), "alarms");
}

TEST_F(AlarmsWindowTest, ReloadLimitsRereadsTheFileAndJudgesAgain)
{
    selector(17)->click();
    EXPECT_EQ(box(17)->accessibleDescription(), "warning high");
    writeFile(QStringLiteral("program/limits.ini"), "Bat0 Temp = , , 60, 70\nBat0 Volt = bad\n");
    m_window->findChild<QAction*>(QStringLiteral("MnuReloadLimits"))->trigger();
    EXPECT_EQ(box(17)->accessibleDescription(), "");
    EXPECT_EQ(box(8)->accessibleDescription(), "");
    EXPECT_EQ(tabs()->tabText(3), "alarms");
    // The status line names the file read and the bad line.
    const QString status = text(QStringLiteral("Text4"));
    EXPECT_TRUE(status.contains(QStringLiteral("limits.ini:2: Bat0 Volt: "))) << status.toStdString();
}

} // namespace
} // namespace orvex::test
