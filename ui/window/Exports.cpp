// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "NativePath.h"
#include "SafeFiles.h"
#include "TextFile.h"

namespace orvex {

namespace {

// Runs the output table's writer of that name into a string; the sink lives only inside the block,
// so it is gone before text is returned. The writer is dereferenced unchecked, so name must be one
// the table holds ("eps", "adcs" and "tlm" here).
std::string Listing(const char* name, const DecoderState& state, const OutputOptions& options)
{
    std::string text;
    {
        OutputSink out(text);
        FindOutputWriter(name)->writer(state, options, out);
    }
    return text;
}

} // namespace

QString ExportRecordsCsv(const DecoderState& state, FileChooser& chooser, QWidget* parent,
                         const std::vector<std::string>& inputs)
{
    // Suggested names beside the latest input, or in the home folder.
    QString base;
    if (!state.currentInputPath.empty()) {
        const QFileInfo input(QString::fromStdString(state.currentInputPath));
        // completeBaseName drops only the last suffix: /data/a.b.kss gives /data/a.b, and the
        // suggestions become /data/a.b-eps.csv and /data/a.b-adcs.csv.
        base = input.dir().filePath(input.completeBaseName());
    } else {
        base = QDir::home().filePath(QStringLiteral("orvex"));
    }
    const QStringList filters{QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")};
    const QString epsPath = chooser.chooseSaveFile(parent, QStringLiteral("Export EPS records"),
                                                   base + QStringLiteral("-eps.csv"), filters);
    // A cancel in either dialog returns an empty status, which the window takes as nothing done.
    if (epsPath.isEmpty())
        return {};
    const QString adcsPath = chooser.chooseSaveFile(parent, QStringLiteral("Export ADCS records"),
                                                    base + QStringLiteral("-adcs.csv"), filters);
    if (adcsPath.isEmpty())
        return {};

    // Never write over a file that was read, nor both kinds to one file.
    for (const QString& path : {epsPath, adcsPath})
        if (IsOneOfTheInputs(NativePath(path), inputs))
            return PrintableName(path) + QStringLiteral(" is an input file: nothing exported");
    // The same comparison, with the ADCS path as the only "input", catches two names that lead to
    // one file.
    if (IsOneOfTheInputs(NativePath(epsPath), {NativePath(adcsPath)}))
        return QStringLiteral("EPS and ADCS records need two files: nothing exported");

    const std::pair<const char*, QString> exports[] = {{"eps", epsPath}, {"adcs", adcsPath}};
    // EPS is written first; when ADCS then fails, the EPS file stays written and only the ADCS
    // failure is reported.
    for (const auto& [name, path] : exports) {
        QString error;
        if (!WriteTextFile(path, QString::fromStdString(Listing(name, state, OutputOptions{})), &error))
            return PrintableName(path) + QStringLiteral(" could not be written: ") + error;
    }
    return PrintableName(epsPath) + QStringLiteral(" and ") + PrintableName(adcsPath) +
           QStringLiteral(" have been written");
}

QString WriteTlmListing(const DecoderState& state, std::vector<TlmCell> panel,
                        const std::vector<std::string>& inputs)
{
    // Without a current input there is no folder or name for TlmOutputPath to derive the listing's
    // path from.
    if (state.currentInputPath.empty())
        return QStringLiteral("no input file");
    const QString path = QString::fromStdString(TlmOutputPath(state.currentInputPath));
    OutputOptions options;
    options.panel = std::move(panel);
    // The listing is built before the input check, so a refusal still costs one run of the writer.
    const std::string text = Listing("tlm", state, options);
    // Never over a file the user gave, whatever name or link leads to it.
    if (IsOneOfTheInputs(NativePath(path), inputs))
        return PrintableName(path) + QStringLiteral(" could not be written: it is an input file");
    QString error;
    if (WriteTextFile(path, QString::fromStdString(text), &error))
        return PrintableName(path) + QStringLiteral(" has been written");
    return PrintableName(path) + QStringLiteral(" could not be written: ") + error;
}

} // namespace orvex
