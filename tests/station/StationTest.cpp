// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-station as a program, against a KISS server and an MQTT broker that
// the test starts on 127.0.0.1: a simulated pass with an anomaly arrives
// whole in the capture, the archive and the MQTT messages, record for record
// and in order, through a broker that went away and a source that stopped;
// the anomaly's episode is published and logged; SIGTERM ends the run with
// status 0 within 5 s, even while the archive and the broker never answer;
// SIGHUP reads the limits again; a configuration that can never work is
// refused at the start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KissReader.h"
#include "LiveRecords.h"
#include "MqttMessages.h"
#include "MqttTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScratchFiles.h"
#include "SilentServer.h"

namespace orvex::test {
namespace {

using namespace std::chrono_literals;
using scratch::ScratchDir;
using Clock = std::chrono::steady_clock;

std::string Tool(const std::string& name)
{
    return std::string(ORVEX_BIN_DIR) + "/" + name;
}

std::string RunOk(const std::string& tool, const std::vector<std::string>& args)
{
    const scratch::RunResult r = scratch::RunProgram(Tool(tool), args);
    EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.err;
    return r.out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// A TCP server on 127.0.0.1, driven by the test: one client at a time, the
// frames it is given, and it can stop listening and listen again on its port.
class KissServer {
public:
    KissServer() { listenAgain(0); }
    ~KissServer() { drop(); }
    int port() const { return m_port; }

    bool listenAgain(int port = -1)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port < 0 ? m_port : port));
        socklen_t length = sizeof address;
        const bool ok = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        ::listen(m_listener, 4) == 0 &&
                        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        EXPECT_TRUE(ok) << "cannot listen on 127.0.0.1";
        m_port = ntohs(address.sin_port);
        return ok;
    }
    // Waits for the station to connect (it tries every 5 s).
    bool accept(std::chrono::milliseconds limit = 20s)
    {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, int(limit.count())) != 1)
            return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // Each frame on its own, a few milliseconds apart.
    void send(const std::vector<std::string>& frames)
    {
        for (const std::string& frame : frames) {
            ASSERT_EQ(::send(m_client, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
            std::this_thread::sleep_for(2ms);
        }
    }
    // The source stops: the connection and the listener go.
    void drop()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_listener >= 0)
            ::close(m_listener);
        m_client = m_listener = -1;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
};

// The station as a running program: its output read as it comes.
class StationRun {
public:
    StationRun(const ScratchDir& dir, const std::vector<std::string>& args)
        : m_out(dir.path("station.out")), m_err(dir.path("station.err"))
    {
        m_pid = scratch::SpawnProgram(Tool("orvex-station"), args, m_out, m_err);
    }
    ~StationRun()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string out() const { return scratch::ReadText(m_out); }
    std::string err() const { return scratch::ReadText(m_err); }
    bool said(const std::string& text) const { return out().find(text) != std::string::npos; }
    bool waitToSay(const std::string& text, std::chrono::milliseconds limit = 20s) const
    {
        return WaitUntil([&] { return said(text); }, limit);
    }
    // The frames of the last status line.
    long long frames() const
    {
        long long frames = -1;
        for (const std::string& line : Lines(out()))
            if (line.rfind("status: ", 0) == 0)
                frames = std::atoll(line.c_str() + 8);
        return frames;
    }
    void signal(int number) { ::kill(m_pid, number); }
    // Sends SIGTERM; the exit status and how long the end took.
    std::pair<int, Clock::duration> terminate()
    {
        const auto start = Clock::now();
        signal(SIGTERM);
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 15s);
        const auto took = Clock::now() - start;
        if (!ended)
            return {-1, took};
        m_pid = -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took};
    }

private:
    std::string m_out;
    std::string m_err;
    pid_t m_pid = -1;
};

class StationTest : public ::testing::Test {
protected:
    // The station's own folders (the default capture and archive) in the
    // test's folder.
    StationTest()
        : data("XDG_DATA_HOME", dir.path("data")), config("XDG_CONFIG_HOME", dir.path("config")),
          noArchive("ORVEX_ARCHIVE", dir.path("default-archive.sqlite"))
    {
    }

