// SPDX-License-Identifier: GPL-3.0-or-later
// What a live reception publishes, without a broker: the MQTT location
// (never showing its password), the topics, and the JSON bodies of records
// and alarm episodes (valid JSON, values as the CSV writes them, flags as
// true/false).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "AlarmEpisodes.h"
#include "MqttLocation.h"
#include "MqttMessages.h"
#include "RecordOf.h"

namespace orvex {
namespace {

using test::RecordOf;

struct LocationCase {
    const char* value;
    const char* shown; // nullptr: refused
    const char* problem;
    const char* user = "";
    const char* password = "";
    const char* prefix = "orvex";
};

TEST(MqttLocationTest, ValuesAndWhatTheyMean)
{
    const std::vector<LocationCase> cases{
        {"mqtt://broker", "mqtt://broker:1883/orvex", ""},
        {"MQTT://broker:1884/", "mqtt://broker:1884/orvex", ""},
        {"mqtt://127.0.0.1:8883/site/orvex", "mqtt://127.0.0.1:8883/site/orvex", "", "", "", "site/orvex"},
        {"mqtt://[::1]:1883/p", "mqtt://[::1]:1883/p", "", "", "", "p"},
        {"mqtt://ops:s3cret@broker/gs", "mqtt://ops@broker:1883/gs", "", "ops", "s3cret", "gs"},
        {"mqtt://ops:p%40ss:w@broker", "mqtt://ops@broker:1883/orvex", "", "ops", "p@ss:w"},
        {"mqtt://ops@broker", "mqtt://ops@broker:1883/orvex", "", "ops"},
        {"tcp://broker", nullptr, "not an mqtt:// location (mqtt://[user[:password]@]host[:port][/prefix])"},
        {"mqtt://", nullptr, "no host"},
        {"mqtt://:secret@broker", nullptr, "no user name before the password"},
        {"mqtt://ops:bad%zzsecret@broker", nullptr, "the password holds a '%' that is no %XX escape"},
        {"mqtt://broker:0", nullptr, "the port must be 1 to 65535"},
        {"mqtt://broker:65536", nullptr, "the port must be 1 to 65535"},
        {"mqtt://broker:x1", nullptr, "the port is no number: x1"},
        {"mqtt://broker:", nullptr, "no port after ':'"},
        {"mqtt://[::1", nullptr, "an IPv6 host without its closing ']'"},
        {"mqtt://broker/a/+/b", nullptr, "the prefix must not hold '+', '#' or NUL: a/+/b"},
        {"mqtt://broker/a//b", nullptr, "the prefix holds an empty level: a//b"},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.value);
        const MqttLocationResult result = ParseMqttLocation(c.value);
        if (!c.shown) {
            EXPECT_FALSE(result.location);
            EXPECT_EQ(result.problem, c.problem);
            continue;
        }
        ASSERT_TRUE(result.location) << result.problem;
        EXPECT_EQ(result.location->shown(), c.shown);
        EXPECT_EQ(result.location->user, c.user);
        EXPECT_EQ(result.location->password, c.password);
        EXPECT_EQ(result.location->prefix, c.prefix);
    }
}

TEST(MqttMessagesTest, TopicsBySourceAndKind)
{
    const std::vector<std::pair<int, std::string>> sources{{0, "A/COM0"}, {1, "A/COM1"}, {2, "B/COM0"},
                                                           {5, "C/COM1"}, {7, "D/COM1"}, {9, "unknown/9"}};
    for (const auto& [source, path] : sources) {
        EXPECT_EQ(RecordTopic("orvex", TelemetryKind::Eps, source), "orvex/" + path + "/eps");
        EXPECT_EQ(RecordTopic("site/x", TelemetryKind::Adcs, source), "site/x/" + path + "/adcs");
    }
    EXPECT_EQ(AlarmTopic("orvex", 3), "orvex/B/alarms");
    EXPECT_EQ(AlarmTopic("orvex", 12), "orvex/unknown/alarms");
    EXPECT_EQ(StatusTopic("site/x"), "site/x/status");
}

TEST(MqttMessagesTest, JsonStrings)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"GS-1", R"("GS-1")"},
        {"say \"hi\"\\", R"("say \"hi\"\\")"},
        {"a\nb\tc\r\x01", R"("a\nb\tc\r\u0001")"},
        {"Bremen \xC2\xB0"
         "C",
         "\"Bremen \xC2\xB0"
         "C\""},
        {"bad \xFF byte \xC3", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << text;
}

