// SPDX-License-Identifier: GPL-3.0-or-later
// A call made at most once an interval, the last one asked for never
// dropped: asked for again within the interval, it is made once the interval
// has passed since it was last made.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace orvex {

class PacedCall {
public:
    PacedCall(std::chrono::milliseconds interval, std::function<void()> call);

    // Makes the call now if the interval has passed since it was last made,
    // else once it has (a call already waiting is not asked for twice).
    void request();
    // Makes the call now; one waiting goes with it.
    void callNow();

private:
    std::chrono::milliseconds m_interval;
    std::function<void()> m_call;
    QTimer m_waiting;
    QElapsedTimer m_last;
};

} // namespace orvex
