// SPDX-License-Identifier: GPL-3.0-or-later
// The summaries of a parameter per series worked out the plain way from the
// rows that orvex-archive export lists, to hold the history against.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveImport.h"
#include "ArchiveTestSupport.h"
#include "HistoryQuery.h"
#include "IsoTime.h"
#include "NumberText.h"

namespace orvex::archivetest {

using archive::SeriesBy;
using archive::SeriesSummary;

// The summary of one parameter per series, worked out from the export's CSV
// (time column in ISO form) the plain way.
inline std::map<int, SeriesSummary> SummariesFromExport(const std::string& csv, const ParameterRow& param,
                                                        SeriesBy by)
{
    const std::vector<std::string> lines = TextLines(csv);
    auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');)
            out.push_back(cell);
        return out;
    };
    const std::vector<std::string> header = cells(lines.at(0));
    const auto column = std::find(header.begin(), header.end(), CaptionWithUnit(param)) - header.begin();
    EXPECT_LT(static_cast<std::size_t>(column), header.size());
    std::map<int, SeriesSummary> summaries;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const std::vector<std::string> row = cells(lines[i]);
        const int series = archive::SeriesOfSource(std::stoi(row[1]), by);
        const std::optional<MissionTime> time = ParseIsoTime(row[2]);
        EXPECT_TRUE(time) << row[2];
        summaries[series].add(*time, *ReadNumber(row[static_cast<std::size_t>(column)]));
    }
    return summaries;
}

} // namespace orvex::archivetest
