// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSelection.h"

#include <filesystem>
#include <system_error>

#include "TelemetryFormat.h"

namespace orvex {

bool IsTextDumpName(std::string_view path)
{
    return FormatOfFileName(path) == TelemetryFormat::TextDump;
}

std::vector<FileRun> GroupFilesByKind(const std::vector<std::string>& paths)
{
    // The folder is the text before the last separator, empty for a bare name, so "a/x.txt" and
    // "b/y.txt" fall into separate runs although both are text dumps.
    const auto folderOf = [](const std::string& path) {
        const auto slash = path.rfind(kNativePathSeparator);
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    std::vector<FileRun> runs;
    for (const std::string& path : paths) {
        const bool text = IsTextDumpName(path);
        // A new run starts on the first path, on a change of kind or on a change of folder:
        // "d/a.txt", "d/b.txt", "d/c.kss" give two runs, the first holding two paths.
        if (runs.empty() || runs.back().textDumps != text ||
            folderOf(runs.back().paths.back()) != folderOf(path))
            runs.push_back({text, {}});
        runs.back().paths.push_back(path);
    }
    return runs;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When std::filesystem::absolute fails, the path is returned as given.
    return error ? path : absolute.lexically_normal().string();
}

std::vector<std::string> SelectionsOfPaths(const std::vector<std::string>& paths)
{
    const auto split = [](const std::string& path) {
        const auto slash = path.rfind(kNativePathSeparator);
        return slash == std::string::npos ? std::pair(std::string(), path)
                                          : std::pair(path.substr(0, slash), path.substr(slash + 1));
    };
    std::vector<std::string> selections;
    std::vector<std::string> part; // names of one selection
    std::string folder;
    // A single collected name becomes a plain joined path; several become the folder with each
    // name after a NUL, the form ListSelectedFiles splits again.
    const auto close = [&] {
        if (part.size() == 1) {
            selections.push_back(JoinPath(folder, part.front()));
        } else if (!part.empty()) {
            std::string text = folder;
            for (const std::string& name : part)
                text += '\0' + name;
            selections.push_back(std::move(text));
        }
        part.clear();
    };
    // The sum of the current selection's name sizes plus one NUL each; with a 10-byte folder, "a"
    // then "bc" give 2 then 5, and the check before "bc" is 10+2+2+1=15.
    std::size_t length = 0;
    for (const std::string& path : paths) {
        auto [pathFolder, name] = split(path);
        // A selection is closed before this name when the folder changes or when the folder and
        // names would pass kSelectionCapacity.
        if (!part.empty() &&
            (pathFolder != folder || folder.size() + length + name.size() + 1 > kSelectionCapacity)) {
            close();
            length = 0;
        }
        folder = std::move(pathFolder);
        length += name.size() + 1;
        part.push_back(std::move(name));
    }
    close();
    return selections;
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
    // Text without NUL is one full path and is returned as it is; an empty selection gives one
    // empty path.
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
