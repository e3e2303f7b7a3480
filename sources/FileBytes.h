// Whole files as bytes, for the readers and the tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// The file's bytes, or nothing when it cannot be opened or read (missing,
// empty path, a directory, no permission). An empty file gives no bytes.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);

} // namespace orvex
