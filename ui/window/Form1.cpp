#include "Form1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

#include "Artwork.h"
#include "Guarded.h"
#include "HexListModel.h"
#include "Info.h"
#include "KissReader.h"
#include "LiveSourceController.h"
#include "LiveSourceSetup.h"
#include "MenuKeys.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "PanelState.h"
#include "QcpChart.h"
#include "SafeFiles.h"
#include "StatusLine.h"
#include "TextDumpReader.h"
#include "TextFile.h"
#include "Waiting_GIF.h"
#include "WindowLayout.h"
#include "WindowLook.h"

namespace orvex {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kPaleYellow(255, 255, 192);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);

QFont FormFont()
{
    return FontOf(QStringLiteral("MS Sans Serif"), 8.25);
}
QFont ListFont()
{
    return FontOf(QStringLiteral("Consolas"), 8.25, false, QFont::TypeWriter);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void Name(QObject* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
}

void Name(QWidget* widget, const char* name, const QString& accessibleName)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
}

// The property that names what a data label shows ("record time").
constexpr const char* kDataRoleProperty = "orvexDataRole";

// Puts a control where the layout table places its name.
void PlaceByLayout(QWidget* widget)
{
    if (const auto rect = ControlGeometry(widget->objectName()))
        widget->setGeometry(*rect);
}

QString CellName(const char* control, int index)
{
    return QLatin1String(control) + QLatin1Char('_') + QString::number(index);
}

QStringList Strings(const std::vector<std::string>& rows)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const std::string& row : rows)
        list.append(QString::fromStdString(row));
    return list;
}

// "Follow live data": its setting, the shortest time between two refreshes,
// and the parameter followed while none is selected (Bat0 Temp).
constexpr const char* kFollowKey = "view/followLiveData";
constexpr qint64 kFollowIntervalMs = 250;
constexpr int kFollowDefault = 17;

std::unique_ptr<QSettings> UserSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVEX"),
                                       QStringLiteral("Telemetry Decoder"));
}

} // namespace

Form1::Form1(Form1Services services, QWidget* parent) : QMainWindow(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(kWindowCaption));
    setWindowIcon(OrvexIcon());
    // Fixed single border: minimize button, no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    createMenus();
    createControls();
    createParameterCells();
    createLayers();
    connectControls();
    load();

    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    CentreOnScreen(this);
    setAcceptDrops(true);
}

Form1::~Form1()
{
    if (m_tnc)
        m_tnc->finish();
    m_tnc.reset();
    m_state.observer = nullptr;
}

void Form1::createLayers()
{
    m_keys = m_services.keyState ? m_services.keyState : std::make_shared<QtKeyState>();
    m_chart = std::make_unique<HistoryChart>(m_state, *MSChart2, *m_keys, *this);
}

void Form1::createLiveSource()
{
    const LiveSourceChoice choice = ChooseLiveSource(m_configuration.tncPort, m_configuration.tncFraming);
    m_liveTransport = m_services.liveTransport ? m_services.liveTransport : MakeLiveTransport(choice);
    m_tnc = std::make_unique<LiveSourceController>(m_state, *this, *this, *m_liveTransport, choice.framing);
    m_tnc->setCaptureFolder(CaptureFolder(m_configuration));
    // Long reception keeps each decoded piece's bytes once, in the frame archive.
    if (auto* pdu = dynamic_cast<TncReceiver*>(&m_tnc->framing()))
        pdu->setDropDecodedPieces(true);
}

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
        const QString status = OpenCaptureFolder(CaptureFolder(m_configuration), m_services.openUrl);
        if (!status.isEmpty())
            setText4(status);
    });
    MnuFile->addSeparator();
    MenuFileExit = MnuFile->addAction(QStringLiteral("Exit"));
    Name(MenuFileExit, "MenuFileExit");

    // "View": follow live data, off by default and remembered between runs.
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    Name(view, "MnuView");
    MnuFollowLive = view->addAction(QStringLiteral("Follow live data"));
    Name(MnuFollowLive, "MnuFollowLive");
    MnuFollowLive->setCheckable(true);
    MnuFollowLive->setChecked(UserSettings()->value(QLatin1String(kFollowKey), false).toBool());

    MnuSettings = menuBar()->addMenu(QStringLiteral("TLM File"));
    Name(MnuSettings, "MnuSettings");
    WriteTLMFile = MnuSettings->addAction(QStringLiteral("Write TLM File"));
    Name(WriteTLMFile, "WriteTLMFile");
    MnuWriteCSV = MnuSettings->addAction(QStringLiteral("Write CSV File"));
    Name(MnuWriteCSV, "MnuWriteCSV");
    MnuSettings->setEnabled(false);
    MnuSettings->menuAction()->setEnabled(false);

    // A top-level item that acts when clicked.
    MnuInfo = menuBar()->addAction(QStringLiteral("Info"));
    Name(MnuInfo, "MnuInfo");
    ApplyMenuKeys(*this);
}

