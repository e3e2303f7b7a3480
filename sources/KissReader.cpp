// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissReader.h"

#include <algorithm>
#include <system_error>

#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "ReaderSteps.h"
#include "SafeFiles.h"

namespace orvex {

void PlaceKissFrame(DecoderState& state, std::span<const std::uint8_t> frame)
{
    PlaceKissFrame(state, KissFrameView{frame.first(std::min(frame.size(), kKissKeptBytes)), frame.size()});
}

void PlaceKissFrame(DecoderState& state, const KissFrameView& frame)
{
    // Position j (1-based, the command byte first) goes to index j; positions
    // from 611 on have no slot. Index 0 keeps what an earlier frame left.
    const std::size_t stored = std::min<std::size_t>(frame.kept.size(), kKissKeptBytes);
    std::copy_n(frame.kept.begin(), stored, state.FrameBuffer.begin() + 1);
    state.frameLength = FrameLengthOf(frame.length);
}

bool DecodeKissFrame(DecoderState& state, const KissFrameView& frame)
{
    // A frame with command byte 9 leaves the frame buffer as it was: what a
    // short data frame reads past its end comes from the data frame before
    // it, with or without reception-time frames between them, so a capture
    // reads back to what was decoded live.
    if (frame.kept.empty() || frame.kept[0] == kReceptionTimeCommand)
        return false;
    PlaceKissFrame(state, frame);
    DecodeFrame(state);
    return true;
}

bool ForEachKissFrameInFile(const std::string& path, const std::function<void(const KissFrameView&)>& onFrame,
                            std::string* reason, const std::function<void()>& afterBlock)
{
    KissDeframer deframer;
    return ForEachFileBlock(
        path,
        [&](std::span<const std::uint8_t> block) {
            deframer.feed(block, onFrame);
            if (afterBlock)
                afterBlock();
        },
        reason, [&](std::uint64_t zeros) { deframer.feedZeros(zeros); });
}

std::optional<std::uint64_t> ReceptionTimeOf(const KissFrameView& frame)
{
    constexpr std::size_t kLength = 9;
    if (frame.length != kLength || frame.kept[0] != kReceptionTimeCommand)
        return std::nullopt;
    std::uint64_t ms = 0;
    for (std::size_t i = 1; i < kLength; ++i)
        ms = (ms << 8) | frame.kept[i];
    return ms;
}

bool ReadKissFile(DecoderState& state, ReaderHost& host, const std::string& path,
                  std::optional<ReadError>* problem)
{
    // The frame log and the hex list grow with the frames read, in runs
    // (FrameIdList): nothing is sized from the file's length.
    return ReadAndHandOver(
        state, host, path,
        [](DecoderState& s, const std::string& p, const std::function<void()>& afterBlock,
           std::string* reason) {
            return ForEachKissFrameInFile(
                p, [&](const KissFrameView& frame) { DecodeKissFrame(s, frame); }, reason, afterBlock);
        },
        StatsLists::TypesAndSources, problem);
}

void OpenKissFiles(DecoderState& state, ReaderHost& host, std::vector<std::string>& chosenFiles,
                   DialogOutcome outcome, const std::string& selection)
{
    if (!AcceptSelection(host, outcome, selection))
        return;
    chosenFiles = ListSelectedFiles(selection);
    state.currentInputIsTextDump = false;
    std::vector<std::optional<ReadError>> problems;
    for (const std::string& path : chosenFiles) {
        state.currentInputPath = path;
        host.setStatusText(PrintableName(path));
        if (path.empty())
            continue;
        ReadKissFile(state, host, path, &problems.emplace_back());
    }
    ReportInputProblems(host, problems);
}

} // namespace orvex
