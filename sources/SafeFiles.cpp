// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeFiles.h"

#include "FileBlocks.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

// Turns an errno value into the system's own message text ("No such file or directory"), the
// wording every reason in these readers and writers uses.
std::string SystemReason(int error)
{
    return std::strerror(error);
}

// Nothing for a regular file; otherwise the reason it cannot be read as one. A directory gets the
// system's EISDIR message; FIFOs, character or block devices and sockets get their kind in
// parentheses.
std::optional<std::string> KindProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISDIR(mode))
        return SystemReason(EISDIR);
    if (S_ISFIFO(mode))
        return "not a regular file (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    return "not a regular file";
}

// The modification time as one nanosecond count, so that a change within the same second still
// differs.
std::int64_t ModifiedNs(const struct stat& info)
{
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The folder part of a path ("." for a bare name) and the name part.
std::pair<std::string, std::string> SplitFolder(const std::string& path)
{
    // Examples: "a" gives (".", "a"), "/a" gives ("/", "a"), "x/y/" gives ("x/y", "") with an
    // empty name, which PlaceOf rejects.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Where a name leads: the file's device and inode when it exists; for a name
// that does not exist yet, its folder's device and inode and the name in it.
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty for an existing file
    bool operator==(const Place&) const = default;
};

// An existing name gives its own device and inode. Only ENOENT falls back to the folder:
// "logs/new.txt" gives the logs folder's device and inode plus "new.txt". Any other stat error, an
// empty path, a name of "." or "..", or a folder that is missing or not a directory gives nothing.
std::optional<Place> PlaceOf(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return Place{info.st_dev, info.st_ino, {}};
    if (errno != ENOENT)
        return std::nullopt;
    const auto [folder, name] = SplitFolder(path);
    if (name.empty() || name == "." || name == ".." || ::stat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Place{info.st_dev, info.st_ino, name};
}

// The temporary files of uncommitted ReplacingFiles, for a signal handler to
// remove: fixed slots, so that the handler touches no allocation. A file whose
// name does not fit, or that finds every slot taken, is just not listed.
constexpr int kTemporarySlots = 32;
// taken claims the slot among writers; used tells the handler that path is complete and may be
// removed.
struct TemporarySlot {
    std::atomic<bool> used{false};
    std::atomic<bool> taken{false};
    char path[PATH_MAX]{};
};
TemporarySlot g_temporaries[kTemporarySlots];

// Returns the slot index, or -1 when the name does not fit PATH_MAX with its terminator or all 32
// slots are taken. The path is copied before used is set, so the handler never reads a
// half-written name.
int ListTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        bool expected = false;
        if (g_temporaries[i].taken.compare_exchange_strong(expected, true)) {
            std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
            g_temporaries[i].used.store(true);
            return i;
        }
    }
    return -1;
}

void UnlistTemporary(int& slot)
{
    if (slot < 0)
        return;
    // used is cleared before taken, so the handler stops seeing the name before another file can
    // claim the slot and overwrite it. slot becomes -1, so a second unlisting does nothing.
    g_temporaries[slot].used.store(false);
    g_temporaries[slot].taken.store(false);
    slot = -1;
}

// Removes every listed temporary, then restores the default action and raises the signal again, so
// the process still ends with that signal's usual result.
extern "C" void RemoveTemporariesAndEnd(int signal)
{
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.used.load())
            ::unlink(slot.path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Whether an existing file is one of the program's standard output or error:
// that descriptor is written, not the name opened again.
int StandardStreamOf(const struct stat& info)
{
    // Compared by device and inode, so a name such as /dev/stdout, or any other name reaching the
    // same file, is recognised. Returns the descriptor, or -1.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::fstat(fd, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino)
            return fd;
    }
    return -1;
}

} // namespace

