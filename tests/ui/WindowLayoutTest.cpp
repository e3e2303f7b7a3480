// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it opens: controls, menus, pages, cells and the small windows.
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "HexListModel.h"
#include "Info.h"
#include "NumberText.h"
#include "ParameterPanel.h"
#include "Waiting_GIF.h"
#include "WindowAlarms.h"

namespace orvex::test {
namespace {

TEST_F(WindowTest, OpensAtItsSmallestSizeWithTheStartState)
{
    m_window->show();
    // The table's layout is the smallest size; the window may grow.
    EXPECT_EQ(m_window->size(), m_window->minimumSize());
    EXPECT_GT(m_window->maximumWidth(), m_window->minimumWidth());
    // As wide as the panel's captions and values need at this font, never narrower.
    EXPECT_GE(m_window->centralWidget()->width(), 799);
    EXPECT_EQ(m_window->centralWidget()->height(), 668);
    EXPECT_EQ(m_window->width(), m_window->centralWidget()->width());
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(m_window->windowTitle().contains(QStringLiteral("ORVEX Telemetry Decoder")));
    EXPECT_FALSE(m_window->windowIcon().isNull());

    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "EPS");
    EXPECT_EQ(tabs->tabText(1), "ADCS");
    EXPECT_EQ(tabs->tabText(2), "debug");
    EXPECT_EQ(tabs->tabText(3), "alarms");
    EXPECT_EQ(tabs->currentIndex(), 1);

    auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
    ASSERT_EQ(combo->count(), 9);
    EXPECT_EQ(combo->itemText(0), "ORVEX A COM0");
    EXPECT_EQ(combo->itemText(8), "all sats");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->placeholderText(), "all sats");
    EXPECT_EQ(m_window->state().SourceFilter, kFilterNone);

    EXPECT_EQ(navigator()->minimum(), 1);
    EXPECT_EQ(navigator()->maximum(), 32767);
    EXPECT_EQ(navigator()->value(), 1);
    EXPECT_EQ(text("Text2"), "");
    EXPECT_EQ(text("Text4"), "");
    EXPECT_EQ(frameCaption(), "");
    EXPECT_EQ(m_window->state().currentParameter, 0);
    for (int i = 0; i < kCellCount; ++i) {
        EXPECT_EQ(value(i), "") << i;
        EXPECT_EQ(valueBackground(i), QColor(255, 255, 255)) << i;
    }
    // Nothing is charted, so no selector of the panel is ticked.
    for (int i = 1; i < kCellCount; ++i)
        EXPECT_TRUE(!selector(i)->isChecked() || i == 56) << i;
    EXPECT_TRUE(selector(56)->isChecked());

    EXPECT_TRUE(control<QCheckBox>(QStringLiteral("Check1"))->isChecked());
    EXPECT_EQ(control<QCheckBox>(QStringLiteral("Check1"))->text(), "B");
    EXPECT_FALSE(control<QCheckBox>(QStringLiteral("Check2"))->isChecked());
    EXPECT_EQ(control<QCheckBox>(QStringLiteral("Check2"))->text(), "data from TNC");
    EXPECT_EQ(control<QPushButton>(QStringLiteral("Command1"))->text(), "S");
    EXPECT_EQ(m_window->shape1Colour(), QColor(192, 192, 192));
    EXPECT_EQ(m_window->text6(), "Text6");
    EXPECT_EQ(control<QWidget>(QStringLiteral("MSChart2"))->toolTip(), "graphical value");
}