    std::string writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(dir.path(name)) << text;
        return dir.path(name);
    }

    ScratchDir dir;
    scratch::ScopedEnvironment data;
    scratch::ScopedEnvironment config;
    scratch::ScopedEnvironment noArchive;
};

// The frames of a KISS file, each as it stands in the file (FEND to FEND).
std::vector<std::string> FramesOf(const std::string& path)
{
    const std::string bytes = scratch::ReadText(path);
    std::vector<std::string> frames;
    std::size_t start = bytes.find('\xC0');
    while (start != std::string::npos) {
        const std::size_t end = bytes.find('\xC0', start + 1);
        if (end == std::string::npos)
            break;
        if (end > start + 1)
            frames.push_back(bytes.substr(start, end - start + 1));
        start = end + 1 < bytes.size() && bytes[end + 1] == '\xC0' ? end + 1 : end;
    }
    return frames;
}

// The MQTT record messages a pass must give, received time left out:
// topic and body per record, in order.
std::vector<std::pair<std::string, std::string>> ExpectedRecords(const std::string& pass,
                                                                 const std::string& station)
{
    std::vector<std::pair<std::string, std::string>> expected;
    LiveRecords records;
    records.setHandler([&](TelemetryKind kind, const TelemetryRecord& record, std::int64_t) {
        expected.emplace_back(RecordTopic("orvex", kind, record.source),
                              RecordBody(kind, record, std::nullopt, station));
    });
    ForEachKissFrameInFile(pass, [&](const KissFrameView& frame) { records.frame(frame.kept, 0); });
    return expected;
}

bool IsRecordTopic(const std::string& topic)
{
    return topic.size() > 4 &&
           (topic.substr(topic.size() - 4) == "/eps" || topic.substr(topic.size() - 5) == "/adcs");
}