TemporaryFileListing::TemporaryFileListing(const std::string& path, bool companions)
{
    // A slot of -1 (name too long or no slot free) is kept too; unlisting skips it.
    m_slots.push_back(ListTemporary(path));
    if (companions)
        for (const std::string_view suffix : kDatabaseCompanionSuffixes)
            m_slots.push_back(ListTemporary(path + std::string(suffix)));
}

// Each listed name leaves its slot; the files themselves are not removed here.
TemporaryFileListing::~TemporaryFileListing()
{
    for (int& slot : m_slots)
        UnlistTemporary(slot);
}

void RemoveTemporaryFilesOnSignals()
{
    struct sigaction action {};
    // sa_flags stays zero, so no SA_RESTART: a blocking call in progress fails with EINTR, which
    // the loops in this file retry.
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

std::string PrintableName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    auto escape = [&](unsigned char byte) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    };
    // Examples: a byte 0x01 becomes "\x01", a backslash "\\", "é" (C3 A9) stays as it is, and the
    // C1 control C2 85 becomes "\xC2\x85", since the lone continuation byte 85 is escaped on the
    // next pass.
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte >= 0x80) {
            // A whole UTF-8 sequence is kept, unless it is a C1 control.
            const std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                                       : byte >= 0xE0                 ? 3
                                       : byte >= 0xC2 && byte <= 0xDF ? 2
                                                                      : 0;
            // Bytes F5 to FF, which the chain above rates as length 3, are excluded here; C0, C1
            // and stray continuation bytes have length 0. All of them are escaped one byte at a
            // time.
            bool whole = length > 0 && byte < 0xF5 && i + length <= name.size();
            for (std::size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
            const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
            if (!whole || c1) {
                escape(byte);
            } else {
                out.append(name.substr(i, length));
                i += length;
                continue;
            }
        } else {
            out += static_cast<char>(byte);
        }
        ++i;
    }
    return out;
}

std::string StandardOutputProblem(int error)
{
    return "standard output: " + SystemReason(error);
}

std::string WriteStandardOutput(std::string_view text)
{
    // Short writes go on from where they stopped and EINTR retries. A write of 0 bytes is reported
    // as EIO so the loop cannot spin. Empty result means all was written.
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return StandardOutputProblem(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Returns the exit status: 0 when the text was written, else 1, with "<tool>: standard output:
// <reason>" on standard error.
int AnswerHelpOrVersion(std::string_view tool, std::string_view text)
{
    const std::string problem = WriteStandardOutput(text);
    if (problem.empty())
        return 0;
    const std::string line = std::string(tool) + ": " + problem + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 1;
}

std::optional<std::string> InputPathProblem(const std::string& path)
{
    // An empty path is reported as a missing file. stat follows links, so a link to a regular file
    // passes.
    if (path.empty())
        return SystemReason(ENOENT);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return SystemReason(errno);
    return KindProblem(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b)
{
    const auto first = PlaceOf(a);
    const auto second = PlaceOf(b);
    // Only two existing names count; two spellings of a name not yet made are the same place, not
    // the same file.
    return first && second && first->name.empty() && *first == *second;
}

bool SamePlace(const std::string& a, const std::string& b)
{
    const auto first = PlaceOf(a);
    const auto second = PlaceOf(b);
    // Also true for two spellings of one name not yet made, such as "out.txt" and "./out.txt",
    // since both give the same folder and name.
    return first && second && *first == *second;
}

bool IsOneOfTheInputs(const std::string& path, const std::vector<std::string>& inputs)
{
    // The exact string is compared first, so a match needs no stat when the names are spelled
    // alike.
    const auto same = [&](const std::string& input) { return input == path || SamePlace(input, path); };
    for (const std::string& input : inputs) {
        if (input.empty())
            continue;
        if (same(input))
            return true;
        for (const std::string_view suffix : kDatabaseCompanionSuffixes)
            if (same(input + std::string(suffix)))
                return true;
    }
    return false;
}

std::vector<std::pair<std::string, int>> RepeatedFiles(const std::vector<std::string>& files)
{
    std::map<std::pair<dev_t, ino_t>, std::pair<std::string, int>> seen;
    std::vector<std::pair<dev_t, ino_t>> order;
    // Names that cannot be stat'ed are skipped. Each device and inode keeps the first path seen
    // and counts every sighting; it enters order at its second. Example: a, b (a hard link to a),
    // a gives one entry ("a", 3).
    for (const std::string& path : files) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;
        auto [it, added] = seen.try_emplace({info.st_dev, info.st_ino}, path, 0);
        if (++it->second.second == 2)
            order.push_back(it->first);
    }
    std::vector<std::pair<std::string, int>> repeated;
    for (const auto& key : order)
        repeated.push_back(seen[key]);
    return repeated;
}

InputFile::InputFile(const std::string& path)
{
    if (const auto problem = InputPathProblem(path)) {
        m_error = *problem;
        return;
    }
    // Non-blocking, so that a FIFO put in the file's place since the check
    // cannot hang the open; the kind is checked again on what was opened.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = SystemReason(errno);
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = SystemReason(errno);
    } else if (const auto problem = KindProblem(info.st_mode)) {
        m_error = *problem;
    } else {
        m_size = static_cast<std::uint64_t>(info.st_size);
        m_modifiedNs = ModifiedNs(info);
        // Blocking is restored for a regular file, so later reads wait as ordinary reads do.
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer)
{
    // Returns 0 at the end, on an empty buffer and on an error; only error() tells them apart.
    // m_read counts every byte returned for changedWhileRead.
    if (m_fd < 0 || buffer.empty())
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n >= 0) {
            m_read += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            m_error = SystemReason(errno);
            return 0;
        }
    }
}

