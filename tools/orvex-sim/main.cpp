// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-sim: writes simulated ORVEX telemetry as a KISS log, a PDU text dump
// or a raw TNC stream, to a file, standard output, a serial device or a TCP
// client (a software TNC's KISS port).
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ArgumentError.h"
#include "Arguments.h"
#include "SafeFiles.h"
#include "SerialDevice.h"
#include "Stream.h"
#include "TcpServer.h"
#include "orvex_version.h"

namespace {

using namespace orvex;
using namespace orvex::sim;

// Files this run made new: removed again when the run fails.
std::vector<std::string> g_created;

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void CloseOutput(int fd, const std::string& name)
{
    if (fd == STDOUT_FILENO)
        return;
    if (::close(fd) != 0)
        throw IoError{name + ": " + std::strerror(errno)};
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        Request request = Request::Simulate;
        options = ParseArguments(argc, argv, request);
        if (request != Request::Simulate) {
            const std::string text =
                request == Request::Help ? std::string(UsageText()) : ToolVersionLine("orvex-sim") + '\n';
            if (const std::string problem = WriteStandardOutput(text); !problem.empty()) {
                std::cerr << "orvex-sim: " << problem << '\n';
                return 1;
            }
            return 0;
        }
    } catch (const ArgumentError& e) {
        return ReportArgumentError("orvex-sim", e.what());
    }
    RemoveTemporaryFilesOnSignals();

    // The frames are made, written and forgotten one at a time.
    if (!options.listen.empty()) {
        Totals totals;
        try {
            const int server = ListenOn(options.listen);
            totals = Serve(server, options);
            ::close(server);
        } catch (const IoError& e) {
            std::cerr << "orvex-sim: " << PrintableName(e.message) << '\n';
            return 1;
        }
        std::cerr << "orvex-sim: " << totals.frames << " frames, " << totals.bytes << " bytes\n";
        return 0;
    }

    int out = -1;
    Totals totals;
    try {
        const bool toFile = options.device.empty() && options.output != "-";
        // Files are written to a temporary file beside the name, then renamed
        // over it: a link at the name is replaced, never written through, and
        // an old file stays until the new one is complete, paced or not. A
        // device, a FIFO or standard output named as a file is written in place.
        std::optional<ReplacingFile> truthFile;
        std::optional<ReplacingFile> outFile;
        const bool paced = options.realtime || options.pace == sim::Pace::Real;
        if (!options.truth.empty())
            truthFile.emplace(options.truth);
        if (toFile)
            outFile.emplace(options.output);
        // Both names are checked before either file is written.
        for (const auto* file : {&truthFile, &outFile}) {
            const std::string& path = file == &truthFile ? options.truth : options.output;
            if (*file && !(*file)->writesInPlace() && !options.force && Exists(path))
                throw IoError{path + " exists; use --force to overwrite it"};
            if (*file && !(*file)->isOpen())
                throw IoError{(*file)->error()};
        }
        // The truth file is complete with the first pass of the stream.
        const auto commitTruth = [&] {
            if (!truthFile)
                return;
            const bool existed = Exists(options.truth);
            if (!truthFile->commit(options.force))
                throw IoError{truthFile->error()};
            if (!existed)
                g_created.push_back(options.truth);
        };
        ReplacingFile* truth = truthFile ? &*truthFile : nullptr;
        if (outFile) {
            const Output output{[&](std::span<const std::uint8_t> bytes) {
                                    if (!outFile->write(bytes))
                                        throw IoError{outFile->error()};
                                },
                                outFile->descriptor(), options.output, paced, false};
            totals = WriteStream(options, output, truth, commitTruth);
            if (!outFile->commit(options.force))
                throw IoError{outFile->error()};
        } else {
            const std::string outName = options.device.empty() ? "standard output" : options.device;
            out = !options.device.empty() ? OpenSerialDevice(options.device) : STDOUT_FILENO;
            const Output output{[&](std::span<const std::uint8_t> bytes) {
                                    WriteAll(out, bytes.data(), bytes.size(), outName);
                                },
                                out, outName, !options.device.empty() || paced, options.loop};
            totals = WriteStream(options, output, truth, commitTruth);
            if (!options.device.empty())
                ::tcdrain(out);
            const int fd = out;
            out = -1;
            CloseOutput(fd, outName);
        }
    } catch (const IoError& e) {
        if (out >= 0 && out != STDOUT_FILENO)
            ::close(out);
        for (const std::string& path : g_created)
            ::unlink(path.c_str());
        std::cerr << "orvex-sim: " << PrintableName(e.message) << '\n';
        return 1;
    }
    std::cerr << "orvex-sim: " << totals.frames << " frames, " << totals.bytes << " bytes\n";
    return 0;
}
