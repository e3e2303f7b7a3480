// SPDX-License-Identifier: GPL-3.0-or-later
// What the live source's indicators show, as states: the window gives each
// state its colour and words, a program without a window its own.
#pragma once

namespace orvex {

// The port and the archive indicators.
enum class IndicatorState {
    Idle,      // port: not receiving; archive: no frame written yet (or off)
    Receiving, // port: the transport delivers; archive: frames are written
    Stale,     // port: open, but no frame came for the stale seconds
    Failing,   // port: receiving but not open; archive: the last write failed
};

// The capture: off, written, or failed.
enum class CaptureState { Off, Writing, Failed };

} // namespace orvex
