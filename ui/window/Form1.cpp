// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "AppFolders.h"
#include "Artwork.h"
#include "Exports.h"
#include "FileSelection.h"
#include "Guarded.h"
#include "HexListModel.h"
#include "Info.h"
#include "KissReader.h"
#include "LiveFollow.h"
#include "LiveSourceController.h"
#include "LiveSourceSetup.h"
#include "NativePath.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "PanelState.h"
#include "QcpChart.h"
#include "SafeFiles.h"
#include "TextDumpReader.h"
#include "TextFile.h"
#include "UserSettings.h"
#include "Waiting_GIF.h"
#include "WindowAlarms.h"
#include "WindowLayout.h"
#include "WindowLook.h"

namespace orvex {

namespace {

// Background of a value box that is not the charted parameter.
const QColor kWhite(255, 255, 255);
// Background of the charted parameter's value box (setHighlight).
const QColor kPaleYellow(255, 255, 192);

QStringList Strings(const std::vector<std::string>& rows)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const std::string& row : rows)
        list.append(QString::fromStdString(row));
    return list;
}

// The window's size and position.
constexpr const char* kGeometryKey = "window/geometry";

} // namespace

// The steps run in order: widgets before the cells and layers that use them, connections after
// every widget and m_alarms exist, and load before layOutPanel, since its captions and units set
// the column widths.
Form1::Form1(Form1Services services, QWidget* parent) : QMainWindow(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(kWindowCaption));
    setWindowIcon(OrvexIcon());
    // A window that grows: today's layout is its smallest size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    createMenus();
    createControls();
    createParameterCells();
    createLayers();
    connectControls();
    load();

    layOutPanel();
    // The filter on the client area lets a font change lay the panel out again.
    m_client->installEventFilter(this);
    // Size and position as the user left them; centred the first time.
    const QByteArray geometry = OpenUserSettings()->value(QLatin1String(kGeometryKey)).toByteArray();
    // restoreGeometry rejects invalid data; then the window starts at its minimum size, centred,
    // as on a first start.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        resize(minimumSize());
        CentreOnScreen(this);
    }
    setAcceptDrops(true);
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Guarded keeps a settings failure from stopping the close.
    Guarded([&] { OpenUserSettings()->setValue(QLatin1String(kGeometryKey), saveGeometry()); });
    QMainWindow::closeEvent(event);
}

Form1::~Form1()
{
    // The live source finishes and goes first, while the archive, MQTT output, chart and state it
    // writes to still exist; then the decoder loses its observer before the window is torn down.
    if (m_tnc)
        m_tnc->finish();
    m_tnc.reset();
    m_state.observer = nullptr;
}

void Form1::createLayers()
{
    // The services' key state when given, so tests can fake Shift and the right button.
    m_keys = m_services.keyState ? m_services.keyState : std::make_shared<QtKeyState>();
    // The chart needs MSChart2 from createControls and the key state just made.
    m_chart = std::make_unique<HistoryChart>(m_state, *MSChart2, *m_keys, *this);
}