std::size_t InputFile::readFull(std::span<std::uint8_t> buffer)
{
    std::size_t have = 0;
    // Stops at the first 0, so a short count means the end of the file or an error.
    while (have < buffer.size()) {
        const std::size_t n = read(buffer.subspan(have));
        if (n == 0)
            break;
        have += n;
    }
    return have;
}

// From the current offset, seeks to the next data and returns the bytes passed over, which read as
// zeros. Example: at 4096 with data at 1 MiB, 1044480 are skipped. They go into m_read so that a
// full read still totals m_size.
std::uint64_t InputFile::skipHole()
{
    if (m_fd < 0)
        return 0;
#if defined(SEEK_DATA)
    const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
    if (here < 0 || static_cast<std::uint64_t>(here) >= m_size)
        return 0;
    off_t data = ::lseek(m_fd, here, SEEK_DATA);
    if (data < 0) {
        // ENXIO means no data after the offset: the hole runs to the end. Any other failure
        // restores the offset and skips nothing.
        if (errno != ENXIO) {
            ::lseek(m_fd, here, SEEK_SET);
            return 0;
        }
        data = static_cast<off_t>(m_size); // a hole up to the end
        if (::lseek(m_fd, data, SEEK_SET) != data) {
            ::lseek(m_fd, here, SEEK_SET);
            return 0;
        }
    }
    if (data <= here)
        return 0;
    const auto skipped = static_cast<std::uint64_t>(data - here);
    m_read += skipped;
    return skipped;
#else
    return 0;
#endif
}

