// SPDX-License-Identifier: GPL-3.0-or-later
// Continue-on-error for handlers run from an event loop (the window's, the
// live layer's): a step that fails is skipped, and no exception leaves a slot
// or a port callback. Whoever debugs it still sees what was skipped: each
// caught exception is logged with a warning that names the step (function,
// file and line) and what it threw.
#pragma once

#include <QtGlobal>

#include <exception>
#include <source_location>

namespace orvex {

template <typename Step>
void Guarded(Step&& step, const std::source_location where = std::source_location::current())
{
    const auto skipped = [&where](const char* what) {
        qWarning("skipped a failing step in %s (%s:%u): %s", where.function_name(), where.file_name(),
                 static_cast<unsigned>(where.line()), what);
    };
    try {
        step();
    } catch (const std::exception& error) {
        skipped(error.what());
    } catch (...) {
        skipped("an exception of unknown type");
    }
}

} // namespace orvex
