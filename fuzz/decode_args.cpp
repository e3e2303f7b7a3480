// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode's command line: the input split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    try {
        (void)orvex::decode::ParseDecodeArguments(args);
    } catch (const orvex::ArgumentError&) {
    }
    return 0;
}
