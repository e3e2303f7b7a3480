// SPDX-License-Identifier: GPL-3.0-or-later
// What the file readers call on the window. The window implements it; tests
// and the command-line tools use recording or quiet fakes.
#pragma once

#include <string>
#include <vector>

#include "StatusView.h"

namespace orvex {

class ReaderHost : public virtual StatusView {
public:
    // Show the wait window without waiting for it, then let pending window
    // events run once.
    virtual void showWaitWindow() {}
    virtual void closeWaitWindow() {}
    // Called between the blocks of a file being read (every kFileBlockSize
    // bytes), so that the window keeps repainting while a long file is read.
    // Nothing that changes the decoder state may run here.
    virtual void keepResponding() {}
    // The files of the last text dump choice (the file list on the debug page).
    virtual void setFileList(const std::vector<std::string>& /*paths*/) {}
    // The frame counts per source ("s: count"), after a KISS read; they take
    // the file list's place.
    virtual void setSourceStatsList(const std::vector<std::string>& /*rows*/) {}
    // Option1_Click(index), then DrawParameterChart(index), after every file.
    virtual void selectParameter(int /*index*/) {}
    virtual void drawParameterChart(int /*index*/) {}
    // A message box with only an OK button ("too many files selected :-(").
    virtual void showMessage(const std::string& /*text*/) {}
};

} // namespace orvex
