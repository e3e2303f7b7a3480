#include "TextDumpReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "ReaderSteps.h"
#include "SeparatorPdu.h"

namespace orvex {

namespace {

constexpr std::string_view kLengthMarker = "pdu_length";
constexpr std::string_view kClosingRun = "*********************************"; // 33
constexpr std::size_t kLengthColumn = 13;                                     // character 14, 1-based
constexpr int kBytesPerHexLine = 16;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The decimal number at the start of text, spaces and tabs ignored wherever
// they stand: optional sign, digits, optional point and digits, optional
// exponent (only when digits follow it). No number gives 0.
double LeadingNumber(std::string_view text)
{
    std::string kept;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
    };
    auto takeDigits = [&] {
        bool any = false;
        for (;;) {
            skipBlanks();
            if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                kept += text[i++];
                any = true;
            } else {
                return any;
            }
        }
    };
    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        kept += text[i++];
    bool digits = takeDigits();
    skipBlanks();
    if (i < text.size() && text[i] == '.') {
        kept += text[i++];
        digits = takeDigits() || digits;
    }
    if (!digits)
        return 0.0;
    skipBlanks();
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        const std::size_t mark = i;
        const std::size_t keptMark = kept.size();
        kept += 'E';
        ++i;
        skipBlanks();
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            kept += text[i++];
        if (!takeDigits()) {
            i = mark;
            kept.resize(keptMark);
        }
    }
    try {
        return std::stod(kept);
    } catch (...) {
        // Out of the double range: a huge exponent gives a value no length can have.
        return kept.find("E-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
    }
}

void ApplyLengthLine(DecoderState& state, std::string_view line)
{
    const std::string_view tail =
        line.size() > kLengthColumn ? line.substr(kLengthColumn) : std::string_view{};
    const double value = std::nearbyint(LeadingNumber(tail)); // halves to the even neighbour
    if (value >= -32768.0 && value <= 32767.0)
        state.frameLength = static_cast<std::int32_t>(value);
}

void ApplyHexLine(DecoderState& state, std::string_view line)
{
    // Tokens are separated by single spaces; two spaces in a row give an empty
    // token. The offset and 16 bytes are read; whatever follows is not.
    std::array<std::string_view, kBytesPerHexLine + 1> tokens;
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < tokens.size()) {
        const std::size_t space = line.find(' ', start);
        tokens[count++] = line.substr(start, space == std::string_view::npos ? line.npos : space - start);
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    std::string offset(tokens.front());
    std::erase(offset, ':');
    const std::int64_t base = HexValue(offset);
    for (int k = 0; k < kBytesPerHexLine; ++k) {
        // Each store stands alone: a missing token, a value that is no byte or
        // a position outside the buffer skips this store only.
        if (static_cast<std::size_t>(k + 1) >= count)
            break;
        const std::int32_t value = HexValue(tokens[static_cast<std::size_t>(k + 1)]);
        const std::int64_t index = base + k;
        if (value < 0 || value > 255 || index < 0 || index >= kFrameBufferSize)
            continue;
        state.FrameBuffer[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    }
}

// Whether the line holds a run of 33 asterisks.
bool HasClosingRun(std::string_view line)
{
    return line.find(kClosingRun) != std::string_view::npos;
}

// Decodes the PDU unless it is empty or the SeparatorPdu; true when decoded.
bool ApplyClosingLine(DecoderState& state)
{
    const int dumped = std::clamp(state.frameLength, 0, kFrameBufferSize);
    if (dumped == 0)
        return false;
    const bool isSeparator =
        dumped == static_cast<int>(kSeparatorPdu.size()) &&
        std::equal(kSeparatorPdu.begin(), kSeparatorPdu.end(), state.FrameBuffer.begin());
    if (isSeparator)
        return false;
    DecodeFrame(state);
    return true;
}

} // namespace

std::int32_t HexValue(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && Upper(text[1]) == 'X')
        text.remove_prefix(2);
    else if (text.size() >= 2 && text[0] == '&' && Upper(text[1]) == 'H')
        text.remove_prefix(2);
    // Read up to the first non-digit. A value beyond 32 bits stays at the
    // largest one, so it is never mistaken for a byte or a small offset.
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            break;
        value = std::min<std::int64_t>(value * 16 + digit, std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

TextDumpDecoder::TextDumpDecoder(DecoderState& state, std::function<void(FrameId)> onDecoded)
    : m_state(state), m_onDecoded(std::move(onDecoded))
{
}

void TextDumpDecoder::feed(std::span<const std::uint8_t> bytes)
{
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    while (p != end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lf) {
            m_partial.append(p, end); // the line goes on in the next block
            return;
        }
        if (m_partial.empty()) {
            applyLine(std::string_view(p, static_cast<std::size_t>(lf - p)));
        } else {
            m_partial.append(p, lf);
            applyLine(m_partial);
            m_partial.clear();
        }
        p = lf + 1;
    }
}

void TextDumpDecoder::finish()
{
    // The text after the last LF is a line too (an empty one does nothing).
    applyLine(m_partial);
    m_partial.clear();
}

void TextDumpDecoder::applyLine(std::string_view line)
{
    // A line ends at each LF; a CR before it stays part of the line.
    if (line.find(kLengthMarker) != std::string_view::npos)
        ApplyLengthLine(m_state, line);
    if (line.size() >= 2 && line[0] == '0' && line[1] == '0')
        ApplyHexLine(m_state, line);
    if (HasClosingRun(line) && ApplyClosingLine(m_state) && m_onDecoded)
        m_onDecoded(static_cast<FrameId>(m_state.frames.size() - 1));
}

void DecodeTextDumpBytes(DecoderState& state, std::span<const std::uint8_t> bytes)
{
    TextDumpDecoder decoder(state);
    decoder.feed(bytes);
    decoder.finish();
}

bool DecodeTextDumpFile(DecoderState& state, const std::string& path, std::function<void(FrameId)> onDecoded,
                        std::string* reason)
{
    TextDumpDecoder decoder(state, std::move(onDecoded));
    const bool read = ForEachFileBlock(
        path, [&](std::span<const std::uint8_t> block) { decoder.feed(block); }, reason);
    if (read)
        decoder.finish();
    return read;
}

bool DecodefromFile(DecoderState& state, ReaderHost& host, const std::string& path)
{
    return ReadAndHandOver(
        state, host, path,
        [](DecoderState& s, const std::string& p) { return DecodeTextDumpFile(s, p); }, StatsLists::Types);
}

void OpenTextFiles(DecoderState& state, ReaderHost& host, std::vector<std::string>& chosenFiles,
                   DialogOutcome outcome, const std::string& selection)
{
    if (!AcceptSelection(host, outcome, selection))
        return; // nothing is read, reset or cleared
    chosenFiles = ListSelectedFiles(selection);
    host.setFileList(chosenFiles);
    // Only frameCount is zeroed; the counter display keeps its number until
    // a file's frames have been decoded.
    state.frameCount = 0;
    state.currentInputIsTextDump = true;
    for (const std::string& path : chosenFiles) {
        state.currentInputPath = path;
        host.setStatusText("Read from: " + path);
        if (path.empty())
            continue;
        DecodefromFile(state, host, path);
    }
}

} // namespace orvex
