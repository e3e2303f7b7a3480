// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>

#include "AppFolders.h"
#include "FileSelection.h"
#include "FrameHeader.h"
#include "HexDigit.h"
#include "KeptFrame.h"
#include "PostgresArchive.h"
#include "SqliteArchive.h"

namespace orvex::archive {

// The header buffer is zeroed and the frame placed into it, so a frame shorter than the header
// reads as 0 in the fields it lacks, as DecodeFrame reads it.
FrameKey FrameKeyOf(std::span<const std::uint8_t> kissFrame)
{
    // Only the header indices matter: the frame placed from index 1, the rest 0.
    std::array<std::uint8_t, kFrameHeaderEnd> header{};
    std::size_t placed = 0;
    PlaceKeptFrame(header, placed, kissFrame);
    const FrameHeader fields = *ReadFrameHeader(header);
    // Time and PDU type come from the parsed header; the source is taken directly from the header
    // byte at kSourceIndex.
    return FrameKey{fields.time, header[kSourceIndex], fields.pduType};
}

bool IsPostgresLocation(const std::string& location)
{
    // Only these two schemes select PostgreSQL; any other text, even one containing "://", is
    // opened by OpenArchive as an SQLite path.
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

namespace {

// A URI component with its %XX escapes decoded.
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the %; "%41" gives 'A', while "a%4" at the end of
        // the text is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            // A % followed by anything but two hex digits, such as "%zz", is kept literally.
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A URI without the password of its user information and without password
// query parameters.
std::string UriWithoutPassword(const std::string& uri)
{
    // The caller only passes text containing "://", so start lands just after the scheme
    // separator.
    const std::size_t start = uri.find("://") + 3;
    std::size_t authorityEnd = uri.find_first_of("/?#", start);
    if (authorityEnd == std::string::npos)
        authorityEnd = uri.size();
    std::string out = uri.substr(0, start);
    std::string authority = uri.substr(start, authorityEnd - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::size_t colon = authority.find(':');
        if (colon != std::string::npos && colon < at)
            authority.erase(colon, at - colon);
    }
    out += authority;
    const std::size_t question = uri.find('?', authorityEnd);
    // The path between the authority and the query is copied unchanged.
    out += uri.substr(authorityEnd, (question == std::string::npos ? uri.size() : question) - authorityEnd);
    if (question == std::string::npos)
        return out;
    std::string query;
    // The loop runs while begin equals the size so that a trailing & produces one last, empty
    // parameter, which is then dropped.
    for (std::size_t begin = question + 1; begin <= uri.size();) {
        std::size_t end = uri.find('&', begin);
        if (end == std::string::npos)
            end = uri.size();
        const std::string_view parameter(uri.data() + begin, end - begin);
        // The key is compared after decoding, so "pass%77ord=x" is removed just like "password=x".
        const std::string key = PercentDecoded(parameter.substr(0, parameter.find('=')));
        if (key != "password" && !parameter.empty()) {
            if (!query.empty())
                query += '&';
            query += parameter;
        }
        begin = end + 1;
    }
    // If every parameter was removed, the ? goes as well: "h/db?password=x" gives "h/db".
    if (!query.empty())
        out += "?" + query;
    return out;
}

// Whether text is a key-value connection string: it starts with a key and "=".
bool LooksLikeConnectionString(const std::string& text)
{
    // A key is letters, digits or underscores after optional spaces: "host=x" qualifies, while a
    // path such as "/data/a=b" does not, because '/' cannot start a key.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t keyStart = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
    if (i == keyStart)
        return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i < text.size() && text[i] == '=';
}

// A key-value connection string without its password settings: key = value
// pairs apart by spaces, a value quoted in single quotes with \' and \\ in it.
std::string ConnectionStringWithoutPassword(const std::string& text)
{
    std::string out;
    std::size_t i = 0;
    const auto space = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    while (i < text.size()) {
        // pairStart includes the spaces before the key, so a kept pair keeps its separating space
        // and a dropped pair takes its own spaces with it.
        const std::size_t pairStart = i;
        space();
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string key = text.substr(keyStart, i - keyStart);
        space();
        if (i < text.size() && text[i] == '=') {
            ++i;
            space();
            // Inside quotes a backslash skips the next character, so \' does not end the value;
            // the closing quote is consumed, or the text ends if it is unterminated.
            if (i < text.size() && text[i] == '\'') {
                for (++i; i < text.size() && text[i] != '\''; ++i)
                    if (text[i] == '\\')
                        ++i;
                i = std::min(i + 1, text.size());
            } else {
                while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
                    ++i;
            }
        }
        // A key with no = after it is kept as plain text; only a key of exactly "password" is
        // removed.
        if (key != "password")
            out += text.substr(pairStart, i - pairStart);
        // Guarantees the loop moves at least one character per pass.
        if (i == pairStart)
            ++i;
    }
    // Spaces left at the front when the first pair was removed are trimmed: "password=x host=h"
    // gives "host=h".
    const std::size_t first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

} // namespace

std::string LocationWithoutPassword(const std::string& location)
{
    // Any text containing "://" is treated as a URI, not only PostgreSQL locations.
    if (location.find("://") != std::string::npos)
        return UriWithoutPassword(location);
    if (LooksLikeConnectionString(location))
        return ConnectionStringWithoutPassword(location);
    // A plain file path has no password and is returned unchanged.
    return location;
}

std::unique_ptr<Archive> OpenArchive(const std::string& location, const OpenOptions& options)
{
    if (location.empty())
        throw ArchiveError("no archive location given");
    if (IsPostgresLocation(location))
        return OpenPostgresArchive(location, options);
    return OpenSqliteArchive(location, options);
}

namespace {

std::string Environment(const char* name)
{
    // An unset variable and one set to empty text both give empty text, so both fall back to the
    // default file.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string DefaultArchiveFile()
{
    const std::string data = UserDataDirectory();
    return data.empty() ? std::string(kArchiveFileName) : JoinPath(data, kArchiveFileName);
}

std::string ArchiveLocationFromEnvironment()
{
    const std::string fromEnvironment = Environment("ORVEX_ARCHIVE");
    return fromEnvironment.empty() ? DefaultArchiveFile() : fromEnvironment;
}

std::string ChosenArchiveLocation(const std::string& given, const std::string& configured)
{
    // The order of precedence is given, then configured, then ORVEX_ARCHIVE, then the default
    // file.
    if (!given.empty())
        return given;
    return configured.empty() ? ArchiveLocationFromEnvironment() : configured;
}

std::vector<Gap> FindGaps(Archive& archive, std::optional<MissionTime> from, std::optional<MissionTime> to,
                          MissionTime gap)
{
    FrameQuery query;
    query.from = from;
    query.to = to;
    // Only time and source are needed, so the frame bytes are not fetched.
    query.withBytes = false;
    // Holds the latest time seen per source; frames arrive in on-board time order, so each
    // difference is never negative.
    std::map<int, MissionTime> last;
    std::vector<Gap> gaps;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        // A source's first frame only records its time and ends no gap.
        const auto [at, first] = last.try_emplace(frame.source, frame.time);
        if (!first) {
            // The gap must be strictly longer than the limit: with gap 60, frames at 100 and 160
            // make none, while 100 and 161 make one.
            if (frame.time - at->second > gap)
                gaps.push_back({frame.source, at->second, frame.time});
            at->second = frame.time;
        }
    });
    // Gaps are grouped by source, then ordered by start time.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) {
        return a.source != b.source ? a.source < b.source : a.start < b.start;
    });
    return gaps;
}

} // namespace orvex::archive
