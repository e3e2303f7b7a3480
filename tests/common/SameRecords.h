// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two decoder states hold the same records: the same counts, and in
// every kept slot the same source, time and values.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "DecoderState.h"

namespace orvex::test {

inline void ExpectSameRecords(const DecoderState& a, const DecoderState& b)
{
    ASSERT_EQ(a.epsCount, b.epsCount);
    ASSERT_EQ(a.adcsCount, b.adcsCount);
    for (int k = 1; k <= a.epsCount; ++k) {
        const auto& x = a.EpsStore[static_cast<std::size_t>(k)];
        const auto& y = b.EpsStore[static_cast<std::size_t>(k)];
        EXPECT_EQ(x.source, y.source) << "EPS record " << k;
        EXPECT_EQ(x.time, y.time) << "EPS record " << k;
        EXPECT_EQ(x.values, y.values) << "EPS record " << k;
    }
    for (int k = 1; k <= a.adcsCount; ++k) {
        const auto& x = a.AdcsStore[static_cast<std::size_t>(k)];
        const auto& y = b.AdcsStore[static_cast<std::size_t>(k)];
        EXPECT_EQ(x.source, y.source) << "ADCS record " << k;
        EXPECT_EQ(x.time, y.time) << "ADCS record " << k;
        EXPECT_EQ(x.values, y.values) << "ADCS record " << k;
    }
}

} // namespace orvex::test
