// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSelection.h"

#include "TelemetryWriters.h"

namespace orvex {

bool IsTextDumpName(std::string_view path)
{
    return HasSuffixIgnoringCase(path, ".txt");
}

std::vector<FileRun> GroupFilesByKind(const std::vector<std::string>& paths)
{
    const auto folderOf = [](const std::string& path) {
        const auto slash = path.rfind(kNativePathSeparator);
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    std::vector<FileRun> runs;
    for (const std::string& path : paths) {
        const bool text = IsTextDumpName(path);
        if (runs.empty() || runs.back().textDumps != text ||
            folderOf(runs.back().paths.back()) != folderOf(path))
            runs.push_back({text, {}});
        runs.back().paths.push_back(path);
    }
    return runs;
}

std::string JoinPath(const std::string& directory, const std::string& name)
{
    // One separator, whatever the directory ends in (the dialog never ends it in one).
    std::string path = directory;
    path += kNativePathSeparator;
    path += name;
    return path;
}

std::string DirectoryPrefix(const std::string& directory, char separator)
{
    std::string prefix = directory;
    if (prefix.empty() || prefix.back() != separator)
        prefix += separator;
    return prefix;
}

std::vector<std::string> ListSelectedFiles(const std::string& selection)
{
    if (selection.find('\0') == std::string::npos)
        return {selection};

    // Directory, then the names; one NUL is appended so that the last name ends in one too.
    const std::string text = selection + '\0';
    std::vector<std::string> pieces;
    std::size_t p = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', p);
        if (nul == std::string::npos)
            break;
        pieces.push_back(text.substr(p, nul - p));
        p = nul + 1;
    }
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < pieces.size(); ++i)
        paths.push_back(JoinPath(pieces.front(), pieces[i]));
    return paths;
}

} // namespace orvex
