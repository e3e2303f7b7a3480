// orvex-decode: decodes KISS logs, PDU text dumps or TNC streams with the
// window's own core and readers, and writes records, frame log, hex list or
// statistics to standard output.
#include <cstdio>
#include <iostream>
#include <memory>

#include "Arguments.h"
#include "Inputs.h"
#include "OutputWriters.h"

int main(int argc, char** argv)
{
    using namespace orvex::decode;
    DecodeOptions options;
    try {
        options = ParseDecodeArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "orvex-decode: " << e.what() << "\n\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }

    // The state holds two stores of 1000 records: too big for the stack.
    auto state = std::make_unique<orvex::DecoderState>();
    const std::vector<std::string> problems = DecodeInputs(options, *state);

    OutputSink out(stdout);
    WriteOutput(options.output, *state, out);
    const bool written = out.flush();

    for (const std::string& problem : problems)
        std::cerr << "orvex-decode: " << problem << '\n';
    if (!written) {
        std::cerr << "orvex-decode: cannot write the output\n";
        return 1;
    }
    return problems.empty() ? 0 : 1;
}