TEST_F(WindowTest, MenusHaveTheirNamesAndTheTlmMenuStaysDisabled)
{
    const struct {
        const char* name;
        const char* caption;
    } items[] = {
        {"MnuOpenKissFile", "Open Kiss File"}, {"MenuFileOpen", "Open Text File"}, {"MenuFileExit", "Exit"},
        {"WriteTLMFile", "Write TLM File"},    {"MnuWriteCSV", "Write CSV File"},  {"MnuInfo", "Info"},
        {"MnuFollowLive", "Follow live data"}};
    for (const auto& item : items) {
        auto* action = m_window->findChild<QAction*>(QLatin1String(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text().remove(QLatin1Char('&')), QLatin1String(item.caption));
    }
    auto* tlm = control<QMenu>(QStringLiteral("MnuSettings"));
    EXPECT_EQ(tlm->title().remove(QLatin1Char('&')), "TLM File");
    EXPECT_FALSE(tlm->menuAction()->isEnabled());
    QStringList barOrder;
    for (QAction* action : m_window->menuBar()->actions())
        barOrder << action->text().remove(QLatin1Char('&'));
    // "View" (follow live data) comes right after "File".
    EXPECT_EQ(barOrder, (QStringList{"File", "View", "TLM File", "Info"}));

    control<QMenu>(QStringLiteral("MnuFile"));
    m_window->findChild<QAction*>(QStringLiteral("MenuFileExit"))->trigger();
    EXPECT_EQ(m_exits, 1);
}

TEST_F(WindowTest, EveryControlHasASpeakableName)
{
    const struct {
        const char* name;
        const char* accessible;
    } controls[] = {{"List1", "hex list"},        {"List2", "file list"},
                    {"List4", "type statistics"}, {"HScroll1", "record navigator"},
                    {"Text4", "status line"},     {"Text1_17", "Bat0 Temp"},
                    {"Text1_51", "MagField Y"},   {"Option1_47", "Spinrate X"},
                    {"Combo1", "source selector"}};
    for (const auto& c : controls)
        EXPECT_EQ(control<QWidget>(QLatin1String(c.name))->accessibleName(), QLatin1String(c.accessible))
            << c.name;
    for (int i = 1; i < kCellCount; ++i)
        EXPECT_FALSE(control<QWidget>(QStringLiteral("Label2_%1").arg(i))->accessibleName().isEmpty()) << i;
}

TEST_F(WindowTest, CellsSitOnTheirPagesAndTheParkedOnesAreNeverShown)
{
    m_window->show();
    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    std::vector<int> eps;
    std::vector<int> adcs;
    std::vector<int> parked;
    for (int i = 0; i < kCellCount; ++i) {
        QWidget* page = selector(i)->parentWidget();
        if (page == tabs->widget(0))
            eps.push_back(i);
        else if (page == tabs->widget(1))
            adcs.push_back(i);
        else
            parked.push_back(i);
        EXPECT_EQ(control<QWidget>(QStringLiteral("Text1_%1").arg(i))->parentWidget(), page) << i;
        EXPECT_EQ(control<QWidget>(QStringLiteral("Label2_%1").arg(i))->parentWidget(), page) << i;
    }
    EXPECT_EQ(eps.size(), 25u);
    EXPECT_EQ(eps.front(), 1);
    EXPECT_EQ(eps.back(), 25);
    EXPECT_EQ(adcs.size(), 37u);
    EXPECT_EQ(parked, (std::vector<int>{0, 39, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
    for (int i : parked) {
        EXPECT_FALSE(selector(i)->isVisibleTo(m_window.get())) << i;
        EXPECT_FALSE(control<QWidget>(QStringLiteral("Text1_%1").arg(i))->isVisibleTo(m_window.get())) << i;
    }
    EXPECT_EQ(selector(0)->text(), "Option1");
    EXPECT_EQ(label("Label2_0"), "");

    // EPS rows run left to right, ADCS rows right to left: 26 is at the right end.
    EXPECT_EQ(selector(1)->y(), selector(4)->y());
    EXPECT_LT(selector(1)->x(), selector(4)->x());
    EXPECT_LT(selector(4)->y(), selector(5)->y());
    EXPECT_EQ(selector(26)->y(), selector(29)->y());
    EXPECT_GT(selector(26)->x(), selector(29)->x());
    EXPECT_EQ(selector(60)->x(), selector(29)->x()); // 60 leads the row of 49, 48, 47
    EXPECT_EQ(selector(73)->x(), selector(26)->x());
    EXPECT_GT(selector(73)->y(), selector(72)->y());
}

// The width the style leaves a selector's caption, right of its indicator:
// what is drawn of the caption there is all that shows.
int CaptionRoom(const QRadioButton& selector)
{
    QStyleOptionButton option;
    option.initFrom(&selector);
    option.text = selector.text();
    return selector.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &selector).width();
}

// Every caption and unit of the panel shows whole, at the window's font and
// at one a quarter larger (a desktop at 125 % text scaling); no cell covers
// another, every cell lies within its page, and the window grows to hold the
// pages.
TEST_F(WindowTest, EveryCaptionShowsWholeAtTheWindowsFontAndAQuarterLarger)
{
    m_window->show();
    auto* client = control<QWidget>(QStringLiteral("ClientArea"));
    auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
    const QFont font = client->font();
    const int startWidth = m_window->width();
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        QFont scaled = font;
        scaled.setPointSizeF(font.pointSizeF() * scale);
        client->setFont(scaled);
        EXPECT_EQ(m_window->width(), client->width());
        EXPECT_LE(tabs->geometry().right(), client->width() - 1);
        for (int pageIndex : {0, 1}) {
            tabs->setCurrentIndex(pageIndex);
            const QWidget* page = tabs->widget(pageIndex);
            std::vector<std::pair<int, QRect>> rects;
            for (int i = 1; i < kCellCount; ++i) {
                if (selector(i)->parentWidget() != page)
                    continue;
                SCOPED_TRACE(selector(i)->text().toStdString());
                QRadioButton* caption = selector(i);
                ASSERT_EQ(caption->font().pointSizeF(), scaled.pointSizeF());
                EXPECT_GE(CaptionRoom(*caption), caption->fontMetrics().horizontalAdvance(caption->text()));
                auto* unit = control<QLabel>(QStringLiteral("Label2_%1").arg(i));
                EXPECT_GE(unit->width(), unit->fontMetrics().horizontalAdvance(unit->text()));
                for (QWidget* part :
                     {static_cast<QWidget*>(caption), control<QWidget>(QStringLiteral("Text1_%1").arg(i)),
                      static_cast<QWidget*>(unit)}) {
                    EXPECT_TRUE(page->rect().contains(part->geometry())) << part->objectName().toStdString();
                    rects.emplace_back(i, part->geometry());
                }
            }
            for (std::size_t a = 0; a < rects.size(); ++a)
                for (std::size_t b = a + 1; b < rects.size(); ++b)
                    EXPECT_FALSE(rects[a].second.intersects(rects[b].second))
                        << "cells " << rects[a].first << " and " << rects[b].first;
        }
    }
    EXPECT_GT(m_window->width(), startWidth); // grown for the larger font
}

// Every value box shows the whole of the widest text its parameter can
// produce (the values of its reader's extremes, sign included), plain and
// in the bold look of a critical value, at the window's font and at one a
// quarter larger: its first character stays in view with the cursor at the
// end ("-27202.00" must not read "7202.00").
TEST_F(WindowTest, EveryValueBoxShowsItsWidestValuesAtTheFontAndAQuarterLarger)
{
    m_window->show();
    auto* client = control<QWidget>(QStringLiteral("ClientArea"));
    const QFont font = client->font();
    const LimitJudgement critical{LimitLevel::Critical, LimitSide::High, 1};
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        QFont scaled = font;
        scaled.setPointSizeF(font.pointSizeF() * scale);
        client->setFont(scaled);
        for (const ParameterRow& param : ParameterCatalogue) {
            if (param.page == PanelPage::Hidden)
                continue;
            auto* box = control<QLineEdit>(QStringLiteral("Text1_%1").arg(param.index));
            for (const bool alarmed : {false, true}) {
                ApplyLimitLook(box, QStringLiteral("caption"), alarmed ? critical : LimitJudgement{});
                for (const std::string& extreme : ExtremeValueTexts(param, '.')) {
                    const QString text = QString::fromStdString(extreme);
                    box->setText(text);
                    box->grab(); // painting settles what the box scrolls to
                    const QRect inside = box->contentsRect();
                    EXPECT_EQ(box->cursorPositionAt(QPoint(inside.left() + 3, inside.center().y())), 0)
                        << param.caption << " " << text.toStdString() << (alarmed ? " (critical look)" : "");
                }
            }
            ApplyLimitLook(box, QStringLiteral("caption"), {});
        }
    }
}

// The window grows: at its smallest the table's layout, larger (and
// maximised) the panel pages, the chart and the lists take the space; the
// controls stay inside the client area, apart from each other, the cells
// within their pages and apart.
TEST_F(WindowTest, TheLayoutAtTwoWindowSizes)
{
    m_window->show();
    const QSize smallest = m_window->minimumSize();
    struct Shape {
        QRect tabs, frame, chart, hexList, alarmList, strip, status;
        int cellsRight, cellsBottom;
    };
    const auto measure = [&] {
        auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
        int right = 0, bottom = 0;
        for (int i = 1; i < kCellCount; ++i)
            if (selector(i)->parentWidget() == tabs->widget(1)) {
                right =
                    std::max(right, control<QWidget>(QStringLiteral("Label2_%1").arg(i))->geometry().right());
                bottom = std::max(bottom, selector(i)->geometry().bottom());
            }
        return Shape{tabs->geometry(),
                     control<QWidget>(QStringLiteral("Frame1"))->geometry(),
                     control<QWidget>(QStringLiteral("MSChart2"))->geometry(),
                     control<QWidget>(QStringLiteral("List1"))->geometry(),
                     control<QWidget>(QStringLiteral("AlarmList"))->geometry(),
                     control<QWidget>(QStringLiteral("AlarmStrip"))->geometry(),
                     control<QWidget>(QStringLiteral("Text4"))->geometry(),
                     right,
                     bottom};
    };
    const struct {
        const char* what;
        QSize size;
    } sizes[] = {{"smallest", smallest}, {"1400 x 950", QSize(1400, 950)}};
    std::vector<Shape> shapes;
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.what);
        m_window->resize(c.size);
        QApplication::processEvents();
        auto* client = control<QWidget>(QStringLiteral("ClientArea"));
        ASSERT_EQ(m_window->size(), c.size);
        EXPECT_EQ(client->width(), c.size.width());
        // The top-level controls within the client area, none over another.
        const QStringList names{"Check2", "Label4", "LabelAlarms", "Label3",  "AlarmStrip",
                                "SSTab1", "Label5", "Label1",      "Frame1",  "Command1",
                                "Text4",  "Combo1", "Text2",       "HScroll1"};
        for (int a = 0; a < names.size(); ++a) {
            const QRect ra = control<QWidget>(names[a])->geometry();
            EXPECT_TRUE(client->rect().contains(ra)) << names[a].toStdString();
            for (int b = a + 1; b < names.size(); ++b)
                EXPECT_FALSE(ra.intersects(control<QWidget>(names[b])->geometry()))
                    << names[a].toStdString() << " and " << names[b].toStdString();
        }
        // Cells within their pages, none over another.
        auto* tabs = control<QTabWidget>(QStringLiteral("SSTab1"));
        for (const int page : {0, 1}) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            std::vector<QRect> cells;
            for (int i = 1; i < kCellCount; ++i)
                if (selector(i)->parentWidget() == tabs->widget(page))
                    for (const char* part : {"Option1_%1", "Text1_%1", "Label2_%1"}) {
                        const QRect r = control<QWidget>(QString::fromLatin1(part).arg(i))->geometry();
                        EXPECT_TRUE(tabs->widget(page)->rect().contains(r)) << part << i;
                        for (const QRect& other : cells)
                            EXPECT_FALSE(r.intersects(other)) << part << i;
                        cells.push_back(r);
                    }
        }
        shapes.push_back(measure());
    }
    const Shape& small = shapes[0];
    const Shape& large = shapes[1];
    // Wider: the pages, the chart, the lists and the strip; taller: the pages and the chart.
    for (const auto& [name, a, b] :
         {std::tuple{"tabs", small.tabs, large.tabs}, std::tuple{"chart", small.chart, large.chart},
          std::tuple{"hex list", small.hexList, large.hexList}}) {
        EXPECT_GT(b.width(), a.width()) << name;
        EXPECT_GT(b.height(), a.height()) << name;
    }
    EXPECT_GT(large.frame.height(), small.frame.height());
    EXPECT_GT(large.strip.width(), small.strip.width());
    EXPECT_GT(large.status.width(), small.status.width());
    // The cells spread over the grown page.
    EXPECT_GT(large.cellsRight, small.cellsRight + 200);
    EXPECT_GT(large.cellsBottom, small.cellsBottom + 60);
}