TEST_F(StationTest, PassWithAnAnomalyThroughAGoneBrokerAndAStoppedSource)
{
    const std::string pass = dir.path("pass.kss");
    RunOk("orvex-sim", {"--seed", "5", "--duration", "10m", "--cadence", "30", "--anomaly",
                        "Bat0 Temp=75@4m+1m/B", "-o", pass});
    const std::vector<std::string> frames = FramesOf(pass);
    ASSERT_EQ(frames.size(), 320u);
    const std::vector<std::string> partA(frames.begin(), frames.begin() + 100);
    const std::vector<std::string> partB(frames.begin() + 100, frames.begin() + 200);
    const std::vector<std::string> partC(frames.begin() + 200, frames.end());

    MosquittoBroker broker;
    // A session the broker keeps for the reader while the broker is away.
    MqttSubscriber reader(broker.port(), "orvex/#", "station-test-reader");
    KissServer source;
    const std::string archive = dir.path("archive.sqlite");
    const std::string captures = dir.path("captures");
    writeFile("limits.ini", "Bat0 Temp = -10, 0, 40, 60\n");
    const std::string conf =
        writeFile("conf.ini",
                  "TNC_PORT=tcp://127.0.0.1:" + std::to_string(source.port()) + "\nCAPTURE_PATH=" + captures +
                      "\nARCHIVE=" + archive + "\nSTATION=GS-T\nLIMITS_PATH=" + dir.path("limits.ini") +
                      "\nMQTT=mqtt://ops:s3cret@127.0.0.1:" + std::to_string(broker.port()) + "\n");
    StationRun station(dir, {"--config", conf, "--status-interval", "1"});
    ASSERT_TRUE(source.accept()) << station.err();

    source.send(partA);
    ASSERT_TRUE(WaitUntil([&] { return reader.messages(IsRecordTopic).size() >= partA.size(); }, 20s));

    // The broker goes; frames keep coming and wait for it.
    broker.stop();
    source.send(partB);
    ASSERT_TRUE(WaitUntil([&] { return station.frames() >= 200; }, 20s)) << station.out();
    ASSERT_TRUE(station.waitToSay("MQTT away: broker mqtt://ops@127.0.0.1:")) << station.out();
    ASSERT_TRUE(broker.start());

    // The source stops, and comes back.
    source.drop();
    ASSERT_TRUE(station.waitToSay("source not connected: 127.0.0.1:")) << station.out();
    ASSERT_TRUE(source.listenAgain());
    ASSERT_TRUE(source.accept()) << station.out();
    source.send(partC);

    // Every record once at least, in the order sent (one in flight when the
    // broker went may come twice).
    const std::vector<std::pair<std::string, std::string>> expected = ExpectedRecords(pass, "GS-T");
    ASSERT_EQ(expected.size(), 320u);
    std::vector<std::pair<std::string, std::string>> published;
    const std::regex received("\"received\":\"[0-9T:.Z-]+\"");
    ASSERT_TRUE(WaitUntil(
        [&] {
            published.clear();
            std::set<std::string> seen;
            for (const ReceivedMessage& m : reader.messages(IsRecordTopic))
                if (seen.insert(m.body).second)
                    published.emplace_back(m.topic,
                                           std::regex_replace(m.body, received, "\"received\":null"));
            return published.size() >= expected.size();
        },
        30s))
        << published.size() << " records published\n"
        << station.out();
    EXPECT_TRUE(published == expected) << "the MQTT records differ from those sent";

    // The anomaly: opened and closed on B's two transceivers, published and
    // logged.
    ASSERT_TRUE(reader.waitFor([](const auto& all) {
        return std::count_if(all.begin(), all.end(), [](const ReceivedMessage& m) {
                   return m.topic == "orvex/B/alarms" &&
                          m.body.find("\"event\":\"closed\"") != std::string::npos;
               }) >= 2;
    }));
    for (const char* transceiver : {"COM0", "COM1"})
        for (const char* event : {"opened", "closed"}) {
            const auto alarms = reader.messages([](const std::string& t) { return t == "orvex/B/alarms"; });
            EXPECT_TRUE(std::any_of(alarms.begin(), alarms.end(),
                                    [&](const ReceivedMessage& m) {
                                        return m.body.find(std::string("\"event\":\"") + event +
                                                           "\",\"parameter\":\"Bat0 Temp\"") == 1 &&
                                               m.body.find(std::string("\"transceiver\":\"") + transceiver +
                                                           "\"") != std::string::npos;
                                    }))
                << event << " " << transceiver;
        }
    EXPECT_TRUE(station.said("alarm opened: critical Bat0 Temp 75.00 C on B COM0 at ")) << station.out();
    EXPECT_TRUE(station.said("alarm closed: critical Bat0 Temp on B COM1, ")) << station.out();

    // SIGTERM: status 0 within 5 s, "offline" retained.
    const auto [status, took] = station.terminate();
    EXPECT_EQ(status, 0) << station.err();
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(station.said("stopped: 320 frames received; archive: all written; MQTT: all published"))
        << station.out();
    EXPECT_EQ(station.out().find("s3cret"), std::string::npos);
    MqttSubscriber late(broker.port(), "orvex/status");
    ASSERT_TRUE(late.waitFor([](const auto& m) { return !m.empty(); }));
    EXPECT_EQ(late.messages().front().body, "offline");

    // The capture and the archive hold the pass, record for record.
    std::vector<std::string> captured;
    for (const auto& entry : std::filesystem::directory_iterator(captures))
        captured.push_back(entry.path().string());
    std::sort(captured.begin(), captured.end());
    ASSERT_FALSE(captured.empty());
    for (const std::string kind : {"eps", "adcs"}) {
        const std::string sent = RunOk("orvex-decode", {"--all-records", "--output", kind, pass});
        std::vector<std::string> args{"--all-records", "--output", kind};
        args.insert(args.end(), captured.begin(), captured.end());
        EXPECT_EQ(RunOk("orvex-decode", args), sent) << kind << ": the capture";
        EXPECT_EQ(RunOk("orvex-archive", {"--archive", archive, "export", "--output", kind}), sent)
            << kind << ": the archive";
    }
}

