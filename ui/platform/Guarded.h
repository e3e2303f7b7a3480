// Continue-on-error for handlers the window runs from its event loop: a step
// that fails is skipped, and no exception leaves a slot or a port callback.
#pragma once

namespace orvex {

template <typename Step> void Guarded(Step&& step)
{
    try {
        step();
    } catch (...) {
        // skipped on purpose
    }
}

} // namespace orvex
