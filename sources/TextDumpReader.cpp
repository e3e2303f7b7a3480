// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextDumpReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FileBlocks.h"
#include "FrameDecoder.h"
#include "HexDigit.h"
#include "ReaderSteps.h"
#include "SafeFiles.h"
#include "SeparatorPdu.h"

namespace orvex {

namespace {

constexpr std::string_view kLengthMarker = "pdu_length";
constexpr std::string_view kClosingRun = "*********************************"; // 33
constexpr std::size_t kLengthColumn = 13;                                     // character 14, 1-based
constexpr int kBytesPerHexLine = 16;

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
    // token. Token 0 is the offset with every ":" removed; the 16 tokens after
    // it are the bytes; whatever follows is not read. One pass, no copies.
    const char* p = line.data();
    const char* const end = p + line.size();
    std::int64_t base = 0;
    bool digits = true;
    for (; p != end && *p != ' '; ++p) {
        if (*p == ':' || !digits)
            continue;
        const int digit = HexDigitValue(*p);
        if (digit < 0)
            digits = false; // the value ends at the first other character
        else
            base = std::min<std::int64_t>(base * 16 + digit, std::numeric_limits<std::int32_t>::max());
    }
    for (int k = 0; k < kBytesPerHexLine && p != end; ++k) {
        // Each store stands alone: a missing token, a value that is no byte or
        // a position outside the buffer skips this store only.
        const char* const token = ++p; // after the space
        std::int32_t value = 0;
        // Nearly every token is two hex digits: read at once.
        const int high = end - token >= 2 ? HexDigitValue(token[0]) : -1;
        const int low = high >= 0 ? HexDigitValue(token[1]) : -1;
        if (low >= 0 && (end - token == 2 || token[2] == ' ')) {
            value = high * 16 + low;
            p = token + 2;
        } else {
            while (p != end && *p != ' ')
                ++p;
            value = HexValue(std::string_view(token, static_cast<std::size_t>(p - token)));
        }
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
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H'))
        text.remove_prefix(2);
    // Read up to the first non-digit. A value beyond 32 bits stays at the
    // largest one, so it is never mistaken for a byte or a small offset.
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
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

void TextDumpDecoder::lineTooLong()
{
    if (m_skipping)
        return;
    m_skipping = true;
    m_partial.clear();
    m_partial.shrink_to_fit();
    if (m_skipped++ == 0)
        m_firstSkipped = m_line;
}

void TextDumpDecoder::feed(std::span<const std::uint8_t> bytes)
{
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    while (p != end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const std::size_t length = static_cast<std::size_t>((lf ? lf : end) - p);
        if (!m_skipping && m_partial.size() + length > kTextDumpMaxLineBytes)
            lineTooLong();
        if (!lf) {
            if (!m_skipping)
                m_partial.append(p, end); // the line goes on in the next block
            return;
        }
        if (m_skipping) {
            m_skipping = false;
        } else if (m_partial.empty()) {
            applyLine(std::string_view(p, length));
        } else {
            m_partial.append(p, lf);
            applyLine(m_partial);
            m_partial.clear();
        }
        ++m_line;
        p = lf + 1;
    }
}

void TextDumpDecoder::feedZeros(std::uint64_t count)
{
    // A zero ends no line: it only lengthens the open one.
    if (!m_skipping && m_partial.size() + count > kTextDumpMaxLineBytes)
        lineTooLong();
    if (!m_skipping)
        m_partial.append(static_cast<std::size_t>(count), '\0');
}

void TextDumpDecoder::finish()
{
    // The text after the last LF is a line too (an empty one does nothing).
    if (!m_skipping)
        applyLine(m_partial);
    m_skipping = false;
    m_partial.clear();
}

std::string TextDumpDecoder::skippedLinesText() const
{
    const std::string limit = std::to_string(kTextDumpMaxLineBytes) + " bytes";
    if (m_skipped == 0)
        return {};
    if (m_skipped == 1)
        return "line " + std::to_string(m_firstSkipped) + " is longer than " + limit + " and was skipped";
    return std::to_string(m_skipped) + " lines longer than " + limit + " were skipped, the first line " +
           std::to_string(m_firstSkipped);
}

void TextDumpDecoder::applyLine(std::string_view line)
{
    // A line ends at each LF; a CR before it stays part of the line. One
    // quick look for the characters the length marker and the closing run
    // begin with spares most lines both searches.
    bool hasP = false;
    bool hasStar = false;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi8('p');
    const __m128i star = _mm_set1_epi8('*');
    __m128i seenP = _mm_setzero_si128();
    __m128i seenStar = _mm_setzero_si128();
    for (; i + 16 <= line.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
        seenP = _mm_or_si128(seenP, _mm_cmpeq_epi8(block, p));
        seenStar = _mm_or_si128(seenStar, _mm_cmpeq_epi8(block, star));
    }
    hasP = _mm_movemask_epi8(seenP) != 0;
    hasStar = _mm_movemask_epi8(seenStar) != 0;
#endif
    for (; i < line.size(); ++i) {
        hasP |= line[i] == 'p';
        hasStar |= line[i] == '*';
    }
    if (hasP && line.find(kLengthMarker) != std::string_view::npos)
        ApplyLengthLine(m_state, line);
    if (line.size() >= 2 && line[0] == '0' && line[1] == '0')
        ApplyHexLine(m_state, line);
    if (hasStar && HasClosingRun(line) && ApplyClosingLine(m_state) && m_onDecoded)
        m_onDecoded(static_cast<FrameId>(m_state.frames.size() - 1));
}

bool DecodeTextDumpFile(DecoderState& state, const std::string& path, std::function<void(FrameId)> onDecoded,
                        std::string* reason, const std::function<void()>& afterBlock)
{
    TextDumpDecoder decoder(state, std::move(onDecoded));
    const bool read = ForEachFileBlock(
        path,
        [&](std::span<const std::uint8_t> block) {
            decoder.feed(block);
            if (afterBlock)
                afterBlock();
        },
        reason, [&](std::uint64_t zeros) { decoder.feedZeros(zeros); });
    if (read)
        decoder.finish();
    if (read && reason && reason->empty())
        *reason = decoder.skippedLinesText();
    return read;
}

bool DecodefromFile(DecoderState& state, ReaderHost& host, const std::string& path,
                    std::optional<ReadError>* problem)
{
    return ReadAndHandOver(
        state, host, path,
        [](DecoderState& s, const std::string& p, const std::function<void()>& afterBlock,
           std::string* reason) { return DecodeTextDumpFile(s, p, {}, reason, afterBlock); },
        StatsLists::Types, problem);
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
    std::vector<std::optional<ReadError>> problems;
    for (const std::string& path : chosenFiles) {
        state.currentInputPath = path;
        host.setStatusText("Read from: " + PrintableName(path));
        if (path.empty())
            continue;
        DecodefromFile(state, host, path, &problems.emplace_back());
    }
    ReportInputProblems(host, problems);
}

} // namespace orvex
