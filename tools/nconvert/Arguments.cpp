// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <string>

#include "ArgumentError.h"

namespace orvex::nconvert {

namespace {

// Returned as is by HelpText. ParseArguments also accepts "-help" as a third spelling of help,
// which this text does not list.
constexpr const char* kHelp =
    R"(Usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE...

Turns each bitmap FILE into an indexed PNG of the same name with the extension
.png, next to FILE; an earlier PNG of that name is replaced. The screenshot
button of orvex-telemetry starts it after saving the window as a bitmap.

  -out png              the output format; only png is written (required)
  -transpcolor R G B    make the colour R G B (0-255 each) fully transparent
  -colors N             at most N colours, 2 to 256 (default 256)
  -quiet                print nothing when a file was converted
  -D                    delete FILE once its PNG is written (never on failure)
  -h, --help            show this help
      --version         show the version

Exit status: 0 when every file was converted, 1 when one failed, 2 for bad
arguments.
)";

// The whole number after args[i], from low to high, as a user writes it
// ("16", "16.", "16.0"); steps i over it. Otherwise throws ArgumentError
// with message, about option.
int TakeWholeNumber(const QStringList& args, int& i, int low, int high, const std::string& option,
                    const char* message)
{
    // The value is nullopt when nothing follows args[i], so a trailing "-colors" throws the same
    // error as an unreadable or out-of-range number.
    const auto value =
        i + 1 < args.size() ? orvex::ReadWholeNumber(args[i + 1].toStdString(), low, high) : std::nullopt;
    if (!value) {
        throw orvex::ArgumentError(message, option);
    }
    // Steps over the number just read; the caller's loop increment then moves past it. For
    // example, "-transpcolor 240 240 240" with i at 3 leaves i at 6 after the three calls, and the
    // next option is read at 7.
    ++i;
    return static_cast<int>(*value);
}

} // namespace

const char* HelpText()
{
    return kHelp;
}

// The options; throws ArgumentError for a command line that cannot be
// understood. --help and --version anywhere win over everything else.
Options ParseArguments(const QStringList& args, Request& request)
{
    Options options;
    bool formatGiven = false;
    // Set before anything can throw, so a reused request never keeps Help or Version from an
    // earlier parse.
    request = Request::Convert;
    // This first pass starts after the program name in args[0] and checks only for help and
    // version. They therefore win even when other arguments would throw: "-colors 999 --help"
    // shows the help.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-help")) {
            request = Request::Help;
            return options;
        }
        if (arg == QLatin1String("--version")) {
            request = Request::Version;
            return options;
        }
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-out")) {
            // "PNG" is accepted as well, since the compare ignores case. A missing value after
            // -out throws the same error.
            if (i + 1 >= args.size() || args[i + 1].compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
                throw orvex::ArgumentError("-out: only png can be written", "-out");
            }
            formatGiven = true;
            // Skips the format word so it is not taken as an input file.
            ++i;
        } else if (arg == QLatin1String("-transpcolor")) {
            constexpr const char* kMessage = "-transpcolor needs three numbers from 0 to 255";
            const int r = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            const int g = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            const int b = TakeWholeNumber(args, i, 0, 255, "-transpcolor", kMessage);
            // A later -transpcolor replaces an earlier one; -colors likewise keeps the last value
            // given.
            options.transparent = qRgb(r, g, b);
        } else if (arg == QLatin1String("-colors")) {
            options.colors =
                TakeWholeNumber(args, i, 2, 256, "-colors", "-colors needs a number from 2 to 256");
        } else if (arg == QLatin1String("-quiet")) {
            options.quiet = true;
        } else if (arg == QLatin1String("-D")) {
            options.deleteInput = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            const std::string name = arg.toLocal8Bit().toStdString();
            throw orvex::ArgumentError("unknown option " + name, name);
        } else {
            options.files << arg;
        }
    }
    // Both checks come after the loop, so -out png may appear anywhere, even after the files.
    if (!formatGiven) {
        throw orvex::ArgumentError("-out png is required", "-out");
    }
    if (options.files.isEmpty()) {
        throw orvex::ArgumentError("no input file");
    }
    return options;
}

} // namespace orvex::nconvert
