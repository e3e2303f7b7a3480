// What the frame sources call on the window. The window implements it; tests
// and the command-line tools use recording or quiet fakes.
#pragma once

#include <string>
#include <vector>

namespace orvex {

class ReaderHost {
public:
    virtual ~ReaderHost() = default;
    // Show the wait window without waiting for it, then let pending window
    // events run once.
    virtual void showWaitWindow() {}
    virtual void closeWaitWindow() {}
    // The status line Text4.
    virtual void setStatusText(const std::string& /*text*/) {}
    // List2: the text dump file list, or the source statistics after a KISS read.
    virtual void setList2(const std::vector<std::string>& /*rows*/) {}
    // List4: the type statistics.
    virtual void setTypeStatsList(const std::vector<std::string>& /*rows*/) {}
    // Option1_Click(index), then DrawParameterChart(index), after every file.
    virtual void selectParameter(int /*index*/) {}
    virtual void drawParameterChart(int /*index*/) {}
    // A message box with only an OK button ("too many files selected :-(").
    virtual void showMessage(const std::string& /*text*/) {}
};

}  // namespace orvex
