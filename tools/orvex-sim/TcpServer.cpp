// SPDX-License-Identifier: GPL-3.0-or-later
#include "TcpServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace orvex::sim {

// HOST:PORT (an IPv6 host in brackets) to a listening socket.
int ListenOn(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw IoError{"--listen " + address + ": give HOST:PORT"};
    std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        throw IoError{address + ": " + ::gai_strerror(rc)};
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        why = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    throw IoError{address + ": " + why};
}

// Serves the stream to one client at a time, paced at the line rate. A
// client that goes away is replaced by the next one; a KISS stream goes on
// from the next frame end, so the new client starts on a frame boundary.
Totals Serve(int server, const Options& options)
{
    const bool kiss = *options.format == TelemetryFormat::Kiss;
    Totals totals;
    bool first = true;
    auto pass = std::make_unique<Pass>(options);
    std::vector<std::uint8_t> frame;
    bool more = pass->next(frame);
    std::size_t done = 0; // bytes of the current frame sent
    auto begin = Clock::now();
    std::chrono::microseconds fromDue(0);
    // The next frame; at the end of a pass, with loop, the first frame again,
    // one pass after the start of this one.
    const auto nextFrame = [&] {
        done = 0;
        more = pass->next(frame);
        if (more)
            return;
        if (first)
            totals = {pass->count(), pass->size()};
        first = false;
        if (options.loop) {
            begin += pass->pacer().period(pass->size()) - fromDue;
            fromDue = std::chrono::microseconds(0);
            pass = std::make_unique<Pass>(options);
            more = pass->next(frame);
        }
    };
    while (more) {
        std::cerr << "orvex-sim: waiting for a client on " << options.listen << '\n';
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            throw IoError{options.listen + ": " + std::strerror(errno)};
        }
        std::cerr << "orvex-sim: client connected\n";
        begin = Clock::now();
        fromDue = pass->pacer().dueOf(pass->frameStart() + done);
        bool gone = false;
        while (more && !gone) {
            const std::size_t offset = pass->frameStart() + done;
            std::this_thread::sleep_until(begin + (pass->pacer().dueOf(offset) - fromDue));
            const std::size_t n = pass->pacer().sliceEnd(offset, kSlice) - offset;
            std::size_t sent = 0;
            while (sent < n) {
                const ssize_t k = ::send(client, frame.data() + done + sent, n - sent, MSG_NOSIGNAL);
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0) {
                    gone = true;
                    break;
                }
                sent += static_cast<std::size_t>(k);
            }
            done += sent;
            if (done == frame.size())
                nextFrame();
        }
        ::close(client);
        if (gone) {
            std::cerr << "orvex-sim: client went away\n";
            if (kiss) {
                while (done < frame.size() && frame[done] != 0xC0)
                    ++done;
                if (done == frame.size())
                    nextFrame();
            }
        }
    }
    return totals;
}

} // namespace orvex::sim
