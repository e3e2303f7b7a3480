// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the input files of orvex-decode into one decoder state with the
// window's own readers, writing the chosen listing as the frames come.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "DecoderState.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "ReadError.h"

namespace orvex::decode {

struct DecodeResult {
    // The files that could not be read (or changed while they were read); the
    // others are decoded all the same.
    std::vector<ReadError> unreadable;
    // eps, adcs without --all-records: records of the kind the full store
    // left out.
    long long recordsLeftOut = 0;
    // alarms: the worst level of the episodes written; nothing when none.
    std::optional<LimitLevel> worstAlarm;
};

// Initialises the state, sets the SourceFilter, decodes every file in the
// order given and writes the listing to out; alarms are judged by limits.
//
// KISS logs and text dumps are read in blocks and the listing is written as
// the frames are decoded: a frame's bytes are dropped once its log line or
// hex row is written, so memory does not grow with the input. TNC streams are
// joined and decoded as the live receiver does, then listed from the state.
DecodeResult DecodeAndWrite(const DecodeOptions& options, const LimitsTable& limits, DecoderState& state,
                            OutputSink& out);

} // namespace orvex::decode
