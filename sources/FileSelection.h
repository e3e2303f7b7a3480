// SPDX-License-Identifier: GPL-3.0-or-later
// The answer of the open-file dialog and what the menu actions make of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum class DialogOutcome { FilesChosen, Cancelled, SelectionTooLong };

// The dialog's room for the returned names; a longer selection is too long.
inline constexpr std::size_t kSelectionCapacity = 32767;
inline constexpr const char* kTooManyFilesMessage = "too many files selected :-(";

// The selection text: a full path, or the directory followed by the file
// names, NUL-separated. The directory is joined to each name with the
// platform's separator. A selection without NUL is the only entry (also empty).
std::vector<std::string> ListSelectedFiles(const std::string& selection);

// The file-kind rule of the window and orvex-decode: a name ending in ".txt"
// (letters in any case) is a PDU text dump, any other a KISS log (a ".tnc"
// name too: see FormatOfFileName).
bool IsTextDumpName(std::string_view path);

// Files named together (command line, drop), in the runs they are read in:
// consecutive files of one kind (IsTextDumpName) in one folder, the folder
// being the part before the last separator.
struct FileRun {
    bool textDumps = false;
    std::vector<std::string> paths;
};
std::vector<FileRun> GroupFilesByKind(const std::vector<std::string>& paths);

// A path named on the command line or dropped, made absolute against the
// working folder, with "." and ".." resolved by name; its bytes are kept (a
// name need not be UTF-8) and no link is followed.
std::string AbsolutePath(const std::string& path);

// Paths named on the command line or dropped (absolute, spelled as the file
// system spells them, byte for byte: a name need not be UTF-8) as the
// selections that read them in order, each of one folder and within
// kSelectionCapacity: a path alone, or the folder followed by the names. Any
// number of files is read; "too many files" belongs to the dialog alone.
std::vector<std::string> SelectionsOfPaths(const std::vector<std::string>& paths);

// The platform's path separator.
#ifdef _WIN32
inline constexpr char kNativePathSeparator = '\\';
#else
inline constexpr char kNativePathSeparator = '/';
#endif

// Joins a directory and a file name with the platform's separator.
std::string JoinPath(const std::string& directory, const std::string& name);

// The directory as a prefix for file names: with separator appended unless
// it already ends in one (an empty directory gives the separator alone).
std::string DirectoryPrefix(const std::string& directory, char separator = kNativePathSeparator);

} // namespace orvex
