#include "KissReader.h"

#include <algorithm>

#include "FrameDecoder.h"
#include "KissFraming.h"
#include "ReaderSteps.h"

namespace orvex {

namespace {

constexpr std::uint8_t kPassedOverCommand = 9;

void UnescapeInto(std::span<const std::uint8_t> piece, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::uint8_t b = piece[i];
        if (b == kKissFesc && i + 1 < piece.size()) {
            const std::uint8_t next = piece[i + 1];
            if (next == kKissTfend || next == kKissTfesc) {
                out.push_back(next == kKissTfend ? kKissFend : kKissFesc);
                ++i; // produced bytes are not examined again
                continue;
            }
        }
        out.push_back(b);
    }
}

// Calls f(piece) for every non-empty piece that a 0xC0 ends, in order.
template <typename F> void ForEachKissPiece(std::span<const std::uint8_t> bytes, F&& f)
{
    std::size_t start = 0;
    for (;;) {
        const auto it = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), kKissFend);
        if (it == bytes.end())
            return; // the bytes after the last 0xC0 are never examined
        const auto end = static_cast<std::size_t>(it - bytes.begin());
        if (end > start)
            f(bytes.subspan(start, end - start));
        start = end + 1;
    }
}

} // namespace

std::vector<std::vector<std::uint8_t>> SplitKissFrames(std::span<const std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> frames;
    ForEachKissPiece(
        bytes, [&](std::span<const std::uint8_t> piece) { UnescapeInto(piece, frames.emplace_back()); });
    return frames;
}

void PlaceKissFrame(DecoderState& state, std::span<const std::uint8_t> frame)
{
    // Position j (1-based, the command byte first) goes to index j; positions
    // from 611 on have no slot. Index 0 keeps what an earlier frame left.
    const std::size_t stored = std::min<std::size_t>(frame.size(), kFrameBufferSize - 1);
    std::copy_n(frame.begin(), stored, state.FrameBuffer.begin() + 1);
    state.frameLength = FrameLengthOf(frame.size());
}

int DecodeKissBytes(DecoderState& state, std::span<const std::uint8_t> bytes)
{
    int decoded = 0;
    std::vector<std::uint8_t> frame;
    ForEachKissPiece(bytes, [&](std::span<const std::uint8_t> piece) {
        UnescapeInto(piece, frame);
        PlaceKissFrame(state, frame);
        if (state.FrameBuffer[1] == kPassedOverCommand)
            return;
        DecodeFrame(state);
        ++decoded;
    });
    return decoded;
}

bool ReadKissFile(DecoderState& state, ReaderHost& host, const std::string& path)
{
    return ReadAndHandOver(
        state, host, path,
        [](DecoderState& s, std::span<const std::uint8_t> bytes) { DecodeKissBytes(s, bytes); },
        StatsLists::TypesAndSources);
}

void OpenKissFiles(DecoderState& state, ReaderHost& host, std::vector<std::string>& chosenFiles,
                   DialogOutcome outcome, const std::string& selection)
{
    if (!AcceptSelection(host, outcome, selection))
        return;
    chosenFiles = ListSelectedFiles(selection);
    state.currentInputIsTextDump = false;
    for (const std::string& path : chosenFiles) {
        state.currentInputPath = path;
        host.setStatusText(path);
        if (path.empty())
            continue;
        ReadKissFile(state, host, path);
    }
}

} // namespace orvex
