// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port layer on its own: settings texts, device names, the event
// codes of line and error reports, and what opening really does to a device.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QString>

#include "SerialPort.h"

namespace orvex::test {
namespace {

struct SettingsCase {
    const char* text;
    bool valid;
    int baud;
    char parity;
    int dataBits;
    double stopBits;
};

class LineSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsTest, Parses)
{
    const auto& c = GetParam();
    const auto parsed = ParseLineSettings(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(parsed->baud, c.baud);
        EXPECT_EQ(parsed->parity, c.parity);
        EXPECT_EQ(parsed->dataBits, c.dataBits);
        EXPECT_EQ(parsed->stopBits, c.stopBits);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LineSettingsTest,
                         ::testing::Values(SettingsCase{"38400,n,8,1", true, 38400, 'n', 8, 1},
                                           SettingsCase{"9600,E,7,2", true, 9600, 'e', 7, 2},
                                           SettingsCase{"1200,o,5,1.5", true, 1200, 'o', 5, 1.5},
                                           SettingsCase{"", false, 0, 0, 0, 0},
                                           SettingsCase{"38400,n,8", false, 0, 0, 0, 0},
                                           SettingsCase{"38400,n,8,1,1", false, 0, 0, 0, 0},
                                           SettingsCase{"fast,n,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"0,n,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"38400,x,8,1", false, 0, 0, 0, 0},
                                           SettingsCase{"38400,n,9,1", false, 0, 0, 0, 0},
                                           SettingsCase{"38400,n,8,3", false, 0, 0, 0, 0},
                                           SettingsCase{"-38400,n,8,1", false, 0, 0, 0, 0}));

struct EventsCase {
    const char* name;
    LineStatus before;
    LineStatus after;
    std::vector<int> codes;
};

LineStatus With(long LineStatus::*member, long value)
{
    LineStatus s;
    s.*member = value;
    return s;
}

class CommEventsTest : public ::testing::TestWithParam<EventsCase> {};

TEST_P(CommEventsTest, OneCodePerChange)
{
    const auto& c = GetParam();
    EXPECT_EQ(CommEventsBetween(c.before, c.after), c.codes);
}

LineStatus Everything(long n)
{
    return LineStatus{n, n, n, n, n, n, n, n, n};
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CommEventsTest,
    ::testing::Values(
        EventsCase{"Nothing", Everything(3), Everything(3), {}},
        EventsCase{"CtsRises", {}, With(&LineStatus::cts, 1), {3}},
        EventsCase{"CtsFalls", With(&LineStatus::cts, 1), {}, {3}},
        EventsCase{"Dsr", {}, With(&LineStatus::dsr, 1), {4}},
        EventsCase{"Cd", {}, With(&LineStatus::cd, 1), {5}},
        EventsCase{"Ring", {}, With(&LineStatus::ring, 2), {6}},
        EventsCase{"Break", {}, With(&LineStatus::breaks, 1), {1001}},
        EventsCase{"ManyFramingErrorsOneEvent", {}, With(&LineStatus::framing, 7), {1004}},
        EventsCase{"Overrun", {}, With(&LineStatus::overrun, 1), {1006}},
        EventsCase{"RxOverflow", {}, With(&LineStatus::rxOverflow, 1), {1008}},
        EventsCase{"Parity", {}, With(&LineStatus::parity, 1), {1009}},
        // Error counters only rise; one that goes back (a driver reset) is no error.
        EventsCase{"ErrorCountDrops", With(&LineStatus::framing, 5), {}, {}},
        EventsCase{"AllAtOnce", Everything(0), Everything(1), {3, 4, 5, 6, 1001, 1004, 1006, 1008, 1009}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialPortDevice, PortSixIsTheConfiguredDeviceKeptAsWritten)
{
    EXPECT_EQ(DefaultCommDevice(6), QStringLiteral("/dev/ttyS5"));

    QtSerialPort byDefault;
    EXPECT_EQ(byDefault.device(6), QStringLiteral("/dev/ttyS5"));

    QtSerialPort configured(QStringLiteral("/tmp/My TNC/ttyUSB0"));
    EXPECT_EQ(configured.device(6), QStringLiteral("/tmp/My TNC/ttyUSB0"));
    EXPECT_EQ(configured.device(1), QStringLiteral("/dev/ttyS0"));
    configured.setDevice(6, QString());
    EXPECT_EQ(configured.device(6), QStringLiteral("/dev/ttyS5"));
}

TEST(SerialPortDevice, RefusedSettingsKeepThePreviousOnes)
{
    QtSerialPort port;
    ASSERT_TRUE(port.setSettings("38400,n,8,1"));
    EXPECT_FALSE(port.setSettings("38400,q,8,1"));
    EXPECT_EQ(port.settings(), "38400,n,8,1");
}

TEST(SerialPortDevice, OpenOfAMissingDeviceLeavesThePortClosed)
{
    QtSerialPort port(QStringLiteral("/dev/orvex-no-such-tnc"));
    port.setCommPort(kTncCommPort);
    port.setPortOpen(true);
    EXPECT_FALSE(port.portOpen());
    EXPECT_FALSE(port.lastError().isEmpty());
    // Closing a port that is not open is harmless.
    port.setPortOpen(false);
    EXPECT_FALSE(port.portOpen());
}

// The line format reaches the device when the port opens; a pty keeps the
// terminal settings of its slave, which the master side can read.
TEST(SerialPortDevice, OpenAppliesTheLineSettings)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);

    QtSerialPort port(QString::fromLocal8Bit(name));
    port.setCommPort(kTncCommPort);
    ASSERT_TRUE(port.setSettings("38400,n,8,1"));
    port.setPortOpen(true);
    ASSERT_TRUE(port.portOpen()) << port.lastError().toStdString();

    termios tio{};
    ASSERT_EQ(tcgetattr(master, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B38400);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    // Raw input: no line editing, no character translation.
    EXPECT_EQ(tio.c_lflag & ICANON, 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);

    port.setPortOpen(false);
    EXPECT_FALSE(port.portOpen());

    // Other settings are applied at the next open.
    ASSERT_TRUE(port.setSettings("9600,n,8,2"));
    port.setPortOpen(true);
    ASSERT_TRUE(port.portOpen()) << port.lastError().toStdString();
    ASSERT_EQ(tcgetattr(master, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    port.setPortOpen(false);

    // A pty takes neither parity nor fewer data bits: a device that refuses the line format leaves the
    // port closed, as a failed open.
    ASSERT_TRUE(port.setSettings("9600,e,8,1"));
    port.setPortOpen(true);
    EXPECT_FALSE(port.portOpen());
    EXPECT_FALSE(port.lastError().isEmpty());
    port.setPortOpen(false);
    ::close(master);
}

} // namespace
} // namespace orvex::test
