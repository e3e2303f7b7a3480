// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls as laid out: menus, the client area's controls and
// the parameter cells, each named, placed by the layout table and captioned
// from the catalogue. What they do is wired in Form1.cpp.
#include "Form1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "CaptureFolderView.h"
#include "Guarded.h"
#include "HexListModel.h"
#include "HistoryWindow.h"
#include "LiveSourceSetup.h"
#include "MenuKeys.h"
#include "NumberText.h"
#include "QcpChart.h"
#include "StatusLine.h"
#include "WindowAlarms.h"
#include "WindowLayout.h"
#include "WindowLook.h"

namespace orvex {

namespace {

// Colours for the separator and status text (kGrey), the frame counter (kLightGrey) and the base
// of every parameter value box (kWhite).
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);

// The client area's font; m_client sets it and the controls inherit it. MSChart2 and Check1 set it
// again so they don't take on Frame1's larger bold font.
QFont FormFont()
{
    return FontOf(QStringLiteral("MS Sans Serif"), 8.25);
}
// A fixed-pitch font for the debug page's lists and their headings, so hex bytes and counts line
// up in columns.
QFont ListFont()
{
    return FontOf(QStringLiteral("Consolas"), 8.25, false, QFont::TypeWriter);
}

// For menus and actions, which get only an object name. The View menu's name matters:
// createControls looks the menu up by "MnuView", so it must match.
void Name(QObject* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
}

// Sets the object name, which is the key PlaceByLayout looks up in the layout table, and the name
// a screen reader announces.
void Name(QWidget* widget, const char* name, const QString& accessibleName)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
}

// Puts a control where the layout table places its name.
void PlaceByLayout(QWidget* widget, QSize clientSize = kClientMinimum, QSize minimum = kClientMinimum)
{
    // If the table gives no rect for the name, the widget keeps its current geometry. That lets
    // callers pass every child of the client area without harm. At startup both sizes are
    // kClientMinimum, so controls are placed for the smallest client area.
    if (const auto rect = ControlGeometry(widget->objectName(), clientSize, minimum))
        widget->setGeometry(*rect);
}

// The width a selector needs to show its whole caption: the round indicator,
// the space after it and the caption at the selector's font, and a margin.
int SelectorWidthFor(const QRadioButton& selector)
{
    // The sum of indicator width, spacing, caption advance and margin. For example, a 13 px
    // indicator, 4 px spacing and a 60 px caption give 13 + 4 + 60 + 4 = 81 px.
    constexpr int kMargin = 4;
    QStyleOptionButton option;
    option.initFrom(&selector);
    option.text = selector.text();
    const QStyle* style = selector.style();
    return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, &selector) +
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, &selector) +
           selector.fontMetrics().horizontalAdvance(selector.text()) + kMargin;
}

// The width a unit label needs for its unit at its font.
int UnitWidthFor(const QLabel& unit)
{
    // The caption's advance plus 2 px of slack, so the last glyph isn't clipped; an empty unit
    // needs only 2 px.
    return unit.fontMetrics().horizontalAdvance(unit.text()) + 2;
}

// The width a value box needs for the widest text its parameter can show
// (the values of its reader's extremes, sign included, with the desktop's
// decimal point), in bold as a value out of limits is shown, within the
// line edit's own margins and the widest border a limit look draws.
int ValueWidthFor(const QLineEdit& box, int index)
{
    // These are fixed allowances added on top of whatever the style reports.
    constexpr int kLineEditMargin = 2; // each side, within the frame
    constexpr int kWidestBorder = 3;   // a critical value's double border
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The width of one "0" is the floor, so a cell that isn't a parameter (such as cell 0) still
    // gets a usable box.
    int widest = metrics.horizontalAdvance(QStringLiteral("0"));
    if (IsParameterIndex(index)) {
        const ParameterRow& param = Parameter(index);
        for (const std::string& text : ExtremeValueTexts(param)) {
            QString shown = QString::fromStdString(text);
            // ExtremeValueTexts uses '.', but two-decimal values are shown with the desktop's
            // decimal point. Measuring the swapped text keeps widths right where the point is a
            // comma.
            if (param.display == DisplayRule::TwoDecimals)
                shown.replace(QLatin1Char('.'), QLocale().decimalPoint());
            widest = std::max(widest, metrics.horizontalAdvance(shown));
        }
    }
    // textMargins is set to zero for every cell in createParameterCells, so normally only the
    // frame and fixed margins count here.
    const QMargins margins = box.textMargins();
    // The frame allowance is never less than kWidestBorder, so a box sized for a plain value
    // doesn't clip when a limit look draws a wider border.
    const int frame =
        std::max(box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box), kWidestBorder);
    // For example, widest text 40 px, zero text margins and a frame of 3 give 40 + 0 + 2 × (2 + 3)
    // + 2 = 52 px.
    return widest + margins.left() + margins.right() + 2 * (kLineEditMargin + frame) + 2;
}

