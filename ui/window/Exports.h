// SPDX-License-Identifier: GPL-3.0-or-later
// The window's two exports through the output table: the record CSVs and the
// TLM listing of the panel. Neither writes over one of the inputs.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "DecoderState.h"
#include "FileChooser.h"
#include "OutputWriters.h"

class QWidget;

namespace orvex {

// "Export CSV…": the EPS and the ADCS records to two files chosen in save
// dialogs (suggested: <input>-eps.csv and <input>-adcs.csv, or beside
// "orvex" in the home folder). Returns the status line; empty when a dialog
// was cancelled and nothing happened. A name that is one of inputs, or one
// file for both kinds, is refused.
QString ExportRecordsCsv(const DecoderState& state, FileChooser& chooser, QWidget* parent,
                         const std::vector<std::string>& inputs);

// "Write TLM File": the panel as shown, as a TLM listing beside the current
// input (TlmOutputPath). Returns the status line.
QString WriteTlmListing(const DecoderState& state, std::vector<TlmCell> panel,
                        const std::vector<std::string>& inputs);

} // namespace orvex
