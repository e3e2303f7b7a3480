// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelState.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTabWidget>

#include <algorithm>

namespace orvex {

namespace {

constexpr int kEpsPage = 0;
constexpr int kAdcsPage = 1;

void UntickAll(QButtonGroup& group)
{
    // An exclusive group keeps one member ticked: let go of it for a moment.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(false);
    group.setExclusive(true);
}

} // namespace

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
    const int eps = std::min(RecordCount(state, TelemetryKind::Eps), kStoreCapacity);
    const int adcs = std::min(RecordCount(state, TelemetryKind::Adcs), kStoreCapacity);
    if (eps <= 0 && adcs <= 0)
        return std::nullopt;
    if (eps <= 0)
        return TelemetryKind::Adcs;
    if (adcs <= 0)
        return TelemetryKind::Eps;
    const MissionTime epsTime = state.EpsStore[static_cast<std::size_t>(eps)].time;
    const MissionTime adcsTime = state.AdcsStore[static_cast<std::size_t>(adcs)].time;
    return epsTime > adcsTime ? TelemetryKind::Eps : TelemetryKind::Adcs;
}

void ShowPageOfKind(QTabWidget& pages, TelemetryKind kind)
{
    const int current = pages.currentIndex();
    if (current != kEpsPage && current != kAdcsPage)
        return;
    pages.setCurrentIndex(kind == TelemetryKind::Eps ? kEpsPage : kAdcsPage);
}

} // namespace orvex