// The body parsed as JSON: it must be an object.
QJsonObject Parsed(const std::string& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    EXPECT_TRUE(document.isObject()) << body;
    return document.object();
}

struct BodyCase {
    const char* name;
    TelemetryKind kind;
    TelemetryRecord record;
    std::optional<std::uint64_t> received;
    std::string station;
    std::vector<std::string> fragments; // each found in the body as it is
};

TEST(MqttMessagesTest, RecordBodies)
{
    const std::vector<BodyCase> cases{
        {"EPS, received, named station",
         TelemetryKind::Eps,
         RecordOf(0, 850'000'000, {{17, 21.16}, {8, 7.505}, {20, 36844}}),
         1'796'000'000'123,
         "GS-1",
         {R"({"time":"2026-12-07T23:06:40Z","received":"2026-11-30T00:53:20.123Z","station":"GS-1","values":{)",
          R"("Bat0 Temp":21.16)", R"("Bat0 Volt":7.505)", R"("OBC Curr":36844)", R"("Solar X+ Curr":0)"}},
        {"ADCS without reception time or station: flags true and false",
         TelemetryKind::Adcs,
         RecordOf(6, 850'000'001, {{35, 1}, {36, 0}, {26, -3}, {50, 1e-05}, {73, 1}}),
         std::nullopt,
         "",
         {R"({"time":"2026-12-07T23:06:41Z","received":null,"station":null,"values":{)",
          R"("Track IGRF MFS":true,"Track Alb SUSE":false)", R"("Act ADCS Mode":-3)", R"("MagField X":1E-05)",
          R"("Controls Act":true}})"}},
        {"a station name that needs escaping",
         TelemetryKind::Eps,
         RecordOf(1, 0, {}),
         0,
         "GS \"north\"\n",
         {R"("station":"GS \"north\"\n")", R"("received":"1970-01-01T00:00:00.000Z")"}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = RecordBody(c.kind, c.record, c.received, c.station);
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(body.find(fragment), std::string::npos) << fragment << "\nin " << body;
        // One member per parameter of the kind, by caption, in catalogue order.
        const QJsonObject values = Parsed(body).value(QStringLiteral("values")).toObject();
        std::vector<std::string> captions;
        for (const ParameterRow& param : ParameterCatalogue)
            if (param.kind == c.kind)
                captions.emplace_back(param.caption);
        EXPECT_EQ(std::size_t(values.size()), captions.size());
        std::size_t at = 0;
        for (const std::string& caption : captions) {
            const std::size_t found = body.find(JsonString(caption) + ":", at);
            EXPECT_NE(found, std::string::npos) << caption;
            at = found == std::string::npos ? at : found;
        }
    }
}

TEST(MqttMessagesTest, AlarmBodies)
{
    AlarmEpisode episode;
    episode.parameter = 17;
    episode.source = 3;
    episode.level = LimitLevel::Critical;
    episode.first = 850'000'000;
    episode.last = 850'000'060;
    episode.records = 3;
    episode.worst = 61.5;
    const std::vector<std::pair<EpisodeChange, std::string>> cases{{EpisodeChange::Opened, "opened"},
                                                                   {EpisodeChange::Worsened, "worsened"},
                                                                   {EpisodeChange::Closed, "closed"}};
    for (const auto& [change, word] : cases) {
        const std::string body = AlarmBody({change, episode}, "GS-1");
        EXPECT_EQ(body,
                  R"({"event":")" + word +
                      R"(","parameter":"Bat0 Temp","satellite":"B","transceiver":"COM1","level":"critical",)"
                      R"("first":"2026-12-07T23:06:40Z","last":"2026-12-07T23:07:40Z","records":3,)"
                      R"("worst":61.5,"station":"GS-1"})");
        Parsed(body);
    }
}

} // namespace
} // namespace orvex