// Size and position are remembered for the next start.
TEST_F(WindowTest, SizeAndPositionAreRemembered)
{
    m_window->show();
    m_window->resize(1200, 900);
    m_window->move(40, 30);
    QApplication::processEvents();
    const QRect before = m_window->geometry();
    m_window->close();
    makeWindow();
    m_window->show();
    QApplication::processEvents();
    EXPECT_EQ(m_window->geometry(), before);
}

TEST_F(WindowTest, SelectorsOfTheTwoGroupsAreExclusiveWithinTheirGroupOnly)
{
    selector(20)->click();
    EXPECT_TRUE(selector(20)->isChecked());
    selector(30)->click(); // another page, same group
    EXPECT_TRUE(selector(30)->isChecked());
    EXPECT_FALSE(selector(20)->isChecked());
    EXPECT_TRUE(selector(56)->isChecked()); // the parked group keeps its choice
    EXPECT_EQ(m_window->state().currentParameter, 30);
}

TEST_F(WindowTest, AboutBoxIsModelessAndLoadsItsTextsEachTime)
{
    m_window->show();
    QAction* info = m_window->findChild<QAction*>(QStringLiteral("MnuInfo"));
    info->trigger();
    auto* box = m_window->findChild<Info*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(m_window->isEnabled());
    EXPECT_EQ(box->size(), QSize(577, 314));
    EXPECT_EQ(box->windowTitle(), "Info");
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("Label2"))->text(), "Version 0.2    (23 March 2018)");
    auto* disclaimer = box->findChild<QLabel*>(QStringLiteral("Label11"));
    EXPECT_FALSE(disclaimer->text().isEmpty());
    EXPECT_EQ(disclaimer->text(), disclaimer->text().toUpper());
    EXPECT_EQ(disclaimer->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    const QPixmap picture = box->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
    EXPECT_EQ(picture.size(), QSize(261, 201));

    // A second click shows the same box; after closing, a new one loads again.
    info->trigger();
    EXPECT_EQ(m_window->findChildren<Info*>().size(), 1);
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_window->findChildren<Info*>().isEmpty());
    info->trigger();
    auto* again = m_window->findChild<Info*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("Label2"))->text(), VersionLine());
}

