// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsText.h"

namespace orvex {

void ForEachSettingsLine(std::string_view text,
                         const std::function<void(std::string_view line, int number)>& onLine)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark is dropped only at the very start of the text, so the first line is still numbered
    // 1 and carries none of its bytes.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        // With no line end left, end is npos and substr passes the rest, so a last line without an
        // ending is still reported.
        onLine(text.substr(0, end), ++number);
        if (end == std::string_view::npos)
            break;
        // A CR directly followed by LF is one ending; a lone CR or LF ends a line by itself.
        // "a\r\nb" gives "a" and "b" with no empty line between, and a final ending adds no empty
        // line because the loop stops on empty text.
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
}

std::string_view TrimmedBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Some non-blank exists here, so the last one is found too: " ab\t" gives first 1, last 2,
    // length 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace orvex
