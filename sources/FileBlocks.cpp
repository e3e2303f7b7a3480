#include "FileBlocks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace orvex {

bool ForEachFileBlock(const std::string& path,
                      const std::function<void(std::span<const std::uint8_t>)>& onBlock, std::string* reason)
{
    const auto fail = [&](int error) {
        if (reason)
            *reason = std::strerror(error);
        return false;
    };
    if (path.empty())
        return fail(ENOENT);
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return fail(errno);
    std::vector<std::uint8_t> block(kFileBlockSize);
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
        if (n > 0)
            onBlock(std::span<const std::uint8_t>(block.data(), n));
        if (n < block.size()) {
            // A directory opens on some systems but fails on the first read.
            if (std::ferror(file.get()))
                return fail(errno != 0 ? errno : EIO);
            return true;
        }
    }
}

} // namespace orvex