// For example, ("Option1", 7) gives "Option1_7". The index suffix keeps every cell's object name
// unique.
QString CellName(const char* control, int index)
{
    return QLatin1String(control) + QLatin1Char('_') + QString::number(index);
}

} // namespace

// Must run before createControls, which finds the View menu by name to hand to WindowAlarms.
void Form1::createMenus()
{
    MnuFile = menuBar()->addMenu(QStringLiteral("File"));
    Name(MnuFile, "MnuFile");
    MnuOpenKissFile = MnuFile->addAction(QStringLiteral("Open Kiss File"));
    Name(MnuOpenKissFile, "MnuOpenKissFile");
    MenuFileOpen = MnuFile->addAction(QStringLiteral("Open Text File"));
    Name(MenuFileOpen, "MenuFileOpen");
    MnuClear = MnuFile->addAction(QStringLiteral("Clear"));
    Name(MnuClear, "MnuClear");
    MnuExportCsv = MnuFile->addAction(QStringLiteral("Export CSV…"));
    Name(MnuExportCsv, "MnuExportCsv");
    QAction* openCaptures = MnuFile->addAction(QStringLiteral("Open Capture Folder"));
    Name(openCaptures, "MnuOpenCaptureFolder");
    connect(openCaptures, &QAction::triggered, this, [this] {
        // An empty status leaves the status line as it was.
        const QString status = OpenCaptureFolder(CaptureFolder(m_configuration), m_services.openUrl);
        if (!status.isEmpty())
            setText4(status);
    });
    QAction* liveSource = MnuFile->addAction(QStringLiteral("Live Source…"));
    Name(liveSource, "MnuLiveSource");
    connect(liveSource, &QAction::triggered, this, [this] { Guarded([&] { openLiveSourceDialog(false); }); });
    QAction* importArchive = MnuFile->addAction(QStringLiteral("Import into Archive…"));
    Name(importArchive, "MnuImportArchive");
    connect(importArchive, &QAction::triggered, this, [this] {
        Guarded([&] {
            // With the archive off, no file chooser opens and the status line says why.
            const QString status =
                m_configuration.archiveEnabled
                    ? ImportIntoArchive(archiveTarget(), *m_services.fileChooser, this, *this)
                    : QStringLiteral("archive off (ARCHIVE=NO): nothing imported");
            if (!status.isEmpty()) // a cancelled dialog changes nothing
                setText4(status);
        });
    });
    MnuFile->addSeparator();
    MenuFileExit = MnuFile->addAction(QStringLiteral("Exit"));
    Name(MenuFileExit, "MenuFileExit");

    // "View": follow live data (LiveFollow: on by default, remembered).
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    // This object name is how createControls finds the menu with findChild. Renaming it without
    // updating that lookup gives WindowAlarms a null menu.
    Name(view, "MnuView");
    MnuFollowLive = view->addAction(QStringLiteral("Follow live data"));
    Name(MnuFollowLive, "MnuFollowLive");
    MnuFollowLive->setCheckable(true);
    QAction* history = view->addAction(QStringLiteral("History…"));
    Name(history, "MnuHistory");
    // Each trigger asks ShowHistoryWindow for a window and connects it to the limit sources.
    connect(history, &QAction::triggered, this, [this] {
        Guarded([&] {
            // Its limit lines follow View > Show Limits and Reload Limits here.
            HistoryWindow* window =
                ShowHistoryWindow(this, LiveArchiveLocation(m_configuration.archive), m_alarms->lookup());
            // If the same window comes back on a later trigger, UniqueConnection stops a second
            // connection, so reloadLimits runs once per toggle or reload.
            connect(m_alarms->showLimitsAction(), &QAction::toggled, window, &HistoryWindow::reloadLimits,
                    Qt::UniqueConnection);
            connect(m_alarms, &WindowAlarms::limitsReloaded, window, &HistoryWindow::reloadLimits,
                    Qt::UniqueConnection);
        });
    });

    MnuSettings = menuBar()->addMenu(QStringLiteral("TLM File"));
    Name(MnuSettings, "MnuSettings");
    WriteTLMFile = MnuSettings->addAction(QStringLiteral("Write TLM File"));
    Name(WriteTLMFile, "WriteTLMFile");
    MnuWriteCSV = MnuSettings->addAction(QStringLiteral("Write CSV File"));
    Name(MnuWriteCSV, "MnuWriteCSV");
    // Both the menu and its action in the bar are disabled, so the TLM File entry shows greyed and
    // can't be opened.
    MnuSettings->setEnabled(false);
    MnuSettings->menuAction()->setEnabled(false);

    // A top-level item that acts when clicked.
    MnuInfo = menuBar()->addAction(QStringLiteral("Info"));
    Name(MnuInfo, "MnuInfo");
    // Called last, once every menu and action above exists and carries its object name.
    ApplyMenuKeys(*this);
}