void Form1::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setFixedSize(kClientWidth, kClientHeight);
    m_client->setFont(FormFont());
    setCentralWidget(m_client);

    Line1 = new QFrame(m_client);
    Name(Line1, "Line1", QStringLiteral("separator"));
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
    setPortIndicatorColour(kIndicatorGrey);

    Label4 = new QLabel(m_client);
    Name(Label4, "Label4", QStringLiteral("frame counter"));
    Label4->setProperty(kDataRoleProperty, QStringLiteral("frame counter"));
    SetColour(Label4, QPalette::WindowText, kLightGrey);

    Label3 = new QLabel(m_client);
    Name(Label3, "Label3", QStringLiteral("record source"));
    Label3->setProperty(kDataRoleProperty, QStringLiteral("record source"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setFont(FontOf(QStringLiteral("MS Sans Serif"), 8.25, true));
    SetColour(Label3, QPalette::WindowText, Qt::black);

    // Tab control.
    SSTab1 = new QTabWidget(m_client);
    Name(SSTab1, "SSTab1", QStringLiteral("parameter pages"));
    for (const char* page : {"EPS", "ADCS", "debug"}) {
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("SSTab1_") + QLatin1String(page));
        SSTab1->addTab(widget, QLatin1String(page));
    }

    // Debug page lists.
    QWidget* debugPage = SSTab1->widget(2);
    List1 = new QListView(debugPage);
    Name(List1, "List1", QStringLiteral("hex list"));
    m_hexListModel = new HexListModel(m_state, List1);
    List1->setModel(m_hexListModel);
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
    Frame1->setFont(FontOf(QStringLiteral("MS Sans Serif"), 9.75, true));
    Frame1->setAutoFillBackground(true);
    SetColour(Frame1, QPalette::Window, kChartFrameBackground);

    MSChart2 = new QcpChart(Frame1);
    Name(MSChart2, "MSChart2", QStringLiteral("graphical value"));
    MSChart2->setFont(FormFont());

    Check1 = new QCheckBox(QStringLiteral("B"), Frame1);
    Name(Check1, "Check1", QStringLiteral("bar chart"));
    Check1->setFont(FormFont());
    Check1->setChecked(true);
    Check1->setAutoFillBackground(true);
    SetColour(Check1, QPalette::Window, kChartFrameBackground);
    Check1->raise();

    // Bottom strip.
    Command1 = new QPushButton(QStringLiteral("S"), m_client);
    Name(Command1, "Command1", QStringLiteral("save screenshot"));

    Text4 = new StatusLine(m_client);
    Name(Text4, "Text4", QStringLiteral("status line"));
    Text4->setReadOnly(true);
    Text4->setFrame(false);
    SetColour(Text4, QPalette::Text, kGrey);
    SetColour(Text4, QPalette::Base, palette().color(QPalette::Window));

    Combo1 = new QComboBox(m_client);
    Name(Combo1, "Combo1", QStringLiteral("source selector"));
    // A list to pick from: no text part, so focus alone never changes it.
    Combo1->setEditable(false);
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

    Timer1.setInterval(1000);
    m_followTimer.setSingleShot(true);

    // Every control to the place the layout table gives its name.
    for (QWidget* widget : m_client->findChildren<QWidget*>())
        PlaceByLayout(widget);
}

