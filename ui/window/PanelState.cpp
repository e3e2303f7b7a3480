// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelState.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTabWidget>

namespace orvex {

namespace {

constexpr int kEpsPage = 0;
constexpr int kAdcsPage = 1;

// An exclusive group refuses to untick its last ticked button, so exclusivity is dropped while
// every button is cleared and is restored afterwards.
void UntickAll(QButtonGroup& group)
{
    // An exclusive group keeps one member ticked: let go of it for a moment.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(false);
    group.setExclusive(true);
}

} // namespace

// Ticking a panel button lets its exclusive group untick the rest. When the panel has no button of
// index, the panel is cleared and the parked group's button, if any, is ticked; with neither,
// nothing stays ticked on the panel.
void TickSelector(QButtonGroup& panel, QButtonGroup& parked, int index)
{
    if (QAbstractButton* button = panel.button(index)) {
        button->setChecked(true);
        return;
    }
    UntickAll(panel);
    if (QAbstractButton* button = parked.button(index))
        button->setChecked(true);
}

std::optional<TelemetryKind> NewestRecordKind(const DecoderState& state)
{
    const TelemetryRecord* eps = NewestRecord(state, TelemetryKind::Eps);
    const TelemetryRecord* adcs = NewestRecord(state, TelemetryKind::Adcs);
    if (!eps && !adcs)
        return std::nullopt;
    if (!eps)
        return TelemetryKind::Adcs;
    if (!adcs)
        return TelemetryKind::Eps;
    // The comparison is strict, so on equal mission times ADCS wins.
    return eps->time > adcs->time ? TelemetryKind::Eps : TelemetryKind::Adcs;
}

int NearestRecord(const DecoderState& state, TelemetryKind kind, MissionTime time)
{
    // With an empty store the loop never runs and 1 comes back.
    int nearest = 1;
    MissionTime best = 0;
    const int count = RecordCount(state, kind);
    for (int n = 1; n <= count; ++n) {
        const MissionTime t = RecordAt(state, kind, n).time;
        const MissionTime distance = t > time ? t - time : time - t;
        // Because of <=, a later n at the same distance replaces the earlier one, so ties go to
        // the higher, newer record. For example, records at 10 and 20 with time 15 give 2.
        if (n == 1 || distance <= best) {
            nearest = n;
            best = distance;
        }
    }
    return nearest;
}

int NewestRecordWhere(const DecoderState& state, TelemetryKind kind,
                      const std::function<bool(const TelemetryRecord&)>& matches)
{
    // The scan runs from the newest (the highest number) down, so the first match is the newest.
    // It returns 0 when nothing matches or the store is empty.
    for (int n = RecordCount(state, kind); n >= 1; --n)
        if (matches(RecordAt(state, kind, n)))
            return n;
    return 0;
}

void ShowPageOfKind(QTabWidget& pages, TelemetryKind kind)
{
    const int current = pages.currentIndex();
    // The page is swapped only when the EPS or ADCS page is in front; any other page stays.
    if (current != kEpsPage && current != kAdcsPage)
        return;
    pages.setCurrentIndex(kind == TelemetryKind::Eps ? kEpsPage : kAdcsPage);
}

} // namespace orvex
