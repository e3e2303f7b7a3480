// SPDX-License-Identifier: GPL-3.0-or-later
// A handler step that throws is skipped by Guarded, which logs "skipped a
// failing step". The widget tests' main fails the test that logs one, unless
// the test declares, with an ExpectSkippedSteps in scope, that it expects it.
#pragma once

namespace orvex::test {

// Set while a test expects failing steps to be skipped.
inline int g_expectedSkips = 0;
// Skipped steps logged while expected, since the last ExpectSkippedSteps began.
inline int g_skippedSteps = 0;

class ExpectSkippedSteps {
public:
    ExpectSkippedSteps()
    {
        ++g_expectedSkips;
        g_skippedSteps = 0;
    }
    ~ExpectSkippedSteps() { --g_expectedSkips; }
    ExpectSkippedSteps(const ExpectSkippedSteps&) = delete;
    ExpectSkippedSteps& operator=(const ExpectSkippedSteps&) = delete;
    // How many were skipped since this began.
    int count() const { return g_skippedSteps; }
};

} // namespace orvex::test