bool InputFile::changedWhileRead() const
{
    if (m_fd < 0)
        return false;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return true;
    // True when the file was not read exactly to its opening size (an early stop counts too), when
    // its size or time changed, or when fstat fails.
    return m_read != m_size || static_cast<std::uint64_t>(info.st_size) != m_size ||
           ModifiedNs(info) != m_modifiedNs;
}

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path))
{
    if (m_path.empty()) {
        fail("", ENOENT);
        return;
    }
    // An existing device, FIFO or socket is written in place: renaming over
    // it would replace the node, not feed it. So is the file that standard
    // output or error goes to (/dev/stdout), through that descriptor.
    struct stat existing {};
    if (::stat(m_path.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
        const int stream = StandardStreamOf(existing);
        if (stream >= 0 || !S_ISREG(existing.st_mode)) {
            m_inPlace = true;
            // The duplicate takes a descriptor of at least 3, so it never takes the number of a
            // standard stream, and closing it later leaves the stream open.
            m_fd = stream >= 0 ? ::fcntl(stream, F_DUPFD_CLOEXEC, 3)
                               : ::open(m_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (m_fd < 0)
                fail("", errno);
            return;
        }
    }
    const auto [folder, name] = SplitFolder(m_path);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "out/a.csv" this makes "out/.a.csv.tmp<pid>-0"; a file in "/" is "/.<name>…", not
        // "//.<name>…". Up to 100 names are tried while the name already exists.
        m_temporary = (folder == "/" ? std::string() : folder) + "/." + name + ".tmp" +
                      std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // Listed before it exists: a signal between the two finds the name.
        // The name holds our process id, so it is nobody else's file.
        m_slot = ListTemporary(m_temporary);
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        UnlistTemporary(m_slot);
        if (errno != EEXIST)
            break;
    }
    m_temporary.clear();
    fail("", errno);
}

// An uncommitted temporary is removed here; a committed one has an empty name and stays.
ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    UnlistTemporary(m_slot);
}

// Only the first error is kept, as "<path>: <reason>". The descriptor is closed and any temporary
// removed, so every later write and commit return false.
void ReplacingFile::fail(const std::string& what, int error)
{
    if (m_error.empty())
        m_error = m_path + ": " + (what.empty() ? "" : what + ": ") + SystemReason(error);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    UnlistTemporary(m_slot);
}

bool ReplacingFile::write(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    // Short writes continue from where they stopped. An empty write on an open file succeeds;
    // after a failure every write returns false.
    while (left > 0 && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("", errno);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

bool ReplacingFile::write(std::string_view text)
{
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ReplacingFile::commit(bool replace)
{
    if (m_fd < 0)
        return false;
    if (m_inPlace) {
        // Written in place, nothing is renamed; a close interrupted by a signal counts as done.
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0 && errno != EINTR) {
            fail("", errno);
            return false;
        }
        return true;
    }
    // EINVAL and EROFS are passed over, as for files that cannot be synced, so writing to them
    // still commits.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        fail("", errno);
        return false;
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        fail("", errno);
        return false;
    }
    if (replace) {
        // rename() replaces a link at the name; it never follows it.
        if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            fail("", errno);
            return false;
        }
    } else {
        // A hard link fails when the name exists, whatever it is. Where the
        // file system has no hard links, the name is checked, then renamed to.
        if (::link(m_temporary.c_str(), m_path.c_str()) == 0) {
            ::unlink(m_temporary.c_str());
        } else {
            // errno is saved because lstat and rename below may change it. With links unsupported,
            // a name found by lstat is reported as EEXIST, so the existing file is never replaced.
            const int error = errno;
            struct stat info {};
            const bool noLinks = error == EPERM || error == EOPNOTSUPP || error == EMLINK;
            if (!noLinks || ::lstat(m_path.c_str(), &info) == 0) {
                fail("", noLinks ? EEXIST : error);
                return false;
            }
            if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
                fail("", errno);
                return false;
            }
        }
    }
    // The temporary is now the file at the path: cleared so that the destructor does not remove
    // it.
    m_temporary.clear();
    UnlistTemporary(m_slot);
    return true;
}

// Returns an empty string on success, or the first "<path>: <reason>". On failure the temporary is
// removed when file goes out of scope and any existing file at the path stays as it was.
std::string WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes)
{
    ReplacingFile file(path);
    if (file.write(bytes) && file.commit())
        return {};
    return file.error();
}

std::string WriteFileReplacing(const std::string& path, std::string_view text)
{
    return WriteFileReplacing(path,
                              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace orvex