void Form1::createParameterCells()
{
    m_panelGroup = new QButtonGroup(this);
    m_panelGroup->setExclusive(true);
    m_parkedGroup = new QButtonGroup(this);
    m_parkedGroup->setExclusive(true);

    // The parked cells lie outside the client area, on a holder that is never shown.
    m_parkedCells = new QWidget(m_client);
    m_parkedCells->setObjectName(QStringLiteral("ParkedCells"));
    PlaceByLayout(m_parkedCells);
    m_parkedCells->hide();

    int parkedRow = 0;
    for (int i = 0; i < kCellCount; ++i) {
        const CellPlace place = PlaceOfCell(i);
        QWidget* holder = place.page == CellPage::Eps    ? SSTab1->widget(0)
                          : place.page == CellPage::Adcs ? SSTab1->widget(1)
                                                         : m_parkedCells;
        const QRect selector = SelectorGeometry(place, place.page == CellPage::Parked ? parkedRow++ : 0);
        Option1[i] = new QRadioButton(holder);
        Option1[i]->setObjectName(CellName("Option1", i));
        Option1[i]->setGeometry(selector);
        Text1[i] = new QLineEdit(holder);
        Text1[i]->setObjectName(CellName("Text1", i));
        Text1[i]->setReadOnly(true);
        Text1[i]->setTextMargins(0, 0, 0, 0);
        Text1[i]->setGeometry(ValueBoxGeometry(selector));
        SetColour(Text1[i], QPalette::Base, kWhite);
        Label2[i] = new QLabel(holder);
        Label2[i]->setObjectName(CellName("Label2", i));
        Label2[i]->setGeometry(UnitLabelGeometry(selector));
        (place.page == CellPage::Parked ? m_parkedGroup : m_panelGroup)->addButton(Option1[i], i);
    }
    // Nothing is charted yet, so no selector of the panel is ticked; the
    // parked 56 is the parked group's chosen member.
    Option1[56]->setChecked(true);
}

