// SPDX-License-Identifier: GPL-3.0-or-later
// A server on 127.0.0.1 that accepts connections and never answers: a
// database server that hangs. Its own thread, every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvex::test {

// Listens on the loopback address and accepts connections without ever reading or writing them, so
// a client's connect succeeds and any request then waits. The accepted sockets stay open until the
// server is destroyed.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The address is zeroed, so its port is 0 and the kernel picks a free one; getsockname
        // reads that port back into the same address. Any failed step records a nonfatal failure
        // and returns, leaving port() at 0 and no thread started.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        m_port = ntohs(address.sin_port);
        // The loop runs 12000 turns of a 50 ms poll, which is 600 s. m_clients is filled only on
        // this thread.
        m_thread = std::thread([this] {
            // At most ten minutes, in turns of 50 ms.
            for (int turn = 0; turn < 12000 && !m_stop.load(); ++turn) {
                pollfd waiting{m_socket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) > 0) {
                    const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0)
                        m_clients.push_back(client);
                }
            }
        });
    }
    ~SilentServer()
    {
        // Stop, then join, before any close: the thread no longer polls or accepts, and only after
        // the join can m_clients be read here.
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_clients)
            ::close(client);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_clients;
    std::thread m_thread;
};

} // namespace orvex::test
