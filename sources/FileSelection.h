// The answer of the open-file dialog and what the menu actions make of it.
#pragma once

#include <string>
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
