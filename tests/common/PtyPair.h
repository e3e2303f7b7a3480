// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair standing in for a serial cable: the program opens
// the slave device by name, the test writes and hangs up on the master side.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace orvex::test {

// A virtual cable; the far end belongs to the test.
class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        int slave = -1;
        if (openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            m_device = QString::fromLocal8Bit(name);
        }
    }
    ~PtyPair() { hangUp(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0; }
    const QString& device() const { return m_device; }

    bool write(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const auto n = ::write(m_master, data, size);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }

    void hangUp()
    {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

private:
    int m_master = -1;
    QString m_device;
};

} // namespace orvex::test
