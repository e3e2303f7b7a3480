// SPDX-License-Identifier: GPL-3.0-or-later
// The window publishes its live reception over MQTT when conf.ini names a
// broker: KISS frames over TCP from a server of the test reach a broker the
// test starts, a record per frame in order, the alarm episode a value
// beyond its limits opens and closes (as the window's alarms judge it, limits
// read again included), and the window's status.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <regex>

#include "MqttTestSupport.h"
#include "WindowAlarms.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

// Adds nothing to the window fixture; it only gives these tests a suite name of their own.
class LiveMqttWindowTest : public WindowTest {};

// Keeps the topics in the order the subscriber received them, so comparing with an expected list
// checks publication order too.
std::vector<std::string> TopicsOf(const std::vector<ReceivedMessage>& messages)
{
    std::vector<std::string> topics;
    for (const ReceivedMessage& m : messages)
        topics.push_back(m.topic);
    return topics;
}

TEST_F(LiveMqttWindowTest, RecordsAndAlarmsOfTheLiveReceptionArePublished)
{
    // Broker and subscriber are up before the window is made, so the reader can see every message,
    // including the first status.
    MosquittoBroker broker;
    MqttSubscriber reader(broker.port(), "gs/#");
    QTcpServer server;
    // Port 0 lets the system choose a free port, which serverPort() then writes into conf.ini.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Of these four numbers, 21.5 and 22 lie between 0 and 40, while 75 lies above 60, so only the
    // 75 frame is beyond the limits.
    const QString limits = writeFile(QStringLiteral("limits.ini"), "Bat0 Temp = -10, 0, 40, 60\n");
    // The "/gs" path of the MQTT value becomes the prefix of every topic the test expects.
    writeFile(QStringLiteral("program/conf.ini"),
              "TNC_PORT=tcp://127.0.0.1:" + QByteArray::number(server.serverPort()) +
                  "\nARCHIVE=NO\nCAPTURE=NO\nSTATION=GS-W\nLIMITS_PATH=" + limits.toUtf8() +
                  "\nMQTT=mqtt://127.0.0.1:" + QByteArray::number(broker.port()) + "/gs\n");
    makeWindow();
    ASSERT_NE(m_window->mqttOutput(), nullptr);
    // Ticking Check2 starts live reception, which makes the window connect to the test's server.
    control<QCheckBox>(QStringLiteral("Check2"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    constexpr MissionTime t = 800'000'000;
    // The four frames give 21.5 (nominal), an ADCS record, 75 (which opens the episode) and 22
    // (which closes it), so two alarm messages are expected.
    peer->write(KissLog(
        {Eps(0, t, {{17, 21.5}}), Adcs(1, t + 1), Eps(0, t + 30, {{17, 75}}), Eps(0, t + 60, {{17, 22}})}));

    // The records are everything except the alarm topics and "gs/status".
    const auto records = [&] {
        return reader.messages([](const std::string& topic) {
            return topic.find("/alarms") == std::string::npos && topic != "gs/status";
        });
    };
    const auto alarms = [&] {
        return reader.messages([](const std::string& topic) { return topic == "gs/A/alarms"; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().size() >= 4 && alarms().size() >= 2; }, 20'000))
        << records().size() << " records, " << alarms().size() << " alarms";
    EXPECT_EQ(TopicsOf(records()), (std::vector<std::string>{"gs/A/COM0/eps", "gs/A/COM1/adcs",
                                                             "gs/A/COM0/eps", "gs/A/COM0/eps"}));
    // "received" is a wall-clock stamp, so only its UTC shape with milliseconds is checked.
    const std::regex received(R"("received":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")");
    // The empty entry stands for the ADCS record, which carries no Bat0 Temp and is skipped; the
    // trailing comma in the search stops "22" from matching a longer number.
    const std::vector<std::string> temperatures{"21.5", "", "75", "22"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& body = records()[i].body;
        EXPECT_TRUE(std::regex_search(body, received)) << body;
        EXPECT_NE(body.find("\"station\":\"GS-W\""), std::string::npos) << body;
        if (!temperatures[i].empty()) {
            EXPECT_NE(body.find("\"Bat0 Temp\":" + temperatures[i] + ","), std::string::npos) << body;
        }
    }
    // rfind(prefix, 0) == 0 is a starts-with test: the record's own mission time t comes first, in
    // whole seconds.
    EXPECT_EQ(records()[0].body.rfind("{\"time\":\"2025-05-08T06:13:20Z\",", 0), 0u) << records()[0].body;
    ASSERT_EQ(alarms().size(), 2u);
    EXPECT_EQ(
        alarms()[0].body.rfind(
            R"({"event":"opened","parameter":"Bat0 Temp","satellite":"A","transceiver":"COM0","level":"critical")",
            0),
        0u)
        << alarms()[0].body;
    EXPECT_EQ(alarms()[1].body.rfind(R"({"event":"closed","parameter":"Bat0 Temp")", 0), 0u)
        << alarms()[1].body;

    // Open again, then Bat0 Temp left without limits: the episode closes,
    // on the alarm strip and over MQTT alike.
    peer->write(KissLog({Eps(0, t + 90, {{17, 75}})}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms().size() >= 3; }, 20'000));
    // Index 0 is the satellite that the topics name A.
    EXPECT_EQ(m_window->alarms().watch().satelliteLevels()[0], LimitLevel::Critical);
    writeFile(QStringLiteral("limits.ini"), "# none\n");
    m_window->findChild<QAction*>(QStringLiteral("MnuReloadLimits"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms().size() >= 4; }, 20'000));
    EXPECT_EQ(alarms()[3].body.rfind(R"({"event":"closed","parameter":"Bat0 Temp")", 0), 0u)
        << alarms()[3].body;
    // The reopened episode held one record, the t + 90 frame, before the reload removed its
    // limits.
    EXPECT_NE(alarms()[3].body.find(R"("records":1,)"), std::string::npos) << alarms()[3].body;
    EXPECT_EQ(m_window->alarms().watch().satelliteLevels()[0], LimitLevel::Nominal);

    // The status: online while the window is there, offline after.
    const auto statuses = [&] {
        return reader.messages([](const std::string& t) { return t == "gs/status"; });
    };
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().front().body, "online");
    // Destroying the window must publish "offline" as the last status.
    m_window.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().back().body == "offline"; }, 5000));
}

TEST_F(LiveMqttWindowTest, AnMqttValueThatIsNoLocationIsSaid)
{
    // Port 0 is outside 1 to 65535, so no MQTT output is made and the status line says why.
    writeFile(QStringLiteral("program/conf.ini"), "ARCHIVE=NO\nMQTT=mqtt://broker:0\n");
    makeWindow();
    EXPECT_EQ(m_window->mqttOutput(), nullptr);
    EXPECT_EQ(text(QStringLiteral("Text4")),
              QStringLiteral("MQTT not published: the port must be 1 to 65535"));
}

} // namespace
} // namespace orvex::test