TEST_F(WindowTest, WaitWindowIsBorderlessOutOfTheTaskBarAndCutsItsPicture)
{
    m_window->showWaitWindow();
    auto* wait = m_window->findChild<Waiting_GIF*>();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->size(), QSize(353, 159));
    EXPECT_TRUE(wait->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(wait->windowType(), Qt::Tool);
    const QPixmap picture = wait->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
    EXPECT_EQ(picture.size(), QSize(400, 150));
    m_window->closeWaitWindow();
    EXPECT_EQ(m_window->findChild<Waiting_GIF*>(), nullptr);
    m_window->closeWaitWindow(); // closing twice is harmless
}

TEST(HexListModelTest, RendersRowsOnDemandAndFollowsTheList)
{
    DecoderState state;
    HexListModel model(state);
    EXPECT_EQ(model.rowCount(), 0);
    state.FrameBuffer[0] = 0xAB;
    state.FrameBuffer[1] = 0x01;
    state.frameLength = 2;
    const FrameId id = state.frames.add(std::span(state.FrameBuffer.data(), 2), {});
    state.HexFrameList.push_back(id);
    EXPECT_EQ(model.rowCount(), 0); // not yet told
    int inserted = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    model.refresh();
    model.refresh();
    EXPECT_EQ(inserted, 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0)).toString(), QString::fromStdString(HexFrameListRow(state, 0)));
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isValid());
}

