// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT publisher against a broker the test starts on 127.0.0.1: messages
// arrive in order with a retained status; while the broker is away nothing
// waits on it, the messages wait within the bound (the oldest records
// dropped first, and counted) and arrive once it is back; the password is
// never shown.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "MqttPublisher.h"
#include "MqttTestSupport.h"

namespace orvex::test {
namespace {

using std::chrono::milliseconds;
constexpr auto kBrokerWait = std::chrono::seconds(20);

MqttLocation Location(const std::string& url)
{
    const MqttLocationResult parsed = ParseMqttLocation(url);
    EXPECT_TRUE(parsed.location) << parsed.problem;
    return parsed.location.value_or(MqttLocation{});
}

std::vector<std::string> Bodies(const std::vector<ReceivedMessage>& messages)
{
    std::vector<std::string> bodies;
    for (const ReceivedMessage& m : messages)
        bodies.push_back(m.body);
    return bodies;
}

std::vector<std::string> Numbered(int from, int to)
{
    std::vector<std::string> bodies;
    for (int n = from; n < to; ++n)
        bodies.push_back("{\"n\":" + std::to_string(n) + "}");
    return bodies;
}

bool IsRecordTopic(const std::string& topic)
{
    return topic == "t/A/COM0/eps";
}

TEST(MqttPublisherTest, MessagesArriveInOrderBetweenOnlineAndOffline)
{
    MosquittoBroker broker;
    MqttSubscriber subscriber(broker.port(), "t/#");
    std::vector<std::string> sent = Numbered(0, 500);
    {
        MqttPublisher publisher(Location(broker.url("t")));
        for (const std::string& body : sent)
            publisher.publishRecord("t/A/COM0/eps", body);
        publisher.publishAlarm("t/A/alarms", "{\"event\":\"opened\"}");
        ASSERT_TRUE(publisher.flush(kBrokerWait)) << MqttStatusText(publisher.status());
        EXPECT_EQ(publisher.status().state, MqttPublisherStatus::State::Online);
        EXPECT_EQ(publisher.status().published, 501u);
        EXPECT_EQ(MqttStatusText(publisher.status()), "online");
        EXPECT_EQ(publisher.finish(milliseconds(2000)), "");
    }
    ASSERT_TRUE(
        subscriber.waitFor([](const auto& all) { return !all.empty() && all.back().body == "offline"; }));
    const std::vector<ReceivedMessage> all = subscriber.messages();
    EXPECT_EQ(all.front().topic, "t/status");
    EXPECT_EQ(all.front().body, "online");
    EXPECT_EQ(Bodies(subscriber.messages(IsRecordTopic)), sent);
    EXPECT_EQ(subscriber.messages([](const std::string& t) { return t == "t/A/alarms"; }).size(), 1u);
    EXPECT_EQ(all.back().topic, "t/status");

    // The status is retained: a newcomer learns it at once.
    MqttSubscriber late(broker.port(), "t/status");
    ASSERT_TRUE(late.waitFor([](const auto& m) { return !m.empty(); }));
    EXPECT_EQ(late.messages().front().body, "offline");
    EXPECT_TRUE(late.messages().front().retained);
}

TEST(MqttPublisherTest, BrokerAwayAndBackLosesNothingWithinTheBound)
{
    MosquittoBroker broker;
    {
        // A session the broker keeps, so that it queues for the subscriber
        // while the publisher's messages come in.
        MqttSubscriber subscriber(broker.port(), "t/#", "orvex-test-reader");
    }
    MqttPublisher publisher(Location(broker.url("t")));
    publisher.setRetryInterval(milliseconds(50));
    ASSERT_TRUE(WaitUntil([&] { return publisher.status().state == MqttPublisherStatus::State::Online; },
                          kBrokerWait));
    // The broker goes while messages are queued and in flight.
    for (const std::string& body : Numbered(0, 20'000))
        publisher.publishRecord("t/A/COM0/eps", body);
    broker.stop();
    ASSERT_TRUE(
        WaitUntil([&] { return publisher.status().state == MqttPublisherStatus::State::Away; }, kBrokerWait));
    // Handing over never waits for the broker.
    auto longest = std::chrono::steady_clock::duration{};
    for (const std::string& body : Numbered(20'000, 23'000)) {
        const auto start = std::chrono::steady_clock::now();
        publisher.publishRecord("t/A/COM0/eps", body);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(longest, milliseconds(50));
    const MqttPublisherStatus away = publisher.status();
    EXPECT_GE(away.waiting, 3000u);
    EXPECT_EQ(away.dropped, 0u);
    EXPECT_EQ(away.reason.rfind("broker " + broker.url("t") + ": ", 0), 0u) << away.reason;

    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(publisher.flush(kBrokerWait)) << MqttStatusText(publisher.status());
    MqttSubscriber subscriber(broker.port(), "t/#", "orvex-test-reader");
    // Every record, in the order sent; one in flight when the broker went
    // may come twice (quality of service 1).
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            firsts.clear();
            seen.clear();
            for (const std::string& body : Bodies(subscriber.messages(IsRecordTopic)))
                if (seen.insert(body).second)
                    firsts.push_back(body);
            return firsts.size() >= 23'000;
        },
        kBrokerWait))
        << firsts.size() << " records";
    EXPECT_EQ(firsts, Numbered(0, 23'000));
}

TEST(MqttPublisherTest, PastTheBoundTheOldestRecordsGoAndAreCountedAlarmsStay)
{
    MosquittoBroker broker;
    {
        MqttSubscriber subscriber(broker.port(), "t/#", "orvex-test-bound");
    }
    broker.stop();
    const std::string port = std::to_string(broker.port());
    MqttPublisher publisher(Location("mqtt://ops:s3cret@127.0.0.1:" + port + "/t"));
    publisher.setRetryInterval(milliseconds(50));
    publisher.setQueueLimit(5);
    publisher.publishAlarm("t/A/alarms", "{\"event\":\"opened\"}");
    for (const std::string& body : Numbered(0, 12))
        publisher.publishRecord("t/A/COM0/eps", body);
    ASSERT_TRUE(
        WaitUntil([&] { return publisher.status().state == MqttPublisherStatus::State::Away; }, kBrokerWait));
    const std::string shown = "mqtt://ops@127.0.0.1:" + port + "/t";
    EXPECT_EQ(MqttStatusText(publisher.status()),
              "away: broker " + shown + ": Connection refused; 5 waiting; 8 dropped");

    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(publisher.flush(kBrokerWait)) << MqttStatusText(publisher.status());
    EXPECT_EQ(publisher.finish(milliseconds(2000)), "");
    MqttSubscriber subscriber(broker.port(), "t/#", "orvex-test-bound");
    ASSERT_TRUE(WaitUntil(
        [&] { return subscriber.messages([](const std::string& t) { return t != "t/status"; }).size() >= 5; },
        kBrokerWait));
    std::vector<std::string> expected = Numbered(8, 12);
    expected.insert(expected.begin(), "{\"event\":\"opened\"}");
    EXPECT_EQ(Bodies(subscriber.messages([](const std::string& t) { return t != "t/status"; })), expected);
}

TEST(MqttPublisherTest, ThePasswordIsNeverShown)
{
    const std::string port = std::to_string(FreeLoopbackPort());
    MqttPublisher publisher(Location("mqtt://ops:s3cret@127.0.0.1:" + port + "/t"));
    publisher.publishRecord("t/A/COM0/eps", "{}");
    ASSERT_TRUE(
        WaitUntil([&] { return publisher.status().state == MqttPublisherStatus::State::Away; }, kBrokerWait));
    const std::string left = publisher.finish(milliseconds(300));
    EXPECT_EQ(left, "1 message not published to mqtt://ops@127.0.0.1:" + port + "/t");
    for (const std::string& text : {MqttStatusText(publisher.status()), left, publisher.location().shown()})
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

} // namespace
} // namespace orvex::test
