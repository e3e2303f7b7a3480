// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two decoder states hold the same records: the same counts, and in
// every kept record the same source, time and values.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "DecoderState.h"

namespace orvex::test {

inline void ExpectSameRecords(const DecoderState& a, const DecoderState& b)
{
    ASSERT_EQ(a.epsCount, b.epsCount);
    ASSERT_EQ(a.adcsCount, b.adcsCount);
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs})
        for (int k = 1; k <= RecordCount(a, kind); ++k) {
            const char* name = kind == TelemetryKind::Eps ? "EPS record " : "ADCS record ";
            const auto& x = RecordAt(a, kind, k);
            const auto& y = RecordAt(b, kind, k);
            EXPECT_EQ(x.source, y.source) << name << k;
            EXPECT_EQ(x.time, y.time) << name << k;
            EXPECT_EQ(x.values, y.values) << name << k;
        }
}

} // namespace orvex::test
