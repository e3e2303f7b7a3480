// SPDX-License-Identifier: GPL-3.0-or-later
// The frame id list reads like the plain vector it replaces through any mix
// of appends, resizes and drops of the oldest rows, and keeps a sequence of
// consecutive ids as one run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "FrameIdList.h"
#include "SplitMix64.h"

using namespace orvex;

namespace {

void ExpectSame(const FrameIdList& list, const std::deque<FrameId>& model, int step)
{
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(list.empty(), model.empty());
    std::vector<FrameId> iterated(list.begin(), list.end());
    ASSERT_EQ(iterated, std::vector<FrameId>(model.begin(), model.end())) << "step " << step;
    for (std::size_t row = 0; row < model.size(); ++row)
        ASSERT_EQ(list[row], model[row]) << "row " << row << " step " << step;
    if (!model.empty()) {
        EXPECT_EQ(list.front(), model.front());
        EXPECT_EQ(list.back(), model.back());
    }
    EXPECT_THROW((void)list.at(model.size()), std::out_of_range);
}

TEST(FrameIdList, ReadsLikeAVectorThroughAppendsResizesAndDrops)
{
    SplitMix64 random{7};
    FrameIdList list;
    std::deque<FrameId> model;
    FrameId next = 0;
    std::uint64_t dropped = 0; // rows dropped from the front since clear()
    for (int step = 0; step < 3000; ++step) {
        switch (random.next() % 8) {
        case 0: // a jump: the hex list leaves out a repeated piece
            next += 1 + random.next() % 5;
            [[fallthrough]];
        case 1:
        case 2:
        case 3:
            list.push_back(next);
            model.push_back(next++);
            break;
        case 4: { // back to an earlier size, as a re-parse does
            const std::size_t rows = model.empty() ? 0 : random.next() % (model.size() + 1);
            list.resize(rows);
            model.resize(rows);
            break;
        }
        case 5: { // the oldest rows go
            const std::size_t rows = random.next() % 4;
            list.dropFront(rows);
            for (std::size_t k = 0; k < rows && !model.empty(); ++k, ++dropped)
                model.pop_front();
            break;
        }
        case 6: // an id again, as the log lists a piece once more
            if (!model.empty()) {
                list.push_back(model.back());
                model.push_back(model.back());
            }
            break;
        default:
            if (random.next() % 50 == 0) {
                list.clear();
                model.clear();
                dropped = 0;
            }
        }
        ExpectSame(list, model, step);
        // Rows count on through drops and resizes, even of every row: a
        // re-parse finds its place again by them.
        ASSERT_EQ(list.droppedRows(), dropped) << "step " << step;
        ASSERT_EQ(list.rowsSinceClear(), dropped + model.size()) << "step " << step;
    }
    list.resize(model.size() + 2); // growing adds id 0, as a vector does
    model.resize(model.size() + 2);
    ExpectSame(list, model, -1);
}

TEST(FrameIdList, ConsecutiveIdsTakeOneRun)
{
    FrameIdList list;
    for (FrameId id = 40; id < 100'040; ++id)
        list.push_back(id);
    EXPECT_EQ(list.runCount(), 1u);
    list.dropFront(99'000);
    EXPECT_EQ(list.size(), 1000u);
    EXPECT_EQ(list.front(), 99'040u);
    list.push_back(5); // a break starts a run
    EXPECT_EQ(list.runCount(), 2u);
    EXPECT_EQ(list.back(), 5u);
}

} // namespace
