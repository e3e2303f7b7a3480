// SPDX-License-Identifier: GPL-3.0-or-later
// File → Import into Archive…: the files chosen in the open-file dialog are
// added to the window's mission archive, with the wait window shown, and the
// outcome is said in one status text.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace orvex {

class FileChooser;
class ReaderHost;

// The archive the window writes to: an SQLite file or a postgresql:// URI,
// and this station's name for the receptions.
struct ArchiveTarget {
    std::string location;
    std::string station;
};

// Asks for files, then imports each (".txt": a PDU text dump, else a KISS
// log) with the wait window shown. The status text: "NAME: N frames read, M
// new" per file, with the reason when a file could not be read, and the
// archive's reason when it could not be opened or written. Empty when the
// dialog was cancelled: nothing changed.
QString ImportIntoArchive(const ArchiveTarget& target, FileChooser& chooser, QWidget* parent,
                          ReaderHost& host);

} // namespace orvex
