// SPDX-License-Identifier: GPL-3.0-or-later
// Running the simulator from tests and reading what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFiles.h"

namespace orvex::simtest {

using scratch::Bytes;
using scratch::ReadBytes;
using scratch::ReadText;
using scratch::RunProgram;
using scratch::RunResult;
using scratch::ScratchDir;

// Built from the ORVEX_BIN_DIR macro given at compile time, so the tests run the simulator from
// the build tree.
inline const std::string kSimulator = ORVEX_BIN_DIR "/orvex-sim";

// One row of the simulator's truth CSV.
struct TruthRow {
    std::string kind; // "eps" or "adcs"
    int source = 0;
    // In half-second steps: the tests take seconds since the epoch times two, and turn a span of
    // raw times into time at 500 ms each.
    std::uint32_t rawTime = 0;
    std::string time;
    std::vector<std::string> cells; // parameter k at cells[k - 1]; empty for the other kind
};

// Splits at every comma with no quoting, so n commas give n + 1 cells; an empty line gives one
// empty cell.
inline std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (const char c : line) {
        if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

// Skips the first line as a header; a row must split into 78 cells, five before the 73 parameter
// cells, with cells[0] unread. A row of another count adds a non-fatal test failure and is
// dropped, so callers see fewer rows.
inline std::vector<TruthRow> ReadTruth(const std::string& path)
{
    std::istringstream in(ReadText(path));
    std::string line;
    std::vector<TruthRow> rows;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        const auto cells = SplitCsvLine(line);
        if (cells.size() != 5 + 73) {
            ADD_FAILURE() << "truth row with " << cells.size() << " cells: " << line;
            continue;
        }
        TruthRow row;
        row.kind = cells[1];
        row.source = std::stoi(cells[2]);
        row.rawTime = static_cast<std::uint32_t>(std::stoul(cells[3]));
        row.time = cells[4];
        row.cells.assign(cells.begin() + 5, cells.end());
        rows.push_back(row);
    }
    return rows;
}

} // namespace orvex::simtest
