// SPDX-License-Identifier: GPL-3.0-or-later
// What the History window remembers between runs, in the group "history" of
// the user's settings: values (catalogue indices, series names, range tokens,
// ISO 8601 times), never the labels shown on screen, so that a new wording
// of a control keeps what the user chose.
#pragma once

#include <vector>

#include "DecoderState.h"
#include "HistoryQuery.h"
#include "HistoryRange.h"

class QSettings;

namespace orvex {

struct HistorySettings {
    // Catalogue indices, ascending, each once.
    std::vector<int> parameters{kDefaultParameter};
    archive::SeriesBy by = archive::SeriesBy::Satellite;
    // Per series of by: whether its line is switched off.
    std::vector<bool> hidden = std::vector<bool>(kSourceCount, false);
    archive::HistoryPreset preset = archive::HistoryPreset::Everything;
    // Custom's range: from before to.
    archive::TimeRange custom{0, 0};

    // What settings hold; anything missing or not understood keeps its
    // default, and a Custom range that is not one falls back to Everything.
    static HistorySettings Read(QSettings& settings);
    void write(QSettings& settings) const;
};

} // namespace orvex
