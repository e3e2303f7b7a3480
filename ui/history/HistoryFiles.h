// SPDX-License-Identifier: GPL-3.0-or-later
// What the History window writes, as jobs for its worker: the records of a
// range through the output table, one file per kind, and the chart as a PNG
// picture. Neither is ever written over the archive, and each ends by saying
// on the window's thread what it wrote or why it did not.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "HistoryRange.h"
#include "HistoryWorker.h"
#include "OutputWriters.h"

namespace orvex {

// Told on the window's thread.
using HistoryStatus = std::function<void(const QString& text)>;

struct HistoryExportFile {
    const OutputWriter* output = nullptr; // eps or adcs
    QString path;                         // as the dialog gave it
};

// The records of range, each file through its output; the files written are
// named, and the first that fails says why.
HistoryWorker::Job ExportJob(std::vector<HistoryExportFile> files, std::string location,
                             archive::TimeRange range, HistoryStatus say);

// The picture as PNG at path.
HistoryWorker::Job PictureJob(QImage picture, QString path, std::string location, HistoryStatus say);

} // namespace orvex
