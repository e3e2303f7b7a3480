// SPDX-License-Identifier: GPL-3.0-or-later
// Small rules of the parameter panel that the window applies after every
// selection, chart and live refresh: which selector is ticked, which record
// the header names and which page is in front.
#pragma once

#include <functional>
#include <optional>

#include "DecoderState.h"

class QButtonGroup;
class QTabWidget;

namespace orvex {

// Ticks the selector of index in its group (the panel's or the parked
// cells'); an index of no cell (0 or below, or above the cells) leaves the
// panel with no ticked selector.
void TickSelector(QButtonGroup& panel, QButtonGroup& parked, int index);

// The kind of the newest record in the stores (the later mission time; ADCS
// on a tie), or nothing while both stores are empty.
std::optional<TelemetryKind> NewestRecordKind(const DecoderState& state);

// The record of kind nearest in time to time (of equal distances the
// newer), or 1 while the store is empty.
int NearestRecord(const DecoderState& state, TelemetryKind kind, MissionTime time);

// The newest stored record of kind that matches, or 0 when none does.
int NewestRecordWhere(const DecoderState& state, TelemetryKind kind,
                      const std::function<bool(const TelemetryRecord&)>& matches);

// Puts the panel page of kind in front, unless the debug page is: its lists
// are left in view.
void ShowPageOfKind(QTabWidget& pages, TelemetryKind kind);

} // namespace orvex
