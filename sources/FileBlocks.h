// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file in blocks, so that a reader's memory does not grow with the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace orvex {

inline constexpr std::size_t kFileBlockSize = std::size_t{1} << 20;
inline constexpr const char* kChangedWhileRead = "changed while it was read";

// Hands the file's bytes to onBlock in order, in blocks of at most
// kFileBlockSize bytes. Only a regular file is opened (see InputFile). False
// when the file cannot be opened or read (missing, empty path, a directory, a
// FIFO or device, no permission); reason then says why, in the system's words
// ("No such file or directory"). Blocks handed out before a read error stay
// handed out. A file whose size or time changed while it was read gives true
// with the reason kChangedWhileRead.
//
// With onHole, a hole of a sparse file (a range that reads as zero bytes and
// takes no disk) is not read: onHole gets its length instead, at its place
// among the blocks, so that a reader for which zeros cost nothing reads a
// file of a terabyte of holes at once.
bool ForEachFileBlock(const std::string& path,
                      const std::function<void(std::span<const std::uint8_t>)>& onBlock,
                      std::string* reason = nullptr,
                      const std::function<void(std::uint64_t zeros)>& onHole = {});

} // namespace orvex
