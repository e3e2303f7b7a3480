// SPDX-License-Identifier: GPL-3.0-or-later
// What every frame source and drawing writes in the window: the status line,
// the frame counts per PDU type, and the count box. The window implements it
// once; the more specific hosts (readers, live receiver, chart) build on it.
#pragma once

#include <string>
#include <vector>

namespace orvex {

class StatusView {
public:
    virtual ~StatusView() = default;
    // The one-line status text under the chart.
    virtual void setStatusText(const std::string& /*text*/) {}
    // The type statistics rows ("t: count").
    virtual void setTypeStatsList(const std::vector<std::string>& /*rows*/) {}
    // The count box: the separator count of the last live re-parse, or the
    // row count of the last one-series chart, whichever wrote last; the
    // status line of a receive event quotes it.
    virtual std::string lastCount() const { return {}; }
    virtual void setLastCount(const std::string& /*count*/) {}
};

} // namespace orvex
