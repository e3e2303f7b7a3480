// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: menus, the parameter panel on three tab pages, the chart
// frame, the record navigator, the source selector and the status texts. It
// owns the one DecoderState of the run and is the readers' host and the
// decoder's observer.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveImportAction.h"
#include "CaptureFolderView.h"
#include "CaptureIndicator.h"
#include "ConfigFile.h"
#include "DecoderState.h"
#include "FileChooser.h"
#include "HistoryChart.h"
#include "IndicatorLook.h"
#include "KeyState.h"
#include "LivePublication.h"
#include "LiveSourceController.h"
#include "MessageBoxLayer.h"
#include "ParameterPanel.h"
#include "ReaderHost.h"
#include "Screenshot.h"
#include "SerialPort.h"
#include "WindowLayout.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QCloseEvent;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace orvex {

class HexListModel;
class LiveFollow;
class LiveSourceDialog;
struct LiveSourceSettings;
class Info;
class QcpChart;
class Waiting_GIF;
class WindowAlarms;

// The platform services the window uses; tests pass fakes.
struct Form1Services {
    std::shared_ptr<FileChooser> fileChooser = std::make_shared<QtFileChooser>();
    std::shared_ptr<MessageBoxLayer> messageBox = std::make_shared<QtMessageBoxLayer>();
    // "Exit": ends the program at once.
    std::function<void()> exitProgram = [] { QCoreApplication::quit(); };
    // Shift and the right mouse button for the chart step; none: the
    // application's own key and mouse events.
    std::shared_ptr<KeyStateSource> keyState;
    // The live source's transport; none: the one conf.ini names (a serial
    // device or a TCP connection).
    std::shared_ptr<LiveTransport> liveTransport;
    // Starts the PNG converter after a screenshot.
    std::shared_ptr<ConverterLauncher> converter = std::make_shared<ProcessConverterLauncher>();
    // Opens a folder in the file manager (File → Open Capture Folder).
    OpenUrl openUrl = DesktopOpenUrl();
    // Where conf.ini and the converter are looked for; empty: the program's
    // own directory.
    QString programDirectory;
    // The --config file, read before the user's and the program's conf.ini.
    QString configFile;
};

inline constexpr int kNavigatorInitialMaximum = 32767;
inline constexpr const char* kWindowCaption = "ORVEX Telemetry Decoder - ORVEX ground station team";

