// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of nconvert.
#pragma once

#include <optional>

#include <QImage>
#include <QStringList>

namespace orvex::nconvert {

struct Options {
    std::optional<QRgb> transparent;
    int colors = 256;
    bool quiet = false;
    bool deleteInput = false;
    QStringList files;
};

// What the command line asks for besides converting.
enum class Request { Convert, Help, Version };

// The help text.
const char* HelpText();

// The options; throws ArgumentError for a command line that cannot be
// understood. --help and --version anywhere win over everything else.
Options ParseArguments(const QStringList& args, Request& request);

} // namespace orvex::nconvert
