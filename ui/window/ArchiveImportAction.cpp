// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveImportAction.h"

#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <memory>

#include "ArchiveImport.h"
#include "FileChooser.h"
#include "FileSelection.h"
#include "ReaderHost.h"

namespace orvex {

namespace {

// Closes the wait window however the import ends.
class WaitWindow {
public:
    // Shows the wait window on construction and closes it in the destructor, so every return after
    // it, even a failed open or a break, closes the window. Copying is deleted so one window is
    // never closed twice.
    explicit WaitWindow(ReaderHost& host) : m_host(host) { m_host.showWaitWindow(); }
    ~WaitWindow() { m_host.closeWaitWindow(); }
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

private:
    ReaderHost& m_host;
};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString ImportIntoArchive(const ArchiveTarget& target, FileChooser& chooser, QWidget* parent,
                          ReaderHost& host)
{
    const FileChoice choice =
        chooser.chooseFiles(parent, QStringLiteral("Import into Archive"),
                            {QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
                             QStringLiteral("All Files (*)")});
    // Cancelling returns an empty status and shows nothing.
    if (choice.outcome == DialogOutcome::Cancelled)
        return {};
    if (choice.outcome == DialogOutcome::SelectionTooLong) {
        host.showMessage(kTooManyFilesMessage);
        return {};
    }

    QStringList parts;
    // The wait window opens only after the dialog has closed.
    const WaitWindow wait(host);
    std::unique_ptr<archive::Archive> archive;
    try {
        // If opening throws, no file is imported and the reason becomes the status.
        archive = archive::OpenArchive(target.location);
    } catch (const std::exception& e) {
        return QStringLiteral("archive not written: ") + Text(e.what());
    }
    archive::ImportOptions options;
    options.station = target.station;
    // The window repaints between the blocks of a long file.
    options.progress = [&host](std::uint64_t, std::uint64_t) { host.keepResponding(); };
    for (const std::string& path : ListSelectedFiles(choice.selection)) {
        const QString name = QFileInfo(Text(path)).fileName();
        // The format is chosen per file from its name, so a selection can mix both kinds.
        options.format = IsTextDumpName(path) ? TelemetryFormat::TextDump : TelemetryFormat::Kiss;
        try {
            const archive::ImportResult result = archive::ImportFile(*archive, path, options);
            QString part =
                name +
                QStringLiteral(": %1 frames read, %2 new").arg(result.framesRead).arg(result.framesNew);
            // A problem follows the counts, e.g. "a.kss: 120 frames read, 3 new, <problem>".
            if (!result.problem.empty())
                part += QStringLiteral(", ") + Text(result.problem);
            parts << part;
        } catch (const std::exception& e) {
            // The archive failed part-way: the batches added stay, whole.
            parts << name + QStringLiteral(": archive not written: ") + Text(e.what());
            // Later files are not tried; the status lists the files done and the failure.
            break;
        }
    }
    // Parts are joined with "; "; an empty selection gives an empty status.
    return parts.join(QStringLiteral("; "));
}

} // namespace orvex
