// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacedCall.h"

namespace orvex {

PacedCall::PacedCall(std::chrono::milliseconds interval, std::function<void()> call)
    : m_interval(interval), m_call(std::move(call))
{
    // Single-shot, so a waiting call is made once; the lambda's context is the timer, so it ends
    // with the object.
    m_waiting.setSingleShot(true);
    QObject::connect(&m_waiting, &QTimer::timeout, &m_waiting, [this] { callNow(); });
}

void PacedCall::request()
{
    // A call already waiting covers this request too.
    if (m_waiting.isActive())
        return;
    const qint64 interval = m_interval.count();
    // A call never yet made counts as a full interval ago, so the first request calls at once.
    // With 1000 ms and a call 300 ms ago, the timer waits 700 ms.
    const qint64 since = m_last.isValid() ? m_last.elapsed() : interval;
    if (since >= interval)
        callNow();
    else
        m_waiting.start(static_cast<int>(interval - since));
}

void PacedCall::callNow()
{
    // Stopping the timer drops any waiting call; restarting m_last before m_call makes a request
    // from inside the call wait a full interval.
    m_waiting.stop();
    m_last.start();
    m_call();
}

} // namespace orvex
