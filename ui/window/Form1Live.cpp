// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of live reception: the live source conf.ini or File →
// Live Source… names, the "data from TNC" box and the port indicator, and live bytes held while a
// file is read.
#include "Form1.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSysInfo>

#include <algorithm>

#include "CaptureFolderView.h"
#include "Guarded.h"
#include "LiveSourceDialog.h"
#include "LiveSourceSetup.h"
#include "PanelState.h"
#include "WindowAlarms.h"
#include "WindowLook.h"

namespace orvex {

void Form1::createArchiveLink()
{
    if (!m_configuration.archiveEnabled) {
        setArchiveIndicator(IndicatorState::Idle, QStringLiteral("archive off"));
        return;
    }
    ArchiveTarget target = archiveTarget();
    m_archiveLink = std::make_unique<ArchiveLink>(std::move(target.location), std::move(target.station));
    // The location without its password.
    setArchiveIndicator(IndicatorState::Idle, QString::fromStdString(ArchiveLinkText(
                                                  m_archiveLink->status(), m_archiveLink->location())));
}

void Form1::createLiveSource()
{
    // A source in use ends first: its reception, then its transport.
    if (m_tnc) {
        if (m_tnc->isReceiving())
            m_tnc->setReceiving(false);
        m_tnc->finish();
        m_tnc.reset();
    }
    const LiveSourceChoice choice =
        ChooseLiveSource(m_configuration.tncPort, m_configuration.tncFraming, m_configuration.tncSpeed);
    m_liveTransport = m_services.liveTransport ? m_services.liveTransport : MakeLiveTransport(choice);
    m_tnc = std::make_unique<LiveSourceController>(m_state, *this, *this, *m_liveTransport, choice.framing);
    m_tnc->setCaptureFolder(CaptureFolder(m_configuration));
    m_tnc->setStaleSeconds(m_configuration.staleSeconds);
    m_tnc->setArchive(m_archiveLink.get());
    // Long reception keeps each decoded piece's bytes once, in the frame archive.
    m_tnc->framing().setDropDecodedPieces(true);
    // Every live record is judged, whether the stores keep it or not.
    m_tnc->framing().setRecordSink([this](TelemetryKind kind, const TelemetryRecord* record, bool complete) {
        m_alarms->takeLiveRecord(kind, record, complete);
    });
    if (m_mqtt)
        m_mqtt->attach(*m_tnc);
}

void Form1::createMqttOutput()
{
    if (m_configuration.mqtt.empty() || !m_tnc)
        return;
    const MqttLocationResult parsed = ParseMqttLocation(m_configuration.mqtt);
    if (!parsed.location) {
        setText4(QStringLiteral("MQTT not published: %1").arg(QString::fromStdString(parsed.problem)));
        return;
    }
    m_mqtt = std::make_unique<LivePublication>(archiveTarget().station);
    m_mqtt->publishTo(*parsed.location);
    // The records of the frames; their episodes as the window's one judging
    // of the live records finds them.
    m_mqtt->attach(*m_tnc);
    m_alarms->setEpisodeObserver([this](const EpisodeEvent& event) {
        if (m_mqtt)
            m_mqtt->publish(event);
    });
}

bool Form1::liveSourceConfigured() const
{
    return m_configuration.tncPortGiven || m_services.liveTransport;
}

void Form1::openLiveSourceDialog(bool thenReceive)
{
    if (m_liveSourceDialog) {
        m_liveSourceDialog->raise();
        m_liveSourceDialog->activateWindow();
        return;
    }
    auto* dialog =
        new LiveSourceDialog(LiveSourceSettingsOf(m_configuration),
                             QFile::decodeName(QByteArray::fromStdString(UserConfigurationFile())), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_liveSourceDialog = dialog;
    connect(dialog, &LiveSourceDialog::chosen, this, [this, thenReceive](const LiveSourceSettings& settings) {
        Guarded([&] { applyLiveSource(settings, thenReceive); });
    });
    dialog->open();
}

void Form1::applyLiveSource(const LiveSourceSettings& settings, bool thenReceive)
{
    const bool receive = thenReceive || (m_tnc && m_tnc->isReceiving());
    ApplyLiveSourceSettings(m_configuration, settings);
    createLiveSource();
    showPortIndicatorText();
    setText4(QStringLiteral("live source: %1, %2 framing; kept in %3")
                 .arg(QString::fromStdString(m_configuration.tncPort),
                      m_tnc->framingKind() == LiveFramingKind::Kiss ? QStringLiteral("KISS")
                                                                    : QStringLiteral("PDU"),
                      QFile::decodeName(QByteArray::fromStdString(UserConfigurationFile()))));
    if (receive) {
        {
            const QSignalBlocker quiet(Check2);
            Check2->setChecked(true);
        }
        m_tnc->setReceiving(true);
    }
}

ArchiveTarget Form1::archiveTarget() const
{
    return {LiveArchiveLocation(m_configuration.archive), m_configuration.station.empty()
                                                              ? QSysInfo::machineHostName().toStdString()
                                                              : m_configuration.station};
}

void Form1::setIndicatorTimerEnabled(bool enabled)
{
    if (enabled)
        Timer1.start();
    else
        Timer1.stop();
}

void Form1::Check2_Click()
{
    Guarded([&] {
        // With no live source configured, ticking asks for one first.
        if (Check2->isChecked() && !liveSourceConfigured()) {
            {
                const QSignalBlocker quiet(Check2);
                Check2->setChecked(false);
            }
            openLiveSourceDialog(true);
            return;
        }
        m_tnc->setReceiving(Check2->isChecked());
    });
}

void Form1::Timer1_Timer()
{
    Guarded([&] { m_tnc->updateIndicator(); });
}

void Form1::setPortIndicator(IndicatorState state)
{
    SetColour(Shape1, QPalette::Window, IndicatorColour(state));
    showPortIndicatorText();
}

void Form1::showPortIndicatorText()
{
    // A stale reception is said first; otherwise the capture being written.
    const QString text = !m_portNote.isEmpty()
                             ? m_portNote
                             : (m_tnc ? CaptureToolTip(m_tnc->capturePath(), m_tnc->isReceiving(),
                                                       CaptureFolder(m_configuration))
                                      : QString());
    Shape1->setToolTip(text);
    Shape1->setAccessibleName(text.isEmpty() ? QStringLiteral("port indicator") : text);
}

void Form1::setCaptureState(CaptureState state, const QString& detail)
{
    m_captureIndicator->setState(state, detail);
}

void Form1::setArchiveIndicator(IndicatorState state, const QString& text)
{
    SetColour(m_archiveIndicator, QPalette::Window, IndicatorColour(state));
    m_archiveIndicator->setToolTip(text);
    m_archiveIndicator->setAccessibleName(text);
}

void Form1::setPortIndicatorNote(const QString& note)
{
    m_portNote = note;
    showPortIndicatorText();
}

QColor Form1::shape1Colour() const
{
    return Shape1->palette().color(QPalette::Window);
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

} // namespace orvex