TEST(HexListModelTest, OldestRowsLeavingLeaveFromTheTop)
{
    // As under the live ceiling: rows added and the oldest dropped between
    // two refreshes. The view is told of the rows gone at the top, then of
    // the new ones, and each row shows the frame the list holds there.
    DecoderState state;
    HexListModel model(state);
    const auto add = [&](std::uint8_t b) {
        state.FrameBuffer[0] = b;
        state.HexFrameList.push_back(state.frames.add(std::span(state.FrameBuffer.data(), 1), {}));
    };
    for (std::uint8_t b = 0; b < 5; ++b)
        add(b);
    model.refresh();
    std::vector<std::pair<int, int>> removed;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
    for (std::uint8_t b = 5; b < 8; ++b)
        add(b);
    state.HexFrameList.dropFront(3);
    model.refresh();
    EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{0, 2}}));
    ASSERT_EQ(model.rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(model.data(model.index(row)).toString(),
                  QStringLiteral("%1 ").arg(row + 3, 2, 10, QChar('0')));
    // More dropped than the view shows: it starts again from the list.
    for (std::uint8_t b = 8; b < 20; ++b)
        add(b);
    state.HexFrameList.dropFront(10);
    model.refresh();
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("0D "));
}

} // namespace
} // namespace orvex::test
