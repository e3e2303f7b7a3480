// orvex-decode: decodes KISS logs, PDU text dumps or TNC streams with the
// window's own core and readers, and writes records, frame log, hex list,
// statistics or the TLM listing to standard output or a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "Arguments.h"
#include "Inputs.h"
#include "OutputWriters.h"

#ifndef ORVEX_VERSION
#define ORVEX_VERSION "unknown"
#endif

namespace {

using namespace orvex::decode;

constexpr const char* kTool = "orvex-decode";

int UsageFailure(const std::string& message)
{
    std::cerr << kTool << ": " << message << "\nTry '" << kTool << " --help'.\n";
    return 2;
}

// Whether path names the same file as one of the inputs.
bool IsAnInput(const std::string& path, const std::vector<std::string>& inputs)
{
    struct stat out {};
    if (::stat(path.c_str(), &out) != 0)
        return false;
    for (const std::string& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return true;
    }
    return false;
}

// The output file, made new; an existing one is replaced only when forced.
// Sets created when this run made the file.
std::FILE* OpenOutputFile(const std::string& path, bool force, bool& created, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST && force)
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        error = errno == EEXIST ? path + " exists; use --force to overwrite it"
                                : path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

const char* KindName(const DecodeOptions& options)
{
    return options.output->name == "eps" ? "EPS" : "ADCS";
}

} // namespace

int main(int argc, char** argv)
{
    DecodeOptions options;
    try {
        options = ParseDecodeArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        return UsageFailure(e.what());
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << kTool << ' ' << ORVEX_VERSION << '\n';
        return 0;
    }

    std::FILE* file = stdout;
    bool created = false;
    if (!options.outputFile.empty()) {
        if (IsAnInput(options.outputFile, options.files))
            return UsageFailure("the output " + options.outputFile + " is also an input");
        std::string error;
        file = OpenOutputFile(options.outputFile, options.force, created, error);
        if (!file) {
            std::cerr << kTool << ": " << error << '\n';
            return 1;
        }
    }

    // The state holds two stores of 1000 records: too big for the stack.
    auto state = std::make_unique<orvex::DecoderState>();
    orvex::OutputSink out(file);
    const DecodeResult result = DecodeAndWrite(options, *state, out);
    bool written = out.flush();
    if (file != stdout && std::fclose(file) != 0)
        written = false;

    for (const UnreadableFile& f : result.unreadable)
        std::cerr << kTool << ": " << f.path << ": " << f.reason << '\n';
    if (result.recordsLeftOut > 0)
        std::cerr << kTool << ": the " << KindName(options) << " store holds " << orvex::kStoreCapacity
                  << " records; " << result.recordsLeftOut << " further " << KindName(options)
                  << " records were left out (--all-records exports them all)\n";
    if (!written) {
        std::cerr << kTool << ": cannot write the output"
                  << (options.outputFile.empty() ? std::string() : " " + options.outputFile) << '\n';
        if (created)
            std::remove(options.outputFile.c_str());
        return 1;
    }
    return result.unreadable.empty() ? 0 : 1;
}
