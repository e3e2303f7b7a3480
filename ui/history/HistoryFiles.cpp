// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryFiles.h"

#include <QBuffer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>

#include "NativePath.h"
#include "RecordFile.h"
#include "SafeFiles.h"

namespace orvex {

namespace {

// Makes the History window's worker jobs for exporting records and saving the chart. In each job,
// work runs with a worker session and returns a closure that reports a status through say; failed
// reports the reason instead. ExportStatus builds the export message from the files written and
// the first problem. For example, with a.csv and b.csv written and no problem it gives "a.csv and
// b.csv written". When the first file fails it gives "REASON: nothing exported". When only the
// second fails it gives "a.csv written; REASON".
QString ExportStatus(const QStringList& written, const std::string& problem)
{
    if (problem.empty())
        return written.join(QStringLiteral(" and ")) + QStringLiteral(" written");
    const QString reason = QString::fromStdString(problem);
    if (written.isEmpty())
        return reason + QStringLiteral(": nothing exported");
    return written.join(QStringLiteral(" and ")) + QStringLiteral(" written; ") + reason;
}

} // namespace

HistoryWorker::Job ExportJob(std::vector<HistoryExportFile> files, std::string location,
                             archive::TimeRange range, HistoryStatus say)
{
    // Native paths are computed when the job is made, one per file in the same order, and are
    // indexed by i alongside files.
    std::vector<std::string> native;
    for (const HistoryExportFile& file : files)
        native.push_back(NativePath(file.path));
    // What is written before a failure, for the failure's message.
    auto written = std::make_shared<QStringList>();
    HistoryWorker::Job job;
    job.work = [files, native, written, location, range,
                say](HistoryWorker::Session& session) -> std::function<void()> {
        std::string problem;
        // Stops at the first problem, so the files after a failure are not tried.
        for (std::size_t i = 0; i < files.size() && problem.empty(); ++i) {
            archive::ExportOptions options;
            // The range's two ends become the query's from and to.
            std::tie(options.query.from, options.query.to) = range;
            options.output = files[i].output;
            options.csv.time = CsvTime::Iso;
            problem = archive::ExportRecordsToFile(session.archive(), location, options, native[i]);
            if (problem.empty())
                *written << files[i].path;
        }
        // problem is captured by value and written through the shared pointer, so the closure can
        // run after work has returned.
        return [say, written, problem] { say(ExportStatus(*written, problem)); };
    };
    job.failed = [say, written](const std::string& reason) { say(ExportStatus(*written, reason)); };
    return job;
}

HistoryWorker::Job PictureJob(QImage picture, QString path, std::string location, HistoryStatus say)
{
    HistoryWorker::Job job;
    // The native path is computed once, when the job is made.
    job.work = [picture, path, file = NativePath(path), location,
                say](HistoryWorker::Session&) -> std::function<void()> {
        QString status = path + QStringLiteral(" written");
        QByteArray png;
        QBuffer buffer(&png);
        // A non-empty text from ArchiveAsOutput refuses the path, and that text becomes the status
        // before anything is encoded.
        if (const std::string refused = archive::ArchiveAsOutput(location, file); !refused.empty()) {
            status = QString::fromStdString(refused);
        } else if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
            status = QStringLiteral("The picture could not be made");
        } else if (const std::string error = WriteFileReplacing(
                       file,
                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                                     static_cast<std::size_t>(png.size())));
                   !error.empty()) {
            status = QString::fromStdString(error);
        }
        return [say, status] { say(status); };
    };
    // Passes the worker's reason on unchanged.
    job.failed = [say](const std::string& reason) { say(QString::fromStdString(reason)); };
    return job;
}

} // namespace orvex