// The window is the one view of every layer below it: the readers' host, the
// live receiver's host and view, the chart's host and the decoder's observer.
// The status line, the type statistics and the count box (StatusView) are
// implemented once for all of them.
class Form1 : public QMainWindow,
              public ReaderHost,
              public LiveHost,
              public ChartHost,
              public LiveSourceView,
              public DecoderObserver {
    Q_OBJECT
public:
    explicit Form1(Form1Services services = {}, QWidget* parent = nullptr);
    ~Form1() override;

    DecoderState& state() { return m_state; }
    const DecoderState& state() const { return m_state; }

    // Selection handler: caption, highlight, navigator range, Text2, ShowRecord,
    // chart. A direct call does not move the selectors' chosen-mark.
    void Option1_Click(int index);
    // The navigator moved: Text2, then ShowRecord at the new position.
    void HScroll1_Change();
    // Value boxes from slot n of both stores, the header labels from slot n
    // of the current parameter's kind (ADCS while none is selected). Slots
    // above their kind's count show empty; positions outside 1 to 1000
    // change nothing.
    void ShowRecord(int n);
    // The source selector's item was picked: reset and read the latest file again.
    void Combo1_Click();

    // Menu actions.
    void MnuOpenKissFile_Click();
    void MenuFileOpen_Click();
    void MenuFileExit_Click();
    // "Clear": empties the stores, counts, log, hex list and lists; the
    // source selector and the panel go back to their start state. The
    // received total and the live connection stay.
    void MnuClear_Click();
    // "Export CSV…": the EPS and the ADCS records to two files chosen in save
    // dialogs (suggested: <input>-eps.csv and <input>-adcs.csv), through the
    // output table's CSV writers. A cancel writes nothing; a name that is an
    // input file (or both names alike) is refused in the status line.
    void MnuExportCsv_Click();
    // Opens files as the two open actions do: a ".txt" file through the text
    // dump path, any other through the KISS path (consecutive files of one
    // kind and folder together, as one dialog choice). From the command line
    // and from files dropped on the window.
    // Names as the file system spells them, byte for byte: any name it can
    // hold opens, UTF-8 or not.
    void openFiles(const std::vector<std::string>& paths);
    void openFiles(const QStringList& paths);
    void MnuInfo_Click();
    // "Write TLM File" (its menu stays disabled): the panel as a TLM listing.
    void WriteTLMFile_Click();

    // Every file the user gave: the KISS logs and text dumps of the last
    // choices and the latest input. No output is written over one of them.
    std::vector<std::string> inputFiles() const;

    // The navigator text "#position / maximum".
    QString navigatorText() const;

    // Tells List1 about hex list rows added since the last refresh.
    void refreshHexList();

    // Text6: a count written by the chart and the raw PDU receiver; starts as "Text6".
    QString text6() const { return m_text6; }

    // StatusView (shared by the readers, the receiver and the chart).
    void setStatusText(const std::string& text) override;
    void setTypeStatsList(const std::vector<std::string>& rows) override;
    std::string lastCount() const override { return m_text6.toStdString(); }
    void setLastCount(const std::string& count) override { m_text6 = QString::fromStdString(count); }

    // ChartHost.
    void setChartCaption(const QString& caption) override;
    void setTimeSpanText(const QString& text) override;

    // LiveHost.
    void showTimeSpan() override;
    // LiveSourceView.
    void setPortIndicator(IndicatorState state) override;
    void setIndicatorTimerEnabled(bool enabled) override;
    void setArchiveIndicator(IndicatorState state, const QString& text) override;
    void setCaptureState(CaptureState state, const QString& detail) override;
    void setPortIndicatorNote(const QString& note) override;
    // The port square's tooltip and accessible name: the stale note, else
    // the capture.
    void showPortIndicatorText();
    // A receive event stored records. Following: the panel on the newest
    // record at once, the chart drawn again now or soon (at most four times
    // a second, none dropped). Otherwise the navigator keeps the record it
    // shows as older ones leave the store.
    void liveRecordsAdded() override;
    // The follow refresh: navigator range and position on the newest record
    // of the current parameter's kind (Bat0 Temp when none), ShowRecord; the
    // chart drawn again when LiveFollow gives it its turn.
    void followLiveData();
    // Chart redraws of follow refreshes.
    int followRefreshCount() const;
    // Browsing (the navigator, an alarm, a satellite of the alarm strip, the
    // source selector) pauses follow: the header says "follow paused" until
    // a click on it or the End key resumes it.
    bool followPaused() const;
    // Shows the first record of an episode, if the store still keeps it,
    // with its parameter selected.
    void showEpisode(int parameter, int source, MissionTime first);
    // Shows the newest record of a satellite (0 to 3 for A to D), with the
    // parameter of its worst open alarm selected (the current one when none).
    void showSatellite(int satellite);
    WindowAlarms& alarms() { return *m_alarms; }

    // The chart drawings and their series table.
    HistoryChart& historyChart() { return *m_chart; }
    // The live source: transport, framing and capture.
    LiveSourceController& liveSource() { return *m_tnc; }
    // The settings read from conf.ini at load.
    const Configuration& configuration() const { return m_configuration; }
    // The screenshot picture of the last "S".
    const QPixmap& picture2() const { return Picture2; }

    // The port indicator's fill colour.
    QColor shape1Colour() const;
    // The live frames' archive; nullptr with ARCHIVE=NO.
    ArchiveLink* archiveLink() { return m_archiveLink.get(); }
    // Live records published over MQTT; nullptr when conf.ini names no broker.
    LivePublication* mqttOutput() { return m_mqtt.get(); }
    QFrame* archiveIndicator() const { return m_archiveIndicator; }
    // The capture indicator beside it.
    const CaptureIndicator& captureIndicator() const { return *m_captureIndicator; }

    // ReaderHost.
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void keepResponding() override;
    // Hands the live bytes held during a file read to the live source, at the
    // first turn of the event loop outside that read.
    void releaseLiveBytes();
    void setFileList(const std::vector<std::string>& paths) override;
    void setSourceStatsList(const std::vector<std::string>& rows) override;
    void selectParameter(int index) override;
    void showMessage(const std::string& text) override;

    // DecoderObserver.
    void frameCountChanged(std::int32_t frameCount) override;
    void storeFull(TelemetryKind kind) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Remembers the window's size and position for the next start.
    void closeEvent(QCloseEvent* event) override;
    // A new font on the client area lays the panel out again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDataLabel(QLabel* label, const QString& text); // text and what a screen reader reads
    void createMenus();
    void createControls();
    void createParameterCells();
    void createLayers();    // chart drawings and key state
    void connectControls(); // every signal connection of the window
    void load();            // the load step, once, before the window is shown
    void applyCatalogue();  // selector captions and unit labels from the catalogue
    // Each column of cells as wide as its widest caption, value and unit at
    // the client area's font; the window grows to hold the widest page.
    void layOutPanel();
    // Every control and cell to its place in the client area as it is now.
    void placeControls();
    void setNavigatorMaximum(int maximum);
    // The kind whose records the navigator steps through.
    TelemetryKind navigatorKind() const;
    // The navigator on record n (kept from here on as records roll), with
    // the panel showing it.
    void showNavigatorRecord(int n);
    // Browsing pauses follow while live reception runs.
    void pauseFollow();
    // After files were read or the stores emptied: the alarms judge the
    // stored records and the hex list shows its new rows.
    void afterStoresReplaced();
    void setHighlight(int index);
    void setText4(const QString& text); // the status line
    // The panel's start state: selectors, value boxes, captions, navigator,
    // lists and counts as at load; File → Clear returns to it.
    void resetPanel();

    void Check1_Click();                         // "B": bars or lines, redraw the chart
    void drawParameterChart(int index) override; // one-series chart of index
    void Check2_Click();                         // "data from TNC": open or close the port
    void Timer1_Timer();                         // every second: the port indicator
    void Command1_Click();                       // "S": save a screenshot
    void loadConfiguration();                    // conf.ini: imageDirectory, the "S" button, the TNC device
    void createArchiveLink();                    // the archive conf.ini names, once
    // The live transport and framing the configuration names, in place of
    // the ones before (their reception ended).
    void createLiveSource();
    // TNC_PORT is set, or the services give a transport.
    bool liveSourceConfigured() const;
    // File → Live Source…; thenReceive: OK also starts reception.
    void openLiveSourceDialog(bool thenReceive);
    // The dialog's choice at once: a new source, receiving again if it was.
    void applyLiveSource(const LiveSourceSettings& settings, bool thenReceive);
    void createMqttOutput();             // records published over MQTT when conf.ini names a broker
    ArchiveTarget archiveTarget() const; // the archive conf.ini names, and this station
    QString programDirectory() const;

    Form1Services m_services;
    DecoderState m_state;

    // Menus.
    QMenu* MnuFile = nullptr;
    QAction* MnuOpenKissFile = nullptr;
    QAction* MenuFileOpen = nullptr;
    QAction* MenuFileExit = nullptr;
    QAction* MnuClear = nullptr;
    QAction* MnuExportCsv = nullptr;
    QMenu* MnuSettings = nullptr; // "TLM File", never enabled
    QAction* WriteTLMFile = nullptr;
    QAction* MnuWriteCSV = nullptr;
    QAction* MnuInfo = nullptr;

    // Visible controls.
    QWidget* m_client = nullptr;
    QFrame* Line1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* m_archiveIndicator = nullptr; // beside Shape1
    CaptureIndicator* m_captureIndicator = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QTabWidget* SSTab1 = nullptr;
    QLabel* Label5 = nullptr; // time span of the chart
    QLabel* Label1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QcpChart* MSChart2 = nullptr; // the history chart
    QCheckBox* Check1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* Text4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QListView* List1 = nullptr;
    HexListModel* m_hexListModel = nullptr;
    QListWidget* List2 = nullptr;
    QListWidget* List4 = nullptr;

    // The parameter cells, members 0 to 73.
    std::array<QRadioButton*, kCellCount> Option1{};
    std::array<QLineEdit*, kCellCount> Text1{};
    std::array<QLabel*, kCellCount> Label2{};
    QWidget* m_parkedCells = nullptr;            // hidden holder of cells 0, 39, 50 to 59
    QSize m_minimumClient;                       // what the panel's cells need (layOutPanel)
    std::array<PageColumns, 3> m_panelColumns{}; // EPS, ADCS, parked
    QButtonGroup* m_panelGroup = nullptr;
    QButtonGroup* m_parkedGroup = nullptr;

    QTimer Timer1;
    QAction* MnuFollowLive = nullptr;            // "View" > "Follow live data"
    QToolButton* m_followPausedButton = nullptr; // "follow paused" in the header
    LiveFollow* m_follow = nullptr;
    // The record the navigator shows, counted since the last reset of its
    // kind's store (RecordsLeft + position): kept while records roll.
    std::uint64_t m_shownRecord = 0;
    // A file was read or the stores emptied since afterStoresReplaced.
    bool m_storesReplaced = false;
    int m_navigatorMaximum = kNavigatorInitialMaximum;

    // State holders that are never seen (the frame log is m_state.FrameLog).
    std::vector<std::string> List3;        // KISS files of the last successful choice
    std::vector<std::string> m_list2Paths; // text dumps of the last choice
    QString m_text6 = QStringLiteral("Text6");
    QPixmap Picture2; // the screenshot picture

    QPointer<Info> m_info;
    QPointer<LiveSourceDialog> m_liveSourceDialog;
    QPointer<Waiting_GIF> m_wait;
    // Set while events run between the blocks of a file being read.
    bool m_betweenBlocks = false;
    // Live bytes are held until the file being read is done.
    bool m_liveHeld = false;

    Configuration m_configuration;
    // The chart (its series table is List5), the live source and what
    // they use; the controller goes first when the window closes.
    std::shared_ptr<KeyStateSource> m_keys;
    std::unique_ptr<HistoryChart> m_chart;
    std::shared_ptr<LiveTransport> m_liveTransport;
    std::unique_ptr<ArchiveLink> m_archiveLink; // outlives m_tnc, which writes to it
    std::unique_ptr<LivePublication> m_mqtt;    // MQTT of conf.ini; outlives m_tnc too
    std::unique_ptr<LiveSourceController> m_tnc;
    // Limits, the panel's alarm look and the "alarms" page.
    WindowAlarms* m_alarms = nullptr;
    QString m_portNote; // "no data for N s" while a reception is stale
};

} // namespace orvex
