// SPDX-License-Identifier: GPL-3.0-or-later
// The record navigator and what it shows: the value boxes and the header of
// record n, follow during live reception, the place kept as records roll,
// an alarm's record and a satellite's newest record.
#include "Form1.h"

#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include "Guarded.h"
#include "LiveFollow.h"
#include "NumberText.h"
#include "PanelState.h"
#include "SourceNames.h"
#include "WindowAlarms.h"

namespace orvex {

namespace {

// A value box's text, touched only when it changes: live reception shows a
// record at every receive event, and most boxes keep their text.
void SetBoxText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

} // namespace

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

void Form1::HScroll1_Change()
{
    Guarded([&] {
        Text2->setText(navigatorText());
        m_shownRecord = RecordsLeft(m_state, navigatorKind()) + static_cast<std::uint64_t>(HScroll1->value());
        ShowRecord(HScroll1->value());
    });
}

TelemetryKind Form1::navigatorKind() const
{
    return KindOf(m_state.currentParameter).value_or(Parameter(kDefaultParameter).kind);
}

void Form1::showNavigatorRecord(int n)
{
    setNavigatorMaximum(RecordCount(m_state, navigatorKind()));
    {
        const QSignalBlocker quiet(HScroll1);
        HScroll1->setValue(std::max(n, 1));
    }
    m_shownRecord = RecordsLeft(m_state, navigatorKind()) + static_cast<std::uint64_t>(HScroll1->value());
    Text2->setText(navigatorText());
    ShowRecord(HScroll1->value());
}

void Form1::showEpisode(int parameter, int source, MissionTime first)
{
    if (!IsParameterIndex(parameter))
        return;
    pauseFollow();
    Option1[static_cast<std::size_t>(parameter)]->setChecked(true);
    Option1_Click(parameter);
    const int n = NewestRecordWhere(m_state, Parameter(parameter).kind, [&](const TelemetryRecord& record) {
        return record.source == source && record.time == first;
    });
    if (n > 0)
        showNavigatorRecord(n);
    else
        setText4(
            QStringLiteral("the records of this alarm are no longer kept: the window keeps the newest %1 "
                           "records of each kind")
                .arg(kStoreCapacity));
}

void Form1::showSatellite(int satellite)
{
    pauseFollow();
    // The parameter of its worst open alarm, the newest of those.
    int parameter = IsParameterIndex(m_state.currentParameter) ? m_state.currentParameter : kDefaultParameter;
    LimitLevel worst = LimitLevel::Nominal;
    const std::deque<AlarmEpisode>& episodes = m_alarms->watch().opened();
    for (auto it = episodes.rbegin(); it != episodes.rend(); ++it)
        if (it->open && SatelliteOfSource(it->source) == satellite && it->latest > worst) {
            worst = it->latest;
            parameter = it->parameter;
        }
    Option1[static_cast<std::size_t>(parameter)]->setChecked(true);
    Option1_Click(parameter);
    const int n = NewestRecordWhere(m_state, Parameter(parameter).kind, [&](const TelemetryRecord& record) {
        return SatelliteOfSource(record.source) == satellite;
    });
    if (n > 0)
        showNavigatorRecord(n);
    else
        setText4(QStringLiteral("no record of satellite %1 is kept")
                     .arg(QLatin1Char(SatelliteLetterOfSatellite(satellite))));
}

void Form1::ShowRecord(int n)
{
    // Outside the stores every write fails: nothing changes.
    if (n < 1 || n > kStoreCapacity)
        return;
    const QString decimalPoint = QLocale().decimalPoint();
    for (const ParameterRow& param : ParameterCatalogue) {
        // A slot above its kind's count holds a record of an earlier input
        // or nothing at all: its boxes stay empty rather than look current.
        if (n > RecordCount(m_state, param.kind)) {
            SetBoxText(Text1[param.index], QString());
            continue;
        }
        const double value = RecordAt(m_state, param.kind, n).values[static_cast<std::size_t>(param.index)];
        QString text = QString::fromStdString(DisplayText(param.display, value, '.'));
        if (param.display == DisplayRule::TwoDecimals)
            text.replace(QLatin1Char('.'), decimalPoint);
        SetBoxText(Text1[param.index], text);
    }
    m_alarms->showRecord(Text1, n);
    // The header shows slot n of the current parameter's kind; while none is
    // selected, the newest record there is.
    TelemetryKind kind = TelemetryKind::Adcs;
    if (const auto selected = KindOf(m_state.currentParameter)) {
        kind = *selected;
    } else if (const auto newest = NewestRecordKind(m_state)) {
        kind = *newest;
        n = std::min(RecordCount(m_state, kind), kStoreCapacity);
    }
    if (n > RecordCount(m_state, kind)) {
        setDataLabel(Label1, QString());
        setDataLabel(Label3, QString());
        return;
    }
    // (A slot within the count always holds a decoded record, so an empty
    // slot never names a source.)
    const TelemetryRecord& record = RecordAt(m_state, kind, n);
    setDataLabel(Label1, QString::fromStdString(TimestampText(record.time)));
    // A source outside the table leaves the name standing.
    if (record.source >= 0 && record.source < kSourceCount)
        setDataLabel(
            Label3, QString::fromStdString(m_state.SourceNameTable[static_cast<std::size_t>(record.source)]));
}

void Form1::liveRecordsAdded()
{
    Guarded([&] {
        if (m_follow->following()) {
            followLiveData();
            return;
        }
        // The navigator keeps the record it shows while older ones leave;
        // its range grows with the store.
        if (HScroll1->maximum() == kNavigatorInitialMaximum && Text2->text().isEmpty())
            return; // nothing shown yet
        const std::uint64_t left = RecordsLeft(m_state, navigatorKind());
        const int n = m_shownRecord > left
                          ? static_cast<int>(std::min<std::uint64_t>(m_shownRecord - left, kStoreCapacity))
                          : 1;
        showNavigatorRecord(n);
    });
}

void Form1::followLiveData()
{
    Guarded([&] {
        const int index =
            IsParameterIndex(m_state.currentParameter) ? m_state.currentParameter : kDefaultParameter;
        showNavigatorRecord(RecordCount(m_state, Parameter(index).kind));
        TickSelector(*m_panelGroup, *m_parkedGroup, index);
        ShowPageOfKind(*SSTab1, Parameter(index).kind);
    });
    // The chart costs more: it is drawn again when its turn comes.
    m_follow->chartChanged();
}

int Form1::followRefreshCount() const
{
    return m_follow->chartRedraws();
}

bool Form1::followPaused() const
{
    return m_follow->paused();
}

void Form1::pauseFollow()
{
    m_follow->pause(m_tnc && m_tnc->isReceiving());
}

} // namespace orvex