void Form1::connectControls()
{
    connect(m_alarms, &WindowAlarms::statusText, this, [this](const QString& text) { setText4(text); });
    connect(m_alarms, &WindowAlarms::limitsReloaded, this, [this] { ShowRecord(HScroll1->value()); });
    connect(m_alarms, &WindowAlarms::episodeChosen, this, [this](int parameter, int source, qint64 first) {
        // Guarded, as each handler here is, so a failure reaches the guard instead of the event
        // loop.
        Guarded([&] { showEpisode(parameter, source, first); });
    });
    connect(m_alarms, &WindowAlarms::satelliteChosen, this,
            [this](int satellite) { Guarded([&] { showSatellite(satellite); }); });
    connect(MnuOpenKissFile, &QAction::triggered, this, [this] { MnuOpenKissFile_Click(); });
    connect(MenuFileOpen, &QAction::triggered, this, [this] { MenuFileOpen_Click(); });
    connect(MenuFileExit, &QAction::triggered, this, [this] { MenuFileExit_Click(); });
    connect(MnuClear, &QAction::triggered, this, [this] { MnuClear_Click(); });
    connect(MnuExportCsv, &QAction::triggered, this, [this] { MnuExportCsv_Click(); });
    connect(WriteTLMFile, &QAction::triggered, this, [this] { WriteTLMFile_Click(); });
    connect(MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
    // LiveFollow drives the View menu's follow action and the "follow paused" header button.
    m_follow = new LiveFollow(*MnuFollowLive, *m_followPausedButton, this);
    connect(m_follow, &LiveFollow::resumed, this, [this] {
        // Resuming with empty stores has no newest record to show, so nothing is refreshed.
        if (m_state.recordsStored > 0)
            followLiveData();
    });
    connect(m_follow, &LiveFollow::redrawChart, this, [this] {
        Guarded([&] {
            // With no valid current parameter the default parameter's chart is redrawn.
            m_chart->redrawLast(IsParameterIndex(m_state.currentParameter) ? m_state.currentParameter
                                                                           : kDefaultParameter);
        });
    });

    // The panel's and the parked selectors both select through Option1_Click with the cell index
    // as id.
    connect(m_panelGroup, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(m_parkedGroup, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    // The user moving the navigator (not the window moving it) is browsing.
    connect(HScroll1, &QScrollBar::actionTriggered, this, [this] { pauseFollow(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });

    // toggled, not clicked: the accessibility "Toggle" action changes the box
    // without a click, and must do what a click does.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    // A converter that fails or hangs is said in the status line; one that
    // is done names the file there is now, unless another status came since.
    m_services.converter->setOutcomeHandler([window = QPointer<Form1>(this)](const QString& text) {
        if (window)
            window->setText4(text);
    });
    m_services.converter->setDoneHandler([window = QPointer<Form1>(this)](const QString& bitmap) {
        // The done text replaces only the unchanged "saved" text of this bitmap, so a newer status
        // stays.
        if (window && window->Text4->text() == ScreenshotSavedText(bitmap, true))
            window->setText4(ScreenshotDoneText(bitmap));
    });
}

void Form1::load()
{
    // Items go in before resetPanel, which sets the selector to no item.
    for (std::string_view item : kSourceSelectorItems)
        Combo1->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    resetPanel();

    applyCatalogue();
    InitialiseDecoder(m_state);
    // The window observes the decoder only once it has been initialised.
    m_state.observer = this;

    // The configuration is read before the archive, live source and MQTT output that it names are
    // created.
    loadConfiguration();
    createArchiveLink();
    createLiveSource();
    createMqttOutput();

    SSTab1->setCurrentIndex(1); // "ADCS" in front
    Timer1.start();
}

void Form1::setHighlight(int index)
{
    // Every other cell goes white; an index of -1 or out of range leaves all white.
    for (int i = 0; i < kCellCount; ++i)
        if (i != index)
            SetColour(Text1[i], QPalette::Base, kWhite);
    if (index >= 0 && index < kCellCount)
        SetColour(Text1[index], QPalette::Base, kPaleYellow);
}

void Form1::Option1_Click(int index)
{
    Guarded([&] {
        // The index is stored even when out of range; the range test guards the Label2 and Option1
        // lookups.
        m_state.currentParameter = static_cast<std::int16_t>(index);
        // The frame caption, with the unit the panel shows.
        if (index >= 0 && index < kCellCount) {
            const QString unit = Label2[index]->text();
            const QString caption = Option1[index]->text();
            // E.g. caption "Bat0 Temp" with unit "V" gives "Bat0 Temp (V)"; with no unit the
            // caption alone.
            Frame1->setTitle(unit.isEmpty() ? caption
                                            : caption + QStringLiteral(" (") + unit + QStringLiteral(")"));
        }
        setHighlight(index);
        TickSelector(*m_panelGroup, *m_parkedGroup, index);
        // The navigator spans the records of the parameter's kind.
        if (const auto kind = KindOf(index))
            setNavigatorMaximum(RecordCount(m_state, *kind));
        // The navigator text and the record at its position.
        Text2->setText(navigatorText());
        // The position is read after the range is set, so it shows within the new range.
        ShowRecord(HScroll1->value());
        // The chart of index, with its limits.
        m_chart->chartForSelection(index);
        m_alarms->chartLimitsOf(index);
    });
}

void Form1::Combo1_Click()
{
    pauseFollow();
    Guarded([&] {
        const int item = Combo1->currentIndex();
        // -1: no item is chosen, so nothing is reread.
        if (item < 0)
            return;
        const int parameter = m_state.currentParameter;
        std::optional<MissionTime> shownTime;
        const int shown = HScroll1->value();
        // The shown record's time is kept only for a position within the kind's count, to find its
        // nearest record after the reread.
        if (shown >= 1 && shown <= RecordCount(m_state, navigatorKind()))
            shownTime = RecordAt(m_state, navigatorKind(), shown).time;
        m_state.SourceFilter = static_cast<std::int16_t>(item);
        // With no file to read again, what was received stays as it is; the
        // new source applies to the frames that come next.
        const std::string& latest = m_state.currentInputPath;
        // An empty path means nothing was read yet; access with R_OK checks the file can still be
        // read now.
        if (latest.empty() || ::access(latest.c_str(), R_OK) != 0) {
            setText4(QStringLiteral("no file to read again"));
            return;
        }
        // Catalogue and decoder start afresh, so the reread fills empty stores.
        applyCatalogue();
        InitialiseDecoder(m_state);
        // The latest file again, with the reader that read it first.
        if (m_state.currentInputIsTextDump)
            DecodefromFile(m_state, *this, m_state.currentInputPath);
        else
            ReadKissFile(m_state, *this, m_state.currentInputPath);
        // The place stays: the charted parameter, and the record of the new
        // source nearest in time to the one shown.
        if (IsParameterIndex(parameter)) {
            // Ticking the selector moves its chosen mark, which a direct Option1_Click does not.
            Option1[static_cast<std::size_t>(parameter)]->setChecked(true);
            Option1_Click(parameter);
        }
        if (shownTime)
            showNavigatorRecord(NearestRecord(m_state, navigatorKind(), *shownTime));
    });
    // Outside the guard, so the hex list refreshes even when the reread failed.
    afterStoresReplaced();
}

void Form1::MnuOpenKissFile_Click()
{
    Guarded([&] {
        const FileChoice choice = m_services.fileChooser->chooseFiles(
            this, QStringLiteral("Open Kiss File"),
            {QStringLiteral("Log Files (*.kss)"), QStringLiteral("All Files (*)")});
        // The outcome goes along so a cancel is handled by OpenKissFiles; List3 gets the files of
        // a successful choice.
        OpenKissFiles(m_state, *this, List3, choice.outcome, choice.selection);
    });
    afterStoresReplaced();
}

void Form1::MenuFileOpen_Click()
{
    Guarded([&] {
        const FileChoice choice = m_services.fileChooser->chooseFiles(
            this, QStringLiteral("Open Text File"),
            {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
        OpenTextFiles(m_state, *this, m_list2Paths, choice.outcome, choice.selection);
    });
    afterStoresReplaced();
}

void Form1::openFiles(const QStringList& paths)
{
    std::vector<std::string> native;
    for (const QString& path : paths)
        native.push_back(NativePath(path));
    openFiles(native);
}

void Form1::openFiles(const std::vector<std::string>& paths)
{
    // Relative names are made absolute first, so grouping by folder uses the real folder.
    std::vector<std::string> absolute;
    for (const std::string& path : paths)
        absolute.push_back(AbsolutePath(path));
    for (const FileRun& run : GroupFilesByKind(absolute)) {
        // Each run has its own guard and its own afterStoresReplaced, so one failing run does not
        // stop the ones after it.
        Guarded([&] {
            for (const std::string& selection : SelectionsOfPaths(run.paths)) {
                if (run.textDumps)
                    OpenTextFiles(m_state, *this, m_list2Paths, DialogOutcome::FilesChosen, selection);
                else
                    OpenKissFiles(m_state, *this, List3, DialogOutcome::FilesChosen, selection);
            }
        });
        afterStoresReplaced();
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file among the URLs is enough to accept the drag.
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
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(LocalPathOfUrl(url));
    // A drop with no local file is left unaccepted.
    if (paths.empty())
        return;
    event->acceptProposedAction();
    openFiles(paths);
}

void Form1::MnuClear_Click()
{
    Guarded([&] {
        // A reception in progress goes on from the next bytes that arrive.
        if (m_tnc && m_tnc->isReceiving())
            m_tnc->framing().startReceiving();
        m_state.clear();
        // The flag makes afterStoresReplaced judge the now empty stores.
        m_storesReplaced = true;
        List3.clear();
        m_list2Paths.clear();
    });
    resetPanel();
    // Its own guard, so a chart failure does not skip the status and stores steps after it.
    Guarded([&] { m_chart->clear(); });
    setText4(QString());
    afterStoresReplaced();
}

void Form1::resetPanel()
{
    setDataLabel(Label4, QString());
    List2->clear();
    List4->clear();
    Combo1->setCurrentIndex(-1);
    for (int i = 0; i < kCellCount; ++i)
        Text1[i]->clear();
    setHighlight(-1);
    // Nothing is charted yet, so no selector of the panel is ticked; the
    // parked 56 is the parked group's chosen member.
    TickSelector(*m_panelGroup, *m_parkedGroup, -1);
    // Option1[56] is a parked cell, so checking it makes the parked group's chosen member 56
    // without ticking any panel selector.
    Option1[56]->setChecked(true);
    Frame1->setTitle(QString());
    setDataLabel(Label1, QString());
    setDataLabel(Label3, QString());
    setDataLabel(Label5, QString());
    m_text6 = QStringLiteral("Text6");
    {
        // The blocker keeps the reset from running HScroll1_Change and showing a record.
        const QSignalBlocker quiet(HScroll1);
        m_navigatorMaximum = kNavigatorInitialMaximum;
        HScroll1->setRange(1, kNavigatorInitialMaximum);
        HScroll1->setValue(1);
    }
    Text2->clear();
}

void Form1::MnuExportCsv_Click()
{
    Guarded([&] {
        const QString status = ExportRecordsCsv(m_state, *m_services.fileChooser, this, inputFiles());
        // An empty status means a dialog was cancelled, so the line keeps what it said.
        if (!status.isEmpty())
            setText4(status);
    });
}

std::vector<std::string> Form1::inputFiles() const
{
    // KISS files, then text dumps, then the latest input.
    std::vector<std::string> inputs = List3;
    inputs.insert(inputs.end(), m_list2Paths.begin(), m_list2Paths.end());
    inputs.push_back(m_state.currentInputPath);
    return inputs;
}

void Form1::MenuFileExit_Click()
{
    // An empty exitProgram does nothing.
    if (m_services.exitProgram)
        m_services.exitProgram();
}

void Form1::MnuInfo_Click()
{
    // The QPointer turns null when the Info deletes itself, so a fresh one is made and loads
    // again.
    if (!m_info)
        m_info = new Info(this); // deletes itself on close; the next one loads again
    m_info->show();
    m_info->raise();
    m_info->activateWindow();
}

void Form1::WriteTLMFile_Click()
{
    Guarded([&] {
        std::vector<TlmCell> panel;
        panel.reserve(kCellCount);
        for (int i = 0; i < kCellCount; ++i)
            panel.push_back({Option1[i]->text().toStdString(), Text1[i]->text().toStdString(),
                             Label2[i]->text().toStdString()});
        setText4(WriteTlmListing(m_state, std::move(panel), inputFiles()));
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

void Form1::drawParameterChart(int index)
{
    Guarded([&] { m_chart->DrawParameterChart(index); });
}

void Form1::Check1_Click()
{
    Guarded([&] { m_chart->setBarChart(Check1->isChecked()); });
}

QString Form1::programDirectory() const
{
    // Empty in the services: the application's own directory.
    return m_services.programDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                 : m_services.programDirectory;
}

void Form1::loadConfiguration()
{
    Guarded([&] {
        // Inside the guard, a failure reading leaves the previous configuration in place.
        m_configuration = ReadWindowConfiguration(programDirectory(), m_services.configFile);
        // IMAGE_PATH, else the user's pictures folder; never the program's.
        m_state.imageDirectory =
            ScreenshotFolder(m_configuration.imagePathGiven, m_configuration.imageDirectory);
        Command1->setVisible(m_configuration.screenshotButtonVisible);
        m_alarms->setNotify(m_configuration.alarmNotify);
        // The limits file is looked for in these three places: the path conf.ini gives, the user's
        // configuration folder and the program directory.
        m_alarms->setLookup(
            {m_configuration.limitsPath, UserConfigurationDirectory(), programDirectory().toStdString()});
    });
}

void Form1::Command1_Click()
{
    Guarded([&] {
        // The pictures folder is made before the screenshot is saved into it.
        MakePicturesFolder(m_state.imageDirectory);
        // Every file the user gave stays as it is.
        setText4(TakeScreenshot(m_client, m_state, Picture2, *m_services.converter, inputFiles(),
                                programDirectory()));
    });
}

void Form1::refreshHexList()
{
    m_hexListModel->refresh();
}

void Form1::afterStoresReplaced()
{
    refreshHexList();
    // Only when a file was read or the stores emptied: a cancelled dialog
    // changes nothing.
    if (std::exchange(m_storesReplaced, false))
        Guarded([&] { m_alarms->judgeStoredRecords(); });
}

void Form1::showWaitWindow()
{
    m_storesReplaced = true; // a file is read
    if (!m_wait)
        m_wait = new Waiting_GIF(this);
    m_wait->show();
    // processEvents paints the wait window before the read keeps the event loop busy.
    QCoreApplication::processEvents();
}

void Form1::closeWaitWindow()
{
    // Deleting through the QPointer nulls it, so the next read makes a new wait window; deleting
    // null does nothing.
    delete m_wait.data();
}

void Form1::setDataLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    // A screen reader reads the name: what the label shows, then the data.
    const QString role = label->property(kDataRoleProperty).toString();
    // E.g. role "R" and text "12" give the name "R: 12"; empty text leaves the role alone.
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
    for (const std::string& path : paths)
        List2->addItem(QString::fromStdString(PrintableName(path)));
}

void Form1::setSourceStatsList(const std::vector<std::string>& rows)
{
    // File names and source statistics share List2; each call replaces what the other showed.
    List2->clear();
    List2->addItems(Strings(rows));
}

void Form1::setTypeStatsList(const std::vector<std::string>& rows)
{
    List4->clear();
    List4->addItems(Strings(rows));
    // A new type statistics list also tells List1 of new hex rows.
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
    // E.g. "EPS store full: N records kept, further EPS frames are not stored", N being
    // kStoreCapacity.
    setText4(name + QStringLiteral(" store full: ") + QString::number(kStoreCapacity) +
             QStringLiteral(" records kept, further ") + name + QStringLiteral(" frames are not stored"));
}

} // namespace orvex
