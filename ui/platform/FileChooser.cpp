// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "NativePath.h"

namespace orvex {

// Two passes: the Qt text is measured against the capacity, then the same selection is built from
// each name's bytes. For "/d/a.kss" and "/d/b.kss" it is "/d", NUL, "a.kss", NUL, "b.kss".
FileChoice FileChoiceFromPaths(const QStringList& paths)
{
    FileChoice choice;
    if (paths.isEmpty()) {
        choice.outcome = DialogOutcome::Cancelled;
        return choice;
    }
    QString text;
    if (paths.size() == 1) {
        text = QDir::toNativeSeparators(paths.front());
    } else {
        // The dialog picks files of one folder: the folder, then each name.
        text = QDir::toNativeSeparators(QFileInfo(paths.front()).absolutePath());
        for (const QString& path : paths) {
            text += QChar(u'\0');
            text += QFileInfo(path).fileName();
        }
    }
    // The length is counted in QString units and before NativePath, so the limit applies to what
    // the dialog showed.
    if (static_cast<std::size_t>(text.size()) > kSelectionCapacity) {
        choice.outcome = DialogOutcome::SelectionTooLong;
        return choice;
    }
    choice.outcome = DialogOutcome::FilesChosen;
    // The same selection with each name's own bytes (see NativePath).
    if (paths.size() == 1) {
        choice.selection = NativePath(text);
        return choice;
    }
    // Each name is cut after the last '/' of its native full path, so that a name whose bytes Qt
    // cannot show keeps them.
    choice.selection = NativePath(QDir::toNativeSeparators(QFileInfo(paths.front()).absolutePath()));
    for (const QString& path : paths) {
        const std::string native = NativePath(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        choice.selection += '\0';
        choice.selection += native.substr(native.rfind('/') + 1);
    }
    return choice;
}

FileChoice QtFileChooser::chooseFiles(QWidget* parent, const QString& caption, const QStringList& filters)
{
    // Filters are joined with ";;" as QFileDialog expects; no start folder is given.
    const QStringList paths =
        QFileDialog::getOpenFileNames(parent, caption, QString(), filters.join(QStringLiteral(";;")));
    return FileChoiceFromPaths(paths);
}

QString QtFileChooser::chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                      const QStringList& filters)
{
    // An empty string means the user cancelled.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filters.join(QStringLiteral(";;")));
}

} // namespace orvex
