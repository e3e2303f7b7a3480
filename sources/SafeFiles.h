// SPDX-License-Identifier: GPL-3.0-or-later
// Reading inputs honestly and writing outputs safely.
//
// Inputs: only regular files are opened (a FIFO, a device, a folder or a
// socket is refused before it is opened for reading), and a file whose size or
// modification time changes while it is read is reported.
//
// Outputs: written to a new temporary file in the target folder, then renamed
// over the name, so a symbolic link at that name is replaced, never written
// through, and a reader never sees half a file. An output that exists and is
// not a regular file (a device, a FIFO, standard output) is written in place
// and never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Why a path cannot be read as an input, in the system's words ("No such file
// or directory", "Permission denied", "Is a directory"), or "not a regular
// file (a FIFO)" and the like; nothing when it names a regular file. Links are
// followed. The file is not opened.
std::optional<std::string> InputPathProblem(const std::string& path);

// Whether a and b name the same file: the same device and inode after links
// are resolved. Paths that do not exist name no file.
bool SameFile(const std::string& a, const std::string& b);

// Whether a and b name one place: the same file (SameFile) when both exist;
// when neither exists yet, the same name in the same folder, the folders
// compared by device and inode after links. An empty name is no place.
bool SamePlace(const std::string& a, const std::string& b);

// The names SQLite keeps beside a database file while it is open: its
// write-ahead log, its shared memory and its rollback journal.
inline constexpr std::string_view kDatabaseCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// The one rule that keeps an output off its inputs: whether path, existing or
// not yet, is one of the inputs (SamePlace with any of them, or the same
// spelling where neither resolves). An input's companions (the input's name
// followed by one of kDatabaseCompanionSuffixes) count as the input: writing
// over an archive's write-ahead log loses its frames as surely as writing
// over the archive.
bool IsOneOfTheInputs(const std::string& path, const std::vector<std::string>& inputs);

// Each existing file named more than once in files (by any path), with the
// first name it was given and how often it was named, in the order the
// second naming came.
std::vector<std::pair<std::string, int>> RepeatedFiles(const std::vector<std::string>& files);

// A regular file opened for reading.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Why the file could not be opened or read (see InputPathProblem).
    const std::string& error() const { return m_error; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }
    // Up to buffer.size() bytes; 0 at the end or after an error.
    std::size_t read(std::span<std::uint8_t> buffer);
    // Reads on until buffer is full or the file ends: the bytes read.
    std::size_t readFull(std::span<std::uint8_t> buffer);
    // At a hole (a range of a sparse file the file system holds no data for,
    // which reads as zero bytes): moves past it and returns its length, as
    // if it had been read. 0 where data follows, or where the file system
    // cannot tell.
    std::uint64_t skipHole();
    // After the last read: whether the bytes read differ from the size at
    // opening, or the size or modification time changed since.
    bool changedWhileRead() const;

private:
    int m_fd = -1;
    std::string m_error;
    std::uint64_t m_size = 0;
    std::uint64_t m_read = 0;
    std::int64_t m_modifiedNs = 0;
};

// An output written to a temporary file beside its name, then renamed over it;
// or, when the name is an existing device, FIFO, socket or standard output or
// error, written in place (see writesInPlace).
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }
    // Whether the name is written in place: it exists and is not a regular
    // file or a folder. Such a name needs no permission to be replaced, and
    // commit() only closes it.
    bool writesInPlace() const { return m_inPlace; }
    // The temporary file, for writers that need a descriptor of their own
    // (dup it); commit() flushes and closes only this one.
    int descriptor() const { return m_fd; }
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view text);
    // Flushes, closes and renames the temporary file to the name. With
    // replace false an existing name is kept and the commit fails ("File
    // exists"). After a failed commit nothing is left behind.
    bool commit(bool replace = true);

private:
    void fail(const std::string& what, int error);
    std::string m_path;
    std::string m_temporary;
    std::string m_error;
    int m_fd = -1;
    bool m_inPlace = false;
    int m_slot = -1; // in the list of temporary files removed on a signal
};

// From here on SIGINT, SIGTERM and SIGHUP first remove the temporary files of
// the ReplacingFiles not yet committed and the files listed by a
// TemporaryFileListing, then end the program as the signal would have.
void RemoveTemporaryFilesOnSignals();

// A file made under a temporary name elsewhere than in a ReplacingFile (an
// archive being created, say), listed among the files a signal removes for
// as long as the object lives; it removes nothing itself. With companions,
// the file's kDatabaseCompanionSuffixes names are listed too. The name must
// be the program's own (it holds the process id, say): a signal removes
// whatever is there.
class TemporaryFileListing {
public:
    explicit TemporaryFileListing(const std::string& path, bool companions = false);
    ~TemporaryFileListing();
    TemporaryFileListing(const TemporaryFileListing&) = delete;
    TemporaryFileListing& operator=(const TemporaryFileListing&) = delete;

private:
    std::vector<int> m_slots;
};

// The name of a file for a message: control bytes (and bytes that are no
// UTF-8) written as \n, \t, \xNN, and a backslash as \\, so that the
// message stays one line and sends nothing to the terminal.
std::string PrintableName(std::string_view name);

// The system's reason for a failed write to standard output, as a message:
// "standard output: <reason>".
std::string StandardOutputProblem(int error);

// Writes text whole to standard output: an empty text, or why it failed
// (see StandardOutputProblem). For --help and --version.
std::string WriteStandardOutput(std::string_view text);

// A program's answer to --help or --version: text written to standard output,
// or "tool: <why not>" on standard error. Returns the exit status, 0 or 1.
int AnswerHelpOrVersion(std::string_view tool, std::string_view text);

// Writes bytes to path through a ReplacingFile. Returns an empty text, or why
// it failed ("<path>: <reason>").
std::string WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);
std::string WriteFileReplacing(const std::string& path, std::string_view text);

} // namespace orvex
