// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialDevice.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Stream.h"

namespace orvex::sim {

int OpenSerialDevice(const std::string& path)
{
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        throw IoError{path + ": " + std::strerror(errno)};
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, which gives the "not a serial device"
    // message.
    if (::tcgetattr(fd, &tio) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw IoError{path + " is not a serial device: " + why};
    }
    ::cfmakeraw(&tio);
    // This clears parity, the second stop bit, the size bits and RTS/CTS, then sets 8 bits,
    // ignores the modem lines and turns off XON/XOFF.
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw IoError{path + ": cannot set 38400 8N1: " + why};
    }
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace orvex::sim