void Form1::connectControls()
{
    connect(MnuOpenKissFile, &QAction::triggered, this, [this] { MnuOpenKissFile_Click(); });
    connect(MenuFileOpen, &QAction::triggered, this, [this] { MenuFileOpen_Click(); });
    connect(MenuFileExit, &QAction::triggered, this, [this] { MenuFileExit_Click(); });
    connect(MnuClear, &QAction::triggered, this, [this] { MnuClear_Click(); });
    connect(MnuExportCsv, &QAction::triggered, this, [this] { MnuExportCsv_Click(); });
    connect(WriteTLMFile, &QAction::triggered, this, [this] { WriteTLMFile_Click(); });
    connect(MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
    connect(MnuFollowLive, &QAction::toggled, this,
            [](bool on) { Guarded([&] { UserSettings()->setValue(QLatin1String(kFollowKey), on); }); });
    connect(&m_followTimer, &QTimer::timeout, this, [this] { followLiveData(); });

    connect(m_panelGroup, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(m_parkedGroup, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });

    // toggled, not clicked: the accessibility "Toggle" action changes the box
    // without a click, and must do what a click does.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    // A converter that fails or hangs is said in the status line; one that
    // is done names the file there is now, unless another status came since.
    if (auto* launcher = dynamic_cast<ProcessConverterLauncher*>(m_services.converter.get())) {
        launcher->setOutcomeHandler([window = QPointer<Form1>(this)](const QString& text) {
            if (window)
                window->setText4(text);
        });
        launcher->setDoneHandler([window = QPointer<Form1>(this)](const QString& bitmap) {
            if (window && window->Text4->text() == ScreenshotSavedText(bitmap, true))
                window->setText4(ScreenshotDoneText(bitmap));
        });
    }
}

void Form1::load()
{
    for (std::string_view item : kSourceSelectorItems)
        Combo1->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    Combo1->setCurrentIndex(-1);

    applyCatalogue();
    InitialiseDecoder(m_state);
    m_state.observer = this;

    loadConfiguration();
    createLiveSource();

    SSTab1->setCurrentIndex(1); // "ADCS" in front
    Timer1.start();
}

void Form1::applyCatalogue()
{
    Option1[0]->setText(QStringLiteral("Option1"));
    Option1[0]->setAccessibleName(QStringLiteral("Option1"));
    Label2[0]->clear();
    Text1[0]->setAccessibleName(QStringLiteral("no parameter"));
    for (const ParameterSpec& param : ParameterCatalogue) {
        const int i = param.index;
        const QString caption =
            QString::fromUtf8(param.caption.data(), static_cast<qsizetype>(param.caption.size()));
        const QString unit = QString::fromUtf8(param.unit.data(), static_cast<qsizetype>(param.unit.size()));
        Option1[i]->setText(caption);
        Option1[i]->setAccessibleName(caption);
        // Some captions do not fit their selector at every font: the cell
        // shows the whole caption as its tooltip.
        Option1[i]->setToolTip(caption);
        Text1[i]->setToolTip(caption);
        Text1[i]->setAccessibleName(caption);
        Label2[i]->setText(unit);
        Label2[i]->setAccessibleName(caption + QStringLiteral(" unit"));
    }
}

QString Form1::navigatorText() const
{
    return QLatin1Char('#') + QString::number(HScroll1->value()) + QStringLiteral(" / ") +
           QString::number(m_navigatorMaximum);
}

void Form1::setNavigatorMaximum(int maximum)
{
    m_navigatorMaximum = maximum;
    // The minimum stays 1. With no record of the kind (maximum 0) the bar
    // keeps the single position 1, and the text shows the maximum 0.
    HScroll1->setRange(1, std::max(maximum, 1));
}

void Form1::setHighlight(int index)
{
    for (int i = 0; i < kCellCount; ++i)
        if (i != index)
            SetColour(Text1[i], QPalette::Base, kWhite);
    if (index >= 0 && index < kCellCount)
        SetColour(Text1[index], QPalette::Base, kPaleYellow);
}

void Form1::Option1_Click(int index)
{
    Guarded([&] {
        // 1. The current parameter.
        m_state.currentParameter = static_cast<std::int16_t>(index);
        const bool isCell = index >= 0 && index < kCellCount;
        // 2. Frame caption, with the unit the panel shows.
        if (isCell) {
            const QString unit = Label2[index]->text();
            const QString caption = Option1[index]->text();
            Frame1->setTitle(unit.isEmpty() ? caption
                                            : caption + QStringLiteral(" (") + unit + QStringLiteral(")"));
        }
        // 3. Highlight, and the tick on the selector of what is charted.
        setHighlight(index);
        TickSelector(*m_panelGroup, *m_parkedGroup, index);
        // 4. Navigator range.
        if (const auto kind = KindOf(index))
            setNavigatorMaximum(RecordCount(m_state, *kind));
        // 5. and 6.
        Text2->setText(navigatorText());
        ShowRecord(HScroll1->value());
        // 7. The chart of index.
        chartStep(index);
    });
}

void Form1::HScroll1_Change()
{
    Guarded([&] {
        Text2->setText(navigatorText());
        ShowRecord(HScroll1->value());
    });
}

void Form1::ShowRecord(int n)
{
    // Outside the stores every write fails: nothing changes.
    if (n < 1 || n > kStoreCapacity)
        return;
    const QString decimalPoint = QLocale().decimalPoint();
    for (const ParameterSpec& param : ParameterCatalogue) {
        // A slot above its kind's count holds a record of an earlier input
        // or nothing at all: its boxes stay empty rather than look current.
        if (n > RecordCount(m_state, param.kind)) {
            Text1[param.index]->clear();
            continue;
        }
        const double value = StoreOf(m_state, param.kind)[static_cast<std::size_t>(n)]
                                 .values[static_cast<std::size_t>(param.index)];
        QString text = QString::fromStdString(DisplayText(param.display, value, '.'));
        if (param.display == DisplayRule::TwoDecimals)
            text.replace(QLatin1Char('.'), decimalPoint);
        Text1[param.index]->setText(text);
    }
    // The header shows slot n of the current parameter's kind; while none is
    // selected, the newest record there is.
    TelemetryKind kind = TelemetryKind::Adcs;
    if (const auto selected = KindOf(m_state.currentParameter)) {
        kind = *selected;
    } else if (const auto newest = NewestRecordKind(m_state)) {
        kind = *newest;
        n = std::min(RecordCount(m_state, kind), kStoreCapacity);
    }
    const auto slot = static_cast<std::size_t>(n);
    if (n > RecordCount(m_state, kind)) {
        setDataLabel(Label1, QString());
        setDataLabel(Label3, QString());
        return;
    }
    // (A slot within the count always holds a decoded record, so an empty
    // slot never names a source.)
    const TelemetryRecord& record = StoreOf(m_state, kind)[slot];
    setDataLabel(Label1, QString::fromStdString(TimestampText(record.time)));
    // A source outside the table leaves the name standing.
    if (record.source >= 0 && record.source < kSourceCount)
        setDataLabel(
            Label3, QString::fromStdString(m_state.SourceNameTable[static_cast<std::size_t>(record.source)]));
}

void Form1::Combo1_Click()
{
    Guarded([&] {
        const int item = Combo1->currentIndex();
        if (item < 0)
            return;
        m_state.SourceFilter = static_cast<std::int16_t>(item);
        // With no file to read again, what was received stays as it is; the
        // new source applies to the frames that come next.
        const QString latest = QString::fromStdString(m_state.currentInputPath);
        if (latest.isEmpty() || !QFileInfo(latest).isReadable()) {
            setText4(QStringLiteral("no file to read again"));
            return;
        }
        applyCatalogue();
        InitialiseDecoder(m_state);
        // The latest file again, with the reader that read it first.
        if (m_state.currentInputIsTextDump)
            DecodefromFile(m_state, *this, m_state.currentInputPath);
        else
            ReadKissFile(m_state, *this, m_state.currentInputPath);
    });
    refreshHexList();
}

void Form1::MnuOpenKissFile_Click()
{
    Guarded([&] {
        const FileChoice choice = m_services.fileChooser->chooseFiles(
            this, QStringLiteral("Open Kiss File"),
            {QStringLiteral("Log Files (*.kss)"), QStringLiteral("All Files (*)")});
        OpenKissFiles(m_state, *this, List3, choice.outcome, choice.selection);
    });
    refreshHexList();
}

void Form1::MenuFileOpen_Click()
{
    Guarded([&] {
        const FileChoice choice = m_services.fileChooser->chooseFiles(
            this, QStringLiteral("Open Text File"),
            {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
        OpenTextFiles(m_state, *this, m_list2Paths, choice.outcome, choice.selection);
    });
    refreshHexList();
}

void Form1::openFiles(const QStringList& paths)
{
    const auto isTextDump = [](const QString& path) {
        return path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    };
    qsizetype from = 0;
    while (from < paths.size()) {
        // One run: consecutive files of one kind in one folder.
        const bool text = isTextDump(paths[from]);
        const QString folder = QFileInfo(paths[from]).absolutePath();
        QStringList run;
        qsizetype to = from;
        while (to < paths.size() && isTextDump(paths[to]) == text &&
               QFileInfo(paths[to]).absolutePath() == folder)
            run.append(QFileInfo(paths[to++]).absoluteFilePath());
        from = to;
        Guarded([&] {
            const FileChoice choice = FileChoiceFromPaths(run);
            if (text)
                OpenTextFiles(m_state, *this, m_list2Paths, choice.outcome, choice.selection);
            else
                OpenKissFiles(m_state, *this, List3, choice.outcome, choice.selection);
        });
        refreshHexList();
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event)
{
    // A drop reaches the window even while a file is read; it is refused then.
    if (m_betweenBlocks) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    openFiles(paths);
}

void Form1::MnuClear_Click()
{
    Guarded([&] {
        // A reception in progress goes on from the next bytes that arrive.
        if (m_tnc && m_tnc->check2Ticked())
            m_tnc->framing().startReceiving();
        m_state.ReceiveBuffer.clear();
        m_state.FrameLog.clear();
        m_state.HexFrameList.clear();
        m_state.frames.clear();
        m_state.EpsStore = {};
        m_state.AdcsStore = {};
        m_state.SourceFilter = kFilterNone;
        m_state.currentParameter = 0;
        m_state.currentInputPath.clear();
        m_state.currentInputIsTextDump = false;
        InitialiseDecoder(m_state); // counts, histograms, "store full" notes
        List3.clear();
        m_list2Paths.clear();
    });
    setDataLabel(Label4, QString());
    List2->clear();
    List4->clear();
    Combo1->setCurrentIndex(-1);
    for (int i = 0; i < kCellCount; ++i)
        Text1[i]->clear();
    setHighlight(-1);
    TickSelector(*m_panelGroup, *m_parkedGroup, -1);
    Option1[56]->setChecked(true);
    Frame1->setTitle(QString());
    setDataLabel(Label1, QString());
    setDataLabel(Label3, QString());
    setDataLabel(Label5, QString());
    m_text6 = QStringLiteral("Text6");
    {
        const QSignalBlocker quiet(HScroll1);
        m_navigatorMaximum = kNavigatorInitialMaximum;
        HScroll1->setRange(1, kNavigatorInitialMaximum);
        HScroll1->setValue(1);
    }
    Text2->clear();
    Guarded([&] { m_chart->clear(); });
    setText4(QString());
    refreshHexList();
}

void Form1::MnuExportCsv_Click()
{
    Guarded([&] {
        // Suggested names beside the latest input, or in the home folder.
        QString base;
        if (!m_state.currentInputPath.empty()) {
            const QFileInfo input(QString::fromStdString(m_state.currentInputPath));
            base = input.dir().filePath(input.completeBaseName());
        } else {
            base = QDir::home().filePath(QStringLiteral("orvex"));
        }
        const QStringList filters{QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")};
        const QString epsPath = m_services.fileChooser->chooseSaveFile(
            this, QStringLiteral("Export EPS records"), base + QStringLiteral("-eps.csv"), filters);
        if (epsPath.isEmpty())
            return;
        const QString adcsPath = m_services.fileChooser->chooseSaveFile(
            this, QStringLiteral("Export ADCS records"), base + QStringLiteral("-adcs.csv"), filters);
        if (adcsPath.isEmpty())
            return;

        // Never write over a file that was read.
        const auto samePlace = [](const QString& a, const QString& b) {
            const QFileInfo x(a);
            const QFileInfo y(b);
            if (x.exists() && y.exists())
                return x.canonicalFilePath() == y.canonicalFilePath() ||
                       SameFile(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString());
            return QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
        };
        std::vector<std::string> inputs = List3;
        inputs.insert(inputs.end(), m_list2Paths.begin(), m_list2Paths.end());
        inputs.push_back(m_state.currentInputPath);
        for (const QString& path : {epsPath, adcsPath}) {
            for (const std::string& input : inputs) {
                if (!input.empty() && samePlace(path, QString::fromStdString(input))) {
                    setText4(path + QStringLiteral(" is an input file: nothing exported"));
                    return;
                }
            }
        }
        if (samePlace(epsPath, adcsPath)) {
            setText4(QStringLiteral("EPS and ADCS records need two files: nothing exported"));
            return;
        }

        const OutputWriter* writers[] = {FindOutputWriter("eps"), FindOutputWriter("adcs")};
        const QString paths[] = {epsPath, adcsPath};
        for (int k = 0; k < 2; ++k) {
            std::string text;
            {
                OutputSink out(text);
                writers[k]->writer(m_state, OutputOptions{}, out);
            }
            QString error;
            if (!WriteTextFile(paths[k], QString::fromStdString(text), &error)) {
                setText4(paths[k] + QStringLiteral(" could not be written: ") + error);
                return;
            }
        }
        setText4(epsPath + QStringLiteral(" and ") + adcsPath + QStringLiteral(" have been written"));
    });
}

void Form1::MenuFileExit_Click()
{
    if (m_services.exitProgram)
        m_services.exitProgram();
}

void Form1::MnuInfo_Click()
{
    if (!m_info)
        m_info = new Info(this); // deletes itself on close; the next one loads again
    m_info->show();
    m_info->raise();
    m_info->activateWindow();
}

void Form1::WriteTLMFile_Click()
{
    Guarded([&] {
        if (m_state.currentInputPath.empty()) {
            setText4(QStringLiteral("no input file"));
            return;
        }
        const QString path = QString::fromStdString(TlmOutputPath(m_state.currentInputPath));
        // The panel as shown, through the TLM writer of the output table.
        OutputOptions options;
        options.panel.reserve(kCellCount);
        for (int i = 0; i < kCellCount; ++i)
            options.panel.push_back({Option1[i]->text().toStdString(), Text1[i]->text().toStdString(),
                                     Label2[i]->text().toStdString()});
        std::string text;
        {
            OutputSink out(text);
            FindOutputWriter("tlm")->writer(m_state, options, out);
        }
        // Never over a file the user gave, whatever name or link leads to it.
        std::vector<std::string> inputs = List3;
        inputs.insert(inputs.end(), m_list2Paths.begin(), m_list2Paths.end());
        inputs.push_back(m_state.currentInputPath);
        if (IsOneOfTheInputs(QFile::encodeName(path).toStdString(), inputs)) {
            setText4(path + QStringLiteral(" could not be written: it is an input file"));
            return;
        }
        QString error;
        if (WriteTextFile(path, QString::fromStdString(text), &error))
            setText4(path + QStringLiteral(" has been written"));
        else
            setText4(path + QStringLiteral(" could not be written: ") + error);
    });
}

void Form1::setChartCaption(const QString& caption)
{
    Frame1->setTitle(caption);
}

void Form1::setTimeSpanText(const QString& text)
{
    setDataLabel(Label5, text);
}

void Form1::showTimeSpan()
{
    m_chart->ShowTimeSpan();
}

void Form1::liveRecordsAdded()
{
    if (!MnuFollowLive->isChecked() || m_followTimer.isActive())
        return; // off, or a refresh is already pending
    const qint64 since = m_lastFollow.isValid() ? m_lastFollow.elapsed() : kFollowIntervalMs;
    if (since >= kFollowIntervalMs)
        followLiveData();
    else
        m_followTimer.start(static_cast<int>(kFollowIntervalMs - since));
}

void Form1::followLiveData()
{
    m_lastFollow.start();
    ++m_followRefreshes;
    Guarded([&] {
        const int index =
            IsParameterIndex(m_state.currentParameter) ? m_state.currentParameter : kFollowDefault;
        const int count = RecordCount(m_state, Parameter(index).kind);
        setNavigatorMaximum(count);
        {
            const QSignalBlocker quiet(HScroll1);
            HScroll1->setValue(std::max(count, 1));
        }
        Text2->setText(navigatorText());
        ShowRecord(HScroll1->value());
        m_chart->redrawLast(index);
        TickSelector(*m_panelGroup, *m_parkedGroup, index);
        ShowPageOfKind(*SSTab1, Parameter(index).kind);
    });
}

void Form1::setIndicatorTimerEnabled(bool enabled)
{
    if (enabled)
        Timer1.start();
    else
        Timer1.stop();
}

void Form1::chartStep(int index)
{
    m_chart->chartForSelection(index);
}

void Form1::drawParameterChart(int index)
{
    Guarded([&] { m_chart->DrawParameterChart(index); });
}

void Form1::Check1_Click()
{
    Guarded([&] { m_chart->Check1_Click(Check1->isChecked()); });
}

void Form1::Check2_Click()
{
    Guarded([&] { m_tnc->Check2_Click(Check2->isChecked()); });
}

void Form1::Timer1_Timer()
{
    Guarded([&] { m_tnc->Timer1_Timer(); });
}

QString Form1::programDirectory() const
{
    return m_services.programDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                 : m_services.programDirectory;
}

void Form1::loadConfiguration()
{
    Guarded([&] {
        m_configuration = readConfiguration(programDirectory(),
                                            ConfigurationFiles(programDirectory(), m_services.configFile));
        m_state.imageDirectory = m_configuration.imageDirectory;
        Command1->setVisible(m_configuration.screenshotButtonVisible);
    });
}

void Form1::Command1_Click()
{
    Guarded([&] {
        // Every file the user gave stays as it is.
        std::vector<std::string> inputs = List3;
        inputs.insert(inputs.end(), m_list2Paths.begin(), m_list2Paths.end());
        setText4(
            takeScreenshot(m_client, m_state, Picture2, *m_services.converter, inputs, programDirectory()));
    });
}

void Form1::refreshHexList()
{
    m_hexListModel->refresh();
}

void Form1::setPortIndicatorColour(const QColor& colour)
{
    SetColour(Shape1, QPalette::Window, colour);
    // Set every second with the colour: the capture being written.
    Shape1->setToolTip(
        m_tnc ? CaptureToolTip(m_tnc->capturePath(), m_tnc->check2Ticked(), CaptureFolder(m_configuration))
              : QString());
}

QColor Form1::shape1Colour() const
{
    return Shape1->palette().color(QPalette::Window);
}

void Form1::showWaitWindow()
{
    if (!m_wait)
        m_wait = new Waiting_GIF(this);
    m_wait->show();
    QCoreApplication::processEvents();
}

void Form1::closeWaitWindow()
{
    delete m_wait.data();
}

void Form1::keepResponding()
{
    // The window repaints and its timers run while a long file is read, but
    // user input and live bytes wait until the file is done: the reader is
    // part-way through its frames, and nothing else may change them.
    if (m_betweenBlocks)
        return;
    if (m_tnc && !m_liveHeld) {
        // Not every event dispatcher leaves socket notifiers out when asked.
        m_liveHeld = true;
        m_tnc->holdBytes();
        QTimer::singleShot(0, this, &Form1::releaseLiveBytes);
    }
    const QScopedValueRollback<bool> between(m_betweenBlocks, true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

void Form1::releaseLiveBytes()
{
    if (m_betweenBlocks) {
        QTimer::singleShot(0, this, &Form1::releaseLiveBytes); // still reading: next turn
        return;
    }
    m_liveHeld = false;
    if (m_tnc)
        Guarded([&] { m_tnc->releaseHeldBytes(); });
}

void Form1::setDataLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    // A screen reader reads the name: what the label shows, then the data.
    const QString role = label->property(kDataRoleProperty).toString();
    label->setAccessibleName(text.isEmpty() ? role : role + QStringLiteral(": ") + text);
}

void Form1::setText4(const QString& text)
{
    Text4->setText(text);
    // The line is narrower than many a status: the tooltip holds it whole.
    Text4->setToolTip(text);
    // A status longer than the line shows its beginning, as it is read.
    Text4->setCursorPosition(0);
}

void Form1::setStatusText(const std::string& text)
{
    setText4(QString::fromStdString(text));
}

void Form1::setFileList(const std::vector<std::string>& paths)
{
    List2->clear();
    List2->addItems(Strings(paths));
}

void Form1::setSourceStatsList(const std::vector<std::string>& rows)
{
    List2->clear();
    List2->addItems(Strings(rows));
}

void Form1::setTypeStatsList(const std::vector<std::string>& rows)
{
    List4->clear();
    List4->addItems(Strings(rows));
    refreshHexList();
}

void Form1::selectParameter(int index)
{
    Option1_Click(index);
}

void Form1::showMessage(const std::string& text)
{
    m_services.messageBox->showMessage(this, QString::fromStdString(text));
}

void Form1::frameCountChanged(std::int32_t frameCount)
{
    setDataLabel(Label4, QString::number(frameCount));
}

void Form1::storeFull(TelemetryKind kind)
{
    const QString name = kind == TelemetryKind::Eps ? QStringLiteral("EPS") : QStringLiteral("ADCS");
    setText4(name + QStringLiteral(" store full: ") + QString::number(kStoreCapacity) +
             QStringLiteral(" records kept, further ") + name + QStringLiteral(" frames are not stored"));
}

} // namespace orvex
