// SPDX-License-Identifier: GPL-3.0-or-later
// Running orvex-decode (and orvex-sim, to make inputs) as programs, and
// reading what they wrote: lines, CSV, the simulator's truth file.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ScratchFiles.h"

namespace orvex::decodetest {

using scratch::Bytes;
using scratch::ReadBytes;
using scratch::ReadText;
using scratch::RunProgram;
using scratch::RunResult;
using scratch::ScratchDir;

inline const std::string kDecoder = ORVEX_BIN_DIR "/orvex-decode";
inline const std::string kSimulator = ORVEX_BIN_DIR "/orvex-sim";
inline const std::string kArchiver = ORVEX_BIN_DIR "/orvex-archive";

inline std::string Example(const std::string& name)
{
    return std::string(ORVEX_SOURCE_DIR) + "/examples/" + name;
}

// The sample pass in both formats.
inline const std::string kKss = Example("sample-pass.kss");
inline const std::string kTxt = Example("sample-pass.txt");

inline RunResult Decode(const std::vector<std::string>& args)
{
    return RunProgram(kDecoder, args);
}

// The output of a run that must succeed.
inline std::string DecodeOk(const std::vector<std::string>& args)
{
    const RunResult r = Decode(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

// Lines ended by LF; a text that does not end in LF fails the test.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    EXPECT_EQ(text.back(), '\n') << "the last line has no LF";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

using CsvRow = std::vector<std::string>;

// RFC 4180 records with LF line ends; fields in double quotes may hold
// commas, quotes (doubled) and line ends.
inline std::vector<CsvRow> ParseCsv(const std::string& text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        any = true;
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    EXPECT_FALSE(any) << "the last CSV record has no LF";
    return rows;
}

// One row of the simulator's truth CSV: what each simulated frame holds.
struct TruthRow {
    std::string kind; // "eps" or "adcs"
    std::string source;
    std::string time;
    std::vector<std::string> values; // parameter k at values[k - 1]; empty for the other kind
};

struct Truth {
    CsvRow header; // frame,kind,source,raw_time,time, then parameters 1 to 73
    std::vector<TruthRow> rows;

    std::vector<TruthRow> of(const std::string& kind, const std::string& source = "") const
    {
        std::vector<TruthRow> out;
        for (const TruthRow& row : rows)
            if (row.kind == kind && (source.empty() || row.source == source))
                out.push_back(row);
        return out;
    }
};

inline Truth ReadTruth(const std::string& path)
{
    const auto csv = ParseCsv(ReadText(path));
    Truth truth;
    if (csv.empty()) {
        ADD_FAILURE() << "empty truth file " << path;
        return truth;
    }
    truth.header = csv.front();
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const CsvRow& cells = csv[i];
        if (cells.size() != 5 + 73) {
            ADD_FAILURE() << "truth row with " << cells.size() << " cells";
            continue;
        }
        truth.rows.push_back({cells[1], cells[2], cells[4], CsvRow(cells.begin() + 5, cells.end())});
    }
    return truth;
}

} // namespace orvex::decodetest
