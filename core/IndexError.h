// SPDX-License-Identifier: GPL-3.0-or-later
// An index outside what a buffer or a table holds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvex {

// Thrown by the field readers and the catalogue for an index outside low to
// high (inclusive). It says which index was asked for and which range there
// is; as a std::out_of_range it is caught by anyone who only knows that type.
class IndexError : public std::out_of_range {
public:
    // what: the thing indexed ("frame buffer index", "parameter index").
    IndexError(const std::string& what, std::int64_t index, std::int64_t low, std::int64_t high);

    std::int64_t index() const noexcept { return m_index; }
    std::int64_t low() const noexcept { return m_low; }
    std::int64_t high() const noexcept { return m_high; }

private:
    std::int64_t m_index;
    std::int64_t m_low;
    std::int64_t m_high;
};

} // namespace orvex
