// The TLM listing: a fixed-width text file of the parameter panel as shown,
// two parameter cells per row.
#pragma once

#include <QString>

#include <vector>

namespace orvex {

// text followed by spaces up to width; a text already as long or longer stays whole.
QString PadRight(const QString& text, int width);

// One parameter cell as the panel shows it.
struct TlmCell {
    QString caption;
    QString value;
    QString unit;
};

// The output path: the file name's part before its first "." plus ".tlm";
// a name without "." gets ".tlm" appended. Folder names are left alone.
QString TlmOutputPath(const QString& inputPath);

// The whole file text, lines ended by CR LF: title, rule, empty line, then one
// row per pair (1, 2), (3, 4), ... of cells[1..]; an odd last cell gets an
// empty partner. cells[0] belongs to no parameter and is not listed.
QString TlmText(const std::vector<TlmCell>& cells);

// Writes text to path (UTF-8). False, with the reason, when it cannot be written.
bool WriteTextFile(const QString& path, const QString& text, QString* error);

}  // namespace orvex
