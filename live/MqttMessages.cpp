// SPDX-License-Identifier: GPL-3.0-or-later
#include "MqttMessages.h"

#include <cmath>

#include "IsoTime.h"
#include "NumberText.h"
#include "OutputWriters.h"
#include "SourceNames.h"

namespace orvex {

namespace {

// Named sources run from 0 to kSourceCount - 1; negative ones are unnamed too.
bool IsNamedSource(int source)
{
    return source >= 0 && source < kSourceCount;
}

// "A/COM0" for source 0 ... "D/COM1" for 7; "unknown/<source>" otherwise.
std::string SourcePath(int source)
{
    // An unnamed source keeps its number in the path, such as "unknown/9" when 9 is not named.
    if (!IsNamedSource(source))
        return "unknown/" + std::to_string(source);
    return std::string(1, SatelliteLetter(source)) + "/" + std::string(TransceiverName(source));
}

// Unlike SourcePath, this adds no number; TransceiverOf carries it instead. An alarm of an unnamed
// source thus reads satellite "unknown" and its number as the transceiver.
std::string SatelliteName(int source)
{
    return IsNamedSource(source) ? std::string(1, SatelliteLetter(source)) : std::string("unknown");
}

std::string TransceiverOf(int source)
{
    return IsNamedSource(source) ? std::string(TransceiverName(source)) : std::to_string(source);
}

// A value as the CSV writes it; true/false for a flag; null when it is no
// number.
void AppendValue(std::string& out, const ParameterRow& param, double value)
{
    // The flag test comes first, so a flag is always written true or false; non-finite values of
    // other parameters become JSON null.
    if (param.display == DisplayRule::TrueFalse)
        out += value != 0 ? "true" : "false";
    else if (!std::isfinite(value))
        out += "null";
    else
        out += GeneralNumberText(value);
}

std::string TimeText(MissionTime t)
{
    const std::string iso = IsoTimeText(t);
    // An empty ISO text becomes JSON null; any other becomes a quoted string.
    return iso.empty() ? std::string("null") : "\"" + iso + "\"";
}

std::string StationText(std::string_view station)
{
    return station.empty() ? std::string("null") : JsonString(station);
}

// The length of the UTF-8 sequence at text[i], 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (b < 0x80)
        return 1;
    // Lead bytes C0, C1 and F5 to FF are never valid, nor is a continuation byte 80 to BF standing
    // first; these fall to the else and give 0.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text gives 0.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are refused. For E2 82 AC the code goes
    // 2, then 0x82, then 0x20AC, which is at least 0x800, so the length is 3.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

// Any kind other than Eps goes to adcs; with prefix orvex, source 0 and Eps, the topic is
// "orvex/A/COM0/eps".
std::string RecordTopic(std::string_view prefix, TelemetryKind kind, int source)
{
    return std::string(prefix) + "/" + SourcePath(source) + (kind == TelemetryKind::Eps ? "/eps" : "/adcs");
}

// The body holds time, received, station and values. The values are keyed by caption in catalogue
// order, covering only the parameters of the record's kind; a missing or unwritable reception time
// is null.
std::string RecordBody(TelemetryKind kind, const TelemetryRecord& record,
                       std::optional<std::uint64_t> receivedMs, std::string_view station)
{
    std::string body = "{\"time\":" + TimeText(record.time) + ",\"received\":";
    const std::string received = receivedMs ? IsoMillisecondsText(*receivedMs) : std::string();
    body += received.empty() ? std::string("null") : "\"" + received + "\"";
    body += ",\"station\":" + StationText(station) + ",\"values\":{";
    bool first = true;
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.kind != kind)
            continue;
        if (!first)
            body += ',';
        first = false;
        body += JsonString(param.caption);
        body += ':';
        AppendValue(body, param, record.values[static_cast<std::size_t>(param.index)]);
    }
    body += "}}";
    return body;
}

// Alarms go per satellite, not per transceiver: "orvex/A/alarms" for every source with letter A,
// while the body names the transceiver.
std::string AlarmTopic(std::string_view prefix, int source)
{
    return std::string(prefix) + "/" + SatelliteName(source) + "/alarms";
}

std::string AlarmBody(const EpisodeEvent& event, std::string_view station)
{
    const AlarmEpisode& episode = event.episode;
    const ParameterRow& param = Parameter(episode.parameter);
    std::string body = "{\"event\":\"" + std::string(EpisodeChangeName(event.change)) + "\"";
    body += ",\"parameter\":" + JsonString(param.caption);
    body += ",\"satellite\":" + JsonString(SatelliteName(episode.source));
    body += ",\"transceiver\":" + JsonString(TransceiverOf(episode.source));
    body += ",\"level\":\"" + std::string(LevelName(episode.level)) + "\"";
    body += ",\"first\":" + TimeText(episode.first);
    body += ",\"last\":" + TimeText(episode.last);
    body += ",\"records\":" + std::to_string(episode.records);
    body += ",\"worst\":";
    // worst goes through AppendValue, so it is written as the CSV writes the parameter, with flags
    // as true or false.
    AppendValue(body, param, episode.worst);
    body += ",\"station\":" + StationText(station) + "}";
    return body;
}

std::string StatusTopic(std::string_view prefix)
{
    return std::string(prefix) + "/status";
}

} // namespace orvex
