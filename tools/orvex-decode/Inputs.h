// Reading the input files of orvex-decode into one decoder state with the
// window's own readers.
#pragma once

#include <string>
#include <vector>

#include "Arguments.h"
#include "DecoderState.h"

namespace orvex::decode {

// Initialises the state, sets the SourceFilter and decodes every file in the
// order given. Returns one line per file that could not be read or changed
// while it was read ("<path>: <reason>"); the others are decoded all the same.
std::vector<std::string> DecodeInputs(const DecodeOptions& options, DecoderState& state);

} // namespace orvex::decode