void Form1::createControls()
{
    // The client area is the central widget. Every control below is its child, so findChildren on
    // it reaches them all for placement.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setMinimumSize(kClientMinimum);
    m_client->setFont(FormFont());
    setCentralWidget(m_client);

    Line1 = new QFrame(m_client);
    Name(Line1, "Line1", QStringLiteral("separator"));
    // With no frame, the grey filled background is all that draws, giving a solid bar the size of
    // Line1's layout rect.
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    SetColour(Line1, QPalette::Window, kGrey);

    // Top strip.
    Check2 = new QCheckBox(QStringLiteral("data from TNC"), m_client);
    Name(Check2, "Check2", QStringLiteral("data from TNC"));

    Shape1 = new QFrame(m_client);
    Name(Shape1, "Shape1", QStringLiteral("port indicator"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAutoFillBackground(true);
    // The port indicator starts in the Idle state as soon as it exists.
    setPortIndicator(IndicatorState::Idle);
    m_captureIndicator = new CaptureIndicator(m_client);

    m_archiveIndicator = new QFrame(m_client);
    Name(m_archiveIndicator, "ArchiveIndicator", QStringLiteral("archive indicator"));
    m_archiveIndicator->setFrameShape(QFrame::Box);
    m_archiveIndicator->setAutoFillBackground(true);

    // The frame counter, under a heading of what it counts; a screen reader
    // reads the heading with the count.
    auto* counterHeading = new QLabel(QStringLiteral("frames:"), m_client);
    // The heading and the counter share the accessible name "frames", so the count is announced
    // with what it counts.
    Name(counterHeading, "Label4Heading", QStringLiteral("frames"));
    SetColour(counterHeading, QPalette::WindowText, kGrey);
    Label4 = new QLabel(m_client);
    Name(Label4, "Label4", QStringLiteral("frames"));
    Label4->setProperty(kDataRoleProperty, QStringLiteral("frames"));
    SetColour(Label4, QPalette::WindowText, kLightGrey);

    // Shown while browsing has paused follow; a click (or End) resumes it.
    m_followPausedButton = new QToolButton(m_client);
    Name(m_followPausedButton, "FollowPaused", QStringLiteral("follow paused: resume following"));
    m_followPausedButton->setText(QStringLiteral("follow paused"));
    m_followPausedButton->setToolTip(
        QStringLiteral("follow paused: click or press End to follow the newest record"));
    m_followPausedButton->setShortcut(QKeySequence(Qt::Key_End));
    m_followPausedButton->hide();

    Label3 = new QLabel(m_client);
    Name(Label3, "Label3", QStringLiteral("record source"));
    Label3->setProperty(kDataRoleProperty, QStringLiteral("record source"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setFont(FontOf(QStringLiteral("MS Sans Serif"), 8.25, true));
    SetColour(Label3, QPalette::WindowText, Qt::black);

    // Tab control.
    SSTab1 = new QTabWidget(m_client);
    Name(SSTab1, "SSTab1", QStringLiteral("parameter pages"));
    // Page order matters: index 0 is EPS, 1 is ADCS and 2 is debug. createParameterCells and the
    // debug lists below reach the pages by these indices.
    for (const char* page : {"EPS", "ADCS", "debug"}) {
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("SSTab1_") + QLatin1String(page));
        SSTab1->addTab(widget, QLatin1String(page));
    }

    // Debug page lists.
    QWidget* debugPage = SSTab1->widget(2);
    List1 = new QListView(debugPage);
    Name(List1, "List1", QStringLiteral("hex list"));
    // The model reads from m_state and is parented to the list, so it is deleted with it.
    m_hexListModel = new HexListModel(m_state, List1);
    List1->setModel(m_hexListModel);
    // Uniform item sizes and batched layout in chunks of 2000 spare the view from measuring every
    // row of a long hex list at once.
    List1->setUniformItemSizes(true);
    List1->setLayoutMode(QListView::Batched);
    List1->setBatchSize(2000);
    List1->setFont(ListFont());
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    List2 = new QListWidget(debugPage);
    Name(List2, "List2", QStringLiteral("file list"));
    List2->setFont(ListFont());
    List2->setUniformItemSizes(true);

    List4 = new QListWidget(debugPage);
    Name(List4, "List4", QStringLiteral("type statistics"));
    List4->setFont(ListFont());
    List4->setUniformItemSizes(true);
    // What the two statistics lists count, above them.
    for (const auto& [name, text] :
         {std::pair{"List2Heading", "transceiver: frames"}, std::pair{"List4Heading", "PDU type: frames"}}) {
        auto* heading = new QLabel(QLatin1String(text), debugPage);
        Name(heading, name, QLatin1String(text));
        heading->setFont(ListFont());
    }

    // WindowAlarms needs the View menu created in createMenus; findChild returns null if no menu
    // named "MnuView" exists yet.
    m_alarms =
        new WindowAlarms(m_state, SSTab1, m_client, menuBar()->findChild<QMenu*>(QStringLiteral("MnuView")));

    // Strip between the tab control and the chart frame.
    Label5 = new QLabel(m_client);
    Name(Label5, "Label5", QStringLiteral("chart time span"));
    Label5->setProperty(kDataRoleProperty, QStringLiteral("chart time span"));
    Label5->setFont(FontOf(QStringLiteral("MS Sans Serif"), 8.25, true));

    Label1 = new QLabel(m_client);
    Name(Label1, "Label1", QStringLiteral("record time"));
    Label1->setProperty(kDataRoleProperty, QStringLiteral("record time"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Chart frame.
    Frame1 = new QGroupBox(m_client);
    Name(Frame1, "Frame1", QStringLiteral("chart frame"));
    // Frame1's bold 9.75 pt font would pass to its children, which is why the chart and Check1 set
    // FormFont back.
    Frame1->setFont(FontOf(QStringLiteral("MS Sans Serif"), 9.75, true));
    Frame1->setAutoFillBackground(true);
    SetColour(Frame1, QPalette::Window, kChartFrameBackground);

    MSChart2 = new QcpChart(Frame1);
    Name(MSChart2, "MSChart2", QStringLiteral("graphical value"));
    MSChart2->setFont(FormFont());
    // m_alarms must already exist, as it does from above, before it is given the chart.
    m_alarms->setChart(MSChart2);

    Check1 = new QCheckBox(QStringLiteral("B"), Frame1);
    Name(Check1, "Check1", QStringLiteral("bar chart"));
    Check1->setFont(FormFont());
    Check1->setChecked(true);
    Check1->setAutoFillBackground(true);
    SetColour(Check1, QPalette::Window, kChartFrameBackground);
    // Raising puts Check1 above its sibling MSChart2, so the chart doesn't cover it where their
    // rects overlap.
    Check1->raise();

    // Bottom strip.
    Command1 = new QPushButton(QStringLiteral("S"), m_client);
    Name(Command1, "Command1", QStringLiteral("save screenshot"));

    Text4 = new StatusLine(m_client);
    Name(Text4, "Text4", QStringLiteral("status line"));
    Text4->setReadOnly(true);
    Text4->setFrame(false);
    SetColour(Text4, QPalette::Text, kGrey);
    // The status line's base matches the window colour, so the frameless read-only box reads as
    // plain text.
    SetColour(Text4, QPalette::Base, palette().color(QPalette::Window));

    Combo1 = new QComboBox(m_client);
    Name(Combo1, "Combo1", QStringLiteral("source selector"));
    // A list to pick from: no text part, so focus alone never changes it.
    Combo1->setEditable(false);
    // The placeholder shows while no item is current, that is, while the current index is -1.
    Combo1->setPlaceholderText(QStringLiteral("all sats"));

    Text2 = new QLineEdit(m_client);
    Name(Text2, "Text2", QStringLiteral("navigator position"));
    Text2->setReadOnly(true);
    Text2->setFrame(false);
    Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColour(Text2, QPalette::Base, palette().color(QPalette::Window));

    HScroll1 = new QScrollBar(Qt::Horizontal, m_client);
    Name(HScroll1, "HScroll1", QStringLiteral("record navigator"));
    // The arrows and a click in the track both move by one record.
    HScroll1->setRange(1, kNavigatorInitialMaximum);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    HScroll1->setValue(1);

    // Sets the interval only; the timer isn't started here.
    Timer1.setInterval(1000);

    // Every control to the place the layout table gives its name.
    for (QWidget* widget : m_client->findChildren<QWidget*>())
        PlaceByLayout(widget);
}

void Form1::createParameterCells()
{
    // Two separate exclusive groups, so checking a parked cell never clears the checked visible
    // cell, or the other way round. Each button's id is its cell index.
    m_panelGroup = new QButtonGroup(this);
    m_panelGroup->setExclusive(true);
    m_parkedGroup = new QButtonGroup(this);
    m_parkedGroup->setExclusive(true);

    // The parked cells lie outside the client area, on a holder that is never shown.
    m_parkedCells = new QWidget(m_client);
    m_parkedCells->setObjectName(QStringLiteral("ParkedCells"));
    PlaceByLayout(m_parkedCells);
    m_parkedCells->hide();

    // Placed by layOutPanel once their captions are known.
    for (int i = 0; i < kCellCount; ++i) {
        const CellPlace place = PlaceOfCell(i);
        // The page in PlaceOfCell picks the parent: EPS cells go on tab 0, ADCS cells on tab 1,
        // and hidden cells on the parked holder.
        QWidget* holder = place.page == PanelPage::Eps    ? SSTab1->widget(0)
                          : place.page == PanelPage::Adcs ? SSTab1->widget(1)
                                                          : m_parkedCells;
        Option1[i] = new QRadioButton(holder);
        Option1[i]->setObjectName(CellName("Option1", i));
        Text1[i] = new QLineEdit(holder);
        Text1[i]->setObjectName(CellName("Text1", i));
        Text1[i]->setReadOnly(true);
        // ValueWidthFor adds textMargins into a box's width, so zeroing them here keeps value
        // boxes narrow.
        Text1[i]->setTextMargins(0, 0, 0, 0);
        SetColour(Text1[i], QPalette::Base, kWhite);
        Label2[i] = new QLabel(holder);
        Label2[i]->setObjectName(CellName("Label2", i));
        (place.page == PanelPage::Hidden ? m_parkedGroup : m_panelGroup)->addButton(Option1[i], i);
    }
}

// Widths depend on captions and fonts, so this runs after applyCatalogue and again on every font
// change.
void Form1::layOutPanel()
{
    // What each column of a page needs, from the cells the page's rows hold.
    const auto columnsOf = [this](const auto& rows) {
        PageColumns needed;
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c) {
                // A row slot holding 0 is empty and adds nothing to its column.
                const auto i = static_cast<std::size_t>(row[c]);
                if (i == 0)
                    continue;
                // Each part of a column takes the widest of its cells. For example, selectors of
                // 80 and 95 px in column 0 make that column's selector 95 px.
                CellColumn& column = needed[c];
                column.selector = std::max(column.selector, SelectorWidthFor(*Option1[i]));
                column.value = std::max(column.value, ValueWidthFor(*Text1[i], static_cast<int>(i)));
                column.unit = std::max(column.unit, UnitWidthFor(*Label2[i]));
            }
        return LayOutColumns(needed);
    };
    const PageColumns eps = columnsOf(kEpsRows);
    const PageColumns adcs = columnsOf(kAdcsRows);
    // Parked cells are never shown, so their columns come from no measurements.
    const PageColumns parked = LayOutColumns({});

    int parkedRow = 0;
    int cellsRight = 0;
    int cellsBottom = 0;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        const CellPlace place = PlaceOfCell(static_cast<int>(i));
        const PageColumns& columns = place.page == PanelPage::Eps    ? eps
                                     : place.page == PanelPage::Adcs ? adcs
                                                                     : parked;
        const CellColumn& column = columns[static_cast<std::size_t>(place.column)];
        // Hidden cells stack one row each in index order by taking parkedRow. Visible cells pass 0
        // and take their row from place.
        const QRect selector =
            SelectorGeometry(place, place.page == PanelPage::Hidden ? parkedRow++ : 0, columns);
        Option1[i]->setGeometry(selector);
        Text1[i]->setGeometry(ValueBoxGeometry(selector, column));
        Label2[i]->setGeometry(UnitLabelGeometry(selector, column));
        if (place.page != PanelPage::Hidden) {
            // QRect right() and bottom() are inclusive, so 1 is added. A rect at x = 10 with width
            // 50 has right() 59, making the extent 60.
            cellsRight = std::max(cellsRight, Label2[i]->geometry().right() + 1);
            cellsBottom = std::max(cellsBottom, selector.bottom() + 1);
        }
    }

    // The client area at least as large as the pages need.
    m_minimumClient = ClientSizeFor(cellsRight, cellsBottom, SSTab1->tabBar()->sizeHint().height());
    // These stored columns are what placeControls reuses on each resize without measuring again.
    m_panelColumns = {eps, adcs, parked};
    m_client->setMinimumSize(m_minimumClient);
    // The window's minimum adds the menu bar's height to the client's minimum.
    setMinimumSize(m_minimumClient.width(), m_minimumClient.height() + menuBar()->sizeHint().height());
    // The window is grown only when the current client is smaller than the new minimum; otherwise
    // its size is kept.
    if (m_client->width() < m_minimumClient.width() || m_client->height() < m_minimumClient.height())
        resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
    placeControls();
}

// Depends on m_minimumClient and m_panelColumns, so it must not run before layOutPanel has set
// them.
void Form1::placeControls()
{
    // Every control to its place in a client area of this size, and the
    // cells spread over pages grown with it.
    const QSize client = m_client->size().expandedTo(m_minimumClient);
    for (QWidget* widget : m_client->findChildren<QWidget*>())
        PlaceByLayout(widget, client, m_minimumClient);
    // The extra space beyond the minimum is spread over the visible cells. Hidden cells get an
    // empty size, so they never move with the window.
    const QSize growth = PageGrowth(client, m_minimumClient);
    int parkedRow = 0;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        const CellPlace place = PlaceOfCell(static_cast<int>(i));
        const PageColumns& columns = place.page == PanelPage::Eps    ? m_panelColumns[0]
                                     : place.page == PanelPage::Adcs ? m_panelColumns[1]
                                                                     : m_panelColumns[2];
        const CellColumn& column = columns[static_cast<std::size_t>(place.column)];
        const QRect selector = SelectorGeometry(place, place.page == PanelPage::Hidden ? parkedRow++ : 0,
                                                columns, place.page == PanelPage::Hidden ? QSize() : growth);
        Option1[i]->setGeometry(selector);
        Text1[i]->setGeometry(ValueBoxGeometry(selector, column));
        Label2[i]->setGeometry(UnitLabelGeometry(selector, column));
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // A font change alters every measured width, so the full layout runs again. A resize only
    // repositions, using the stored columns.
    if (watched == m_client && event->type() == QEvent::FontChange)
        layOutPanel();
    else if (watched == m_client && event->type() == QEvent::Resize)
        placeControls();
    // Events are always passed on to the base class, so neither case consumes them.
    return QMainWindow::eventFilter(watched, event);
}

// Must run before layOutPanel, since cell widths are measured from the captions and units set
// here.
void Form1::applyCatalogue()
{
    // Cell 0 belongs to no catalogue row. It gets a placeholder caption, an empty unit and the
    // accessible name "no parameter".
    Option1[0]->setText(QStringLiteral("Option1"));
    Option1[0]->setAccessibleName(QStringLiteral("Option1"));
    Label2[0]->clear();
    Text1[0]->setAccessibleName(QStringLiteral("no parameter"));
    for (const ParameterRow& param : ParameterCatalogue) {
        const int i = param.index;
        // The size is passed explicitly, so the caption need not end in a null.
        const QString caption =
            QString::fromUtf8(param.caption.data(), static_cast<qsizetype>(param.caption.size()));
        const QString unit = QString::fromUtf8(param.unit.data(), static_cast<qsizetype>(param.unit.size()));
        Option1[i]->setText(caption);
        Option1[i]->setAccessibleName(caption);
        Option1[i]->setToolTip(caption);
        Text1[i]->setToolTip(caption);
        Text1[i]->setAccessibleName(caption);
        Label2[i]->setText(unit);
        // The unit label's accessible name is the caption plus " unit", so a screen reader can
        // tell which parameter a unit belongs to.
        Label2[i]->setAccessibleName(caption + QStringLiteral(" unit"));
    }
}

} // namespace orvex
