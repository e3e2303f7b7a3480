// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBlocks.h"

#include "SafeFiles.h"

#include <vector>

namespace orvex {

bool ForEachFileBlock(const std::string& path,
                      const std::function<void(std::span<const std::uint8_t>)>& onBlock, std::string* reason,
                      const std::function<void(std::uint64_t zeros)>& onHole)
{
    InputFile file(path);
    if (!file.isOpen()) {
        if (reason)
            *reason = file.error();
        return false;
    }
    // One buffer is reused for every read, so memory stays fixed whatever the file's size; each
    // span given to onBlock is overwritten by the next read.
    std::vector<std::uint8_t> block(kFileBlockSize);
    for (;;) {
        // Holes are looked for only when onHole is given; otherwise their zeros arrive as ordinary
        // blocks.
        if (onHole)
            if (const std::uint64_t zeros = file.skipHole())
                onHole(zeros);
        const std::size_t n = file.read(block);
        // A read of zero bytes ends the loop both at end of file and on error; the check below
        // tells the two apart.
        if (n == 0)
            break;
        onBlock(std::span<const std::uint8_t>(block.data(), n));
    }
    if (!file.error().empty()) {
        if (reason)
            *reason = file.error();
        return false;
    }
    // A changed file still counts as read: true is returned, and the reason is set only when one
    // was asked for.
    if (file.changedWhileRead() && reason)
        *reason = kChangedWhileRead;
    return true;
}

} // namespace orvex
