// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini text applied to the defaults, with both path styles.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const orvex::PathStyle& style : {orvex::kPosixPathStyle, orvex::kWindowsPathStyle}) {
        orvex::Configuration config = orvex::DefaultConfiguration("/opt/orvex", style);
        orvex::ApplyConfigurationText(config, text, style);
    }
    return 0;
}
