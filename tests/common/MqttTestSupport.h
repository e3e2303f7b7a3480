// SPDX-License-Identifier: GPL-3.0-or-later
// An MQTT broker of the test's own (Debian's mosquitto) on 127.0.0.1, with
// its configuration and its persistence in a temporary folder, and a
// subscriber that keeps every message it receives. The broker queues
// without limit for a subscriber that is away, so a test sees every message
// the publisher got acknowledged. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvex::test {

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Whether something accepts connections on 127.0.0.1:port.
inline bool Listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Polls until done() or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MosquittoBroker {
public:
    MosquittoBroker()
    {
        char folder[] = "/tmp/orvex-mqtt-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "cannot make a folder for the broker";
            return;
        }
        m_dir = folder;
        m_port = FreeLoopbackPort();
        // As root the broker would change to its own user, who may not
        // write here: it stays the user it is started as.
        const passwd* user = ::getpwuid(::geteuid());
        std::ofstream conf(m_dir + "/mosquitto.conf");
        conf << "listener " << m_port << " 127.0.0.1\n"
             << "allow_anonymous true\n"
             << "persistence true\n"
             << "persistence_location " << m_dir << "/\n"
             << "max_queued_messages 0\n"
             << "max_inflight_messages 0\n"
             << "log_dest file " << m_dir << "/log\n"
             << "user " << (user ? user->pw_name : "root") << "\n";
        conf.close();
        start();
    }
    ~MosquittoBroker()
    {
        stop();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& prefix = "orvex") const
    {
        return "mqtt://127.0.0.1:" + std::to_string(m_port) + "/" + prefix;
    }

    bool start()
    {
        if (m_pid > 0)
            return true;
        const std::string conf = m_dir + "/mosquitto.conf";
        const char* args[] = {"/usr/sbin/mosquitto", "-c", conf.c_str(), nullptr};
        // What it says goes to its folder (as root it warns that it is).
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string out = m_dir + "/output";
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        const int spawned =
            ::posix_spawn(&m_pid, args[0], &files, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            m_pid = -1;
            ADD_FAILURE() << "cannot start mosquitto";
            return false;
        }
        const bool up = WaitUntil([&] { return Listening(m_port); }, std::chrono::seconds(10));
        EXPECT_TRUE(up) << "mosquitto did not start listening on port " << m_port;
        return up;
    }
    // As a broker stopped by its service manager: it saves what it queued.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool ended =
            WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(10));
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

struct ReceivedMessage {
    std::string topic;
    std::string body;
    bool retained = false;
};

// Subscribes to a topic filter with quality of service 1 and keeps what
// comes. With a name it has a session the broker keeps while it is away.
class MqttSubscriber {
public:
    MqttSubscriber(int port, std::string filter, const std::string& name = {}) : m_filter(std::move(filter))
    {
        mosquitto_lib_init();
        m_client = mosquitto_new(name.empty() ? nullptr : name.c_str(), name.empty(), this);
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int rc) {
            auto* me = static_cast<MqttSubscriber*>(self);
            if (rc == 0)
                mosquitto_subscribe(client, nullptr, me->m_filter.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* self, int, int, const int*) {
            auto* me = static_cast<MqttSubscriber*>(self);
            std::lock_guard lock(me->m_mutex);
            me->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* me = static_cast<MqttSubscriber*>(self);
            std::lock_guard lock(me->m_mutex);
            me->m_messages.push_back(
                {m->topic, std::string(static_cast<const char*>(m->payload), std::size_t(m->payloadlen)),
                 m->retain});
        });
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        EXPECT_EQ(mosquitto_connect(m_client, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
        mosquitto_loop_start(m_client);
        EXPECT_TRUE(WaitUntil(
            [&] {
                std::lock_guard lock(m_mutex);
                return m_subscribed;
            },
            std::chrono::seconds(10)))
            << "the subscription was not confirmed";
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, true);
        mosquitto_destroy(m_client);
    }
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    std::vector<ReceivedMessage> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Messages on topics for which keep() holds.
    std::vector<ReceivedMessage> messages(const std::function<bool(const std::string& topic)>& keep) const
    {
        std::vector<ReceivedMessage> kept;
        for (ReceivedMessage& m : messages())
            if (keep(m.topic))
                kept.push_back(std::move(m));
        return kept;
    }
    bool waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        return WaitUntil([&] { return done(messages()); }, limit);
    }

private:
    std::string m_filter;
    mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    bool m_subscribed = false;
    std::vector<ReceivedMessage> m_messages;
};

} // namespace orvex::test
