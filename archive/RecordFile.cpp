// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SafeFiles.h"

namespace orvex::archive {

std::string ArchiveAsOutput(const std::string& location, const std::string& path)
{
    // A PostgreSQL location names no file, so only an archive kept in a file is compared with the
    // output path.
    if (!IsPostgresLocation(location) && IsOneOfTheInputs(path, {location}))
        return path + ": the archive itself";
    return {};
}

std::string ExportRecordsToFile(Archive& archive, const std::string& location, const ExportOptions& options,
                                const std::string& path)
{
    if (std::string refused = ArchiveAsOutput(location, path); !refused.empty())
        return refused;
    ReplacingFile target(path);
    // The duplicate lets fclose close its own descriptor while target keeps the one it later
    // commits; a target that failed to open gives -1 and the error below.
    const int fd = target.isOpen() ? ::dup(target.descriptor()) : -1;
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return target.error().empty() ? path + ": " + std::strerror(errno) : target.error();
    }
    bool written = false;
    try {
        OutputSink out(file);
        ExportRecords(archive, options, out);
        written = out.flush();
    } catch (...) {
        std::fclose(file);
        throw;
    }
    // A failing fclose means buffered bytes may not have reached the file, so the export counts as
    // unwritten and target is never committed.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        return path + ": cannot be written";
    if (!target.commit())
        return target.error();
    return {};
}

} // namespace orvex::archive
