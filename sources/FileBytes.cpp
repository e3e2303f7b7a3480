/*
 * Reads a whole file into memory in 64 KiB chunks through C stdio, returning nothing when the path
 * is empty, the open fails or a read reports an error.
 */
#include "FileBytes.h"

#include <cstdio>
#include <memory>

namespace orvex {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short chunk means end of file or an error; ferror below tells which.
        if (n < sizeof chunk)
            break;
    }
    // A directory opens on some systems but fails on the first read.
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

} // namespace orvex
