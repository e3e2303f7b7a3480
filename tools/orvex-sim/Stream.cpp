// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orvex::sim {

// Loops until every byte is out, because write may accept only part of the buffer; each partial
// write advances data and shrinks size by the count it took.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal that interrupts write is retried, not reported as a failure.
            if (errno == EINTR)
                continue;
            throw IoError{name + ": " + std::strerror(errno)};
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Writes the stream to output and the truth CSV of its first pass to truth
// (when given). afterFirstPass runs once the first pass is written.
Totals WriteStream(const Options& options, const Output& output, ReplacingFile* truth,
                   const std::function<void()>& afterFirstPass)
{
    Totals totals;
    auto begin = Clock::now();
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> block;
    // The header starts the buffer only when a truth file is given; without one, writeRows just
    // clears an empty string.
    std::string rows = truth ? TruthCsvHeader() : std::string();
    const auto writeRows = [&] {
        if (truth && !truth->write(std::string_view(rows)))
            throw IoError{truth->error()};
        rows.clear();
    };
    bool first = true;
    do {
        Pass pass(options);
        // Truth rows are gathered on the first pass only, so looping adds no rows.
        while (pass.next(frame, first && truth ? &rows : nullptr)) {
            if (output.paced) {
                const std::size_t start = pass.frameStart();
                // done and end are stream offsets, and subtracting start maps them into this
                // frame's bytes; each slice waits until the pacer says it is due.
                for (std::size_t done = start; done < pass.size();) {
                    std::this_thread::sleep_until(begin + pass.pacer().dueOf(done));
                    const std::size_t end = pass.pacer().sliceEnd(done, kSlice);
                    WriteAll(output.fd, frame.data() + (done - start), end - done, output.name);
                    done = end;
                }
            } else {
                block.insert(block.end(), frame.begin(), frame.end());
                if (block.size() >= kBlockBytes) {
                    output.write(block);
                    block.clear();
                }
            }
            // Flushing at kBlockBytes keeps the row buffer bounded however long the run.
            if (rows.size() >= kBlockBytes)
                writeRows();
        }
        // The partial block goes out at each pass end, before the truth rows and afterFirstPass.
        if (!block.empty()) {
            output.write(block);
            block.clear();
        }
        if (first) {
            writeRows();
            totals = {pass.count(), pass.size()};
            if (afterFirstPass)
                afterFirstPass();
            first = false;
        }
        // Moving begin on by one pass's period makes the next pass's due times follow this pass.
        begin += pass.pacer().period(pass.size());
    } while (output.loop);
    return totals;
}

} // namespace orvex::sim
