// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the History window never waits on its archive: not even on a
// server that accepted the connection and never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "HistoryWindow.h"

namespace orvex {
namespace {

// A TCP listener on 127.0.0.1 that never answers: the system completes each
// connection on the listener's backlog, so a client is connected to a
// server that says nothing. Closing the listener ends the connections.
class SilentListener {
public:
    SilentListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST(HistoryWindowClosing, DuringASilentServersConnectReturnsWithinTwoSeconds)
{
    const SilentListener server;
    HistoryWindowOptions options;
    options.location = "postgresql://orvex@127.0.0.1:" + std::to_string(server.port()) + "/orvex";
    auto window = std::make_unique<HistoryWindow>(std::move(options));
    window->show();
    // Its first query is connecting, and stays so.
    QTest::qWait(300);
    ASSERT_TRUE(window->busy());
    QElapsedTimer timer;
    timer.start();
    window.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

} // namespace
} // namespace orvex
