// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file dialog behind "Open Kiss File" and "Open Text File", as a thin
// layer so that tests can answer in its place.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include <string>

#include "FileSelection.h"

class QWidget;

namespace orvex {

// What the dialog answered: the outcome and, for chosen files, the selection
// text (one full path, or the directory followed by the names, NUL-separated).
struct FileChoice {
    DialogOutcome outcome = DialogOutcome::Cancelled;
    std::string selection;
};

// The selection text for the paths a dialog returned. No paths is a cancel;
// a text longer than the dialog's room (kSelectionCapacity) is too long.
FileChoice FileChoiceFromPaths(const QStringList& paths);

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // filters: "Log Files (*.kss)", "All Files (*)" and so on.
    virtual FileChoice chooseFiles(QWidget* parent, const QString& caption, const QStringList& filters) = 0;
    // A save dialog offering suggested (a full path); the chosen path, or
    // empty when cancelled. The dialog asks before an existing file is
    // replaced.
    virtual QString chooseSaveFile(QWidget* /*parent*/, const QString& /*caption*/,
                                   const QString& /*suggested*/, const QStringList& /*filters*/)
    {
        return {};
    }
};

// The real dialog: QFileDialog::getOpenFileNames, multiple selection.
class QtFileChooser : public FileChooser {
public:
    FileChoice chooseFiles(QWidget* parent, const QString& caption, const QStringList& filters) override;
    // QFileDialog::getSaveFileName.
    QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                           const QStringList& filters) override;
};

} // namespace orvex