TEST_F(StationTest, SigtermEndsInTimeWhileTheArchiveAndTheBrokerNeverAnswer)
{
    SilentServer postgres;
    SilentServer mqtt;
    KissServer source;
    const std::string captures = dir.path("captures");
    const std::string conf =
        writeFile("conf.ini",
                  "TNC_PORT=tcp://127.0.0.1:" + std::to_string(source.port()) + "\nCAPTURE_PATH=" + captures +
                      "\nARCHIVE=postgresql://orvex@127.0.0.1:" + std::to_string(postgres.port()) +
                      "/archive\nMQTT=mqtt://127.0.0.1:" + std::to_string(mqtt.port()) + "\n");
    const std::string pass = dir.path("pass.kss");
    RunOk("orvex-sim", {"--seed", "2", "--duration", "2m", "--cadence", "30", "-o", pass});
    StationRun station(dir, {"--config", conf, "--status-interval", "1"});
    ASSERT_TRUE(source.accept()) << station.err();
    source.send(FramesOf(pass));
    ASSERT_TRUE(WaitUntil([&] { return station.frames() == 64; }, 20s)) << station.out();

    const auto [status, took] = station.terminate();
    EXPECT_EQ(status, 0) << station.err();
    EXPECT_LT(took, 5s);
    const std::string out = station.out();
    EXPECT_NE(out.find("stopped: 64 frames received; archive: 64 frames not archived; frames to import from "
                       "the capture: " +
                       captures + "/orvex-"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("; MQTT: 64 messages not published to mqtt://127.0.0.1:"), std::string::npos) << out;
}

TEST_F(StationTest, SighupReadsTheLimitsAgain)
{
    SilentServer source;
    const std::string limits = writeFile("limits.ini", "Bat0 Temp = -10, 0, 40, 60\n");
    const std::string conf =
        writeFile("conf.ini", "TNC_PORT=tcp://127.0.0.1:" + std::to_string(source.port()) +
                                  "\nARCHIVE=NO\nCAPTURE=NO\nLIMITS_PATH=" + limits + "\n");
    StationRun station(dir, {"--config", conf});
    ASSERT_TRUE(station.waitToSay("limits read from " + limits)) << station.out() << station.err();
    writeFile("limits.ini", "Bat0 Temp = -10, 0, 40\n");
    station.signal(SIGHUP);
    ASSERT_TRUE(station.waitToSay("limits read again from " + limits)) << station.out();
    EXPECT_TRUE(station.said("limits: " + limits + ":1:")) << station.out();
    std::filesystem::remove(limits);
    station.signal(SIGHUP);
    ASSERT_TRUE(station.waitToSay("limits: kept as they were")) << station.out();
    EXPECT_EQ(station.terminate().first, 0);
}

struct StartCase {
    const char* name;
    std::string conf;
    std::vector<std::string> args;
    int status;
    std::string error;
};

TEST_F(StationTest, WhatCanNeverWorkIsRefusedAtTheStart)
{
    const std::vector<StartCase> cases{
        {"a TNC_PORT that is no address",
         "TNC_PORT=tcp://127.0.0.1\n",
         {},
         2,
         "orvex-station: TNC_PORT tcp://127.0.0.1: no port (tcp://HOST:PORT)\n"},
        {"an MQTT value that is no location",
         "MQTT=mqtt://broker:99999\n",
         {},
         2,
         "orvex-station: MQTT: the port must be 1 to 65535\n"},
        {"a limits file that cannot be read",
         "",
         {"--limits", "/nonexistent/limits.ini"},
         1,
         "orvex-station: the limits cannot be read: /nonexistent/limits.ini: No such file or directory\n"},
        {"an unreadable --config",
         "",
         {"--config", "/nonexistent/conf.ini"},
         2,
         "orvex-station: --config: /nonexistent/conf.ini cannot be read: No such file or directory\n"
         "Try 'orvex-station --help'.\n"},
        {"a bad status interval",
         "",
         {"--status-interval", "0"},
         2,
         "orvex-station: --status-interval takes whole seconds from 1 to 86400, not 0\n"
         "Try 'orvex-station --help'.\n"},
        {"a file name",
         "",
         {"pass.kss"},
         2,
         "orvex-station: orvex-station takes no file names (pass.kss)\nTry 'orvex-station --help'.\n"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--config") == args.end()) {
            args.insert(args.begin(),
                        {"--config", writeFile("conf.ini", "ARCHIVE=NO\nCAPTURE=NO\n" + c.conf)});
        }
        const scratch::RunResult r = scratch::RunProgram(Tool("orvex-station"), args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.err, c.error);
    }
    const scratch::RunResult help = scratch::RunProgram(Tool("orvex-station"), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: orvex-station [OPTION]...\n", 0), 0u);
}

} // namespace
} // namespace orvex::test
