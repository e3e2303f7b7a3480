// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini's live keys: which transport and framing TNC_PORT and
// TNC_FRAMING choose, and where the capture goes (CAPTURE_PATH, CAPTURE).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "AppFolders.h"
#include "Archive.h"
#include "CaptureFolderView.h"
#include "ConfigFile.h"
#include "LiveSourceSetup.h"

namespace orvex {
namespace {

using Kind = LiveSourceChoice::Kind;

// One row: the conf.ini text, the expected kind, the device or TCP host, the TCP port, the
// framing, the speed and whether TNC_PORT was given.
struct ChoiceCase {
    const char* name;
    const char* text; // conf.ini
    Kind kind;
    const char* device; // serial device, or the TCP host
    int port;
    LiveFramingKind framing;
    // Rows that leave out the speed or the given flag expect kTncSpeed and a given TNC_PORT.
    int speed = kTncSpeed;
    bool given = true; // TNC_PORT was set
};

class LiveSourceChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Each row's text is applied on top of the defaults for a POSIX program folder "/opt/orvex". The
// choice is then made from the resulting port, framing and speed.
TEST_P(LiveSourceChoiceTest, FromConfIni)
{
    const ChoiceCase& c = GetParam();
    Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    ApplyConfigurationText(config, c.text, kPosixPathStyle);
    const LiveSourceChoice choice = ChooseLiveSource(config.tncPort, config.tncFraming, config.tncSpeed);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.speed, c.speed);
    EXPECT_EQ(config.tncPortGiven, c.given);
    // Refused also takes this branch: its device holds the raw TNC_PORT value, as in
    // BadTcpAddressIsRefused. The port is compared only for TCP.
    if (c.kind != Kind::Tcp) {
        EXPECT_EQ(choice.device.toStdString(), c.device);
    } else {
        EXPECT_EQ(choice.tcp.host.toStdString(), c.device);
        EXPECT_EQ(choice.tcp.port, c.port);
    }
    EXPECT_EQ(choice.framing, c.framing);
}

// Serial defaults to PDU framing and TCP defaults to KISS, and an unknown framing keeps that
// default. SpeedThatIsNoNumberKeepsTheDefault rejects both "fast" and 0 and sets no TNC_PORT, so
// given is false. A bracketed IPv6 host is expected back as "::1", without its brackets.
INSTANTIATE_TEST_SUITE_P(
    Keys, LiveSourceChoiceTest,
    ::testing::Values(ChoiceCase{"NothingSetIsPortSixRawPdu", "", Kind::Serial, kDefaultTncPort.c_str(), 0,
                                 LiveFramingKind::Pdu, kTncSpeed, false},
                      ChoiceCase{"SerialAtItsSpeed", "TNC_PORT=/dev/ttyUSB0\nTNC_SPEED= 9600 \n",
                                 Kind::Serial, "/dev/ttyUSB0", 0, LiveFramingKind::Pdu, 9600},
                      ChoiceCase{"SpeedThatIsNoNumberKeepsTheDefault", "TNC_SPEED=fast\nTNC_SPEED=0\n",
                                 Kind::Serial, kDefaultTncPort.c_str(), 0, LiveFramingKind::Pdu, kTncSpeed,
                                 false},
                      ChoiceCase{"SerialDefaultsToPdu", "TNC_PORT=/dev/ttyUSB0\n", Kind::Serial,
                                 "/dev/ttyUSB0", 0, LiveFramingKind::Pdu},
                      ChoiceCase{"SerialKiss", "TNC_PORT=/dev/ttyUSB0\ntnc_framing = kiss\n", Kind::Serial,
                                 "/dev/ttyUSB0", 0, LiveFramingKind::Kiss},
                      ChoiceCase{"TcpDefaultsToKiss", "TNC_PORT=tcp://127.0.0.1:8001\n", Kind::Tcp,
                                 "127.0.0.1", 8001, LiveFramingKind::Kiss},
                      ChoiceCase{"TcpPdu", "TNC_PORT=tcp://127.0.0.1:8100\nTNC_FRAMING=PDU\n", Kind::Tcp,
                                 "127.0.0.1", 8100, LiveFramingKind::Pdu},
                      ChoiceCase{"UnknownFramingKeepsTheDefault",
                                 "TNC_PORT=tcp://[::1]:8001\nTNC_FRAMING=AX25\n", Kind::Tcp, "::1", 8001,
                                 LiveFramingKind::Kiss},
                      // Not a TCP address: refused, never opened as a device.
                      ChoiceCase{"BadTcpAddressIsRefused", "TNC_PORT=tcp://nowhere\n", Kind::Refused,
                                 "tcp://nowhere", 0, LiveFramingKind::Kiss}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// A tcp:// value that is no address: every open of its transport fails with
// the value and the reason, for the status line; nothing is opened.
TEST(LiveSourceChoice, MalformedTcpValuesAreRefusedWithTheReason)
{
    // Each value is paired with the reason that must follow "value: " in the failure message.
    const struct {
        const char* value;
        const char* reason;
    } cases[] = {
        {"tcp://nowhere", "no port (tcp://HOST:PORT)"},
        {"tcp://[::1]", "no port (tcp://HOST:PORT)"},
        {"tcp://:8001", "no host (tcp://HOST:PORT)"},
        {"tcp://127.0.0.1:", "the port is no number: "},
        {"tcp://127.0.0.1:80x", "the port is no number: 80x"},
        {"tcp://127.0.0.1:0", "the port must be 1 to 65535"},
        {"tcp://127.0.0.1:65536", "the port must be 1 to 65535"},
        {"tcp://127.0.0.1:99999999999999999999", "the port must be 1 to 65535"},
        {"tcp://bad host:8001", "no host name or address of that form"},
    };
    for (const auto& c : cases) {
        // Passing an empty framing leaves the choice to the default.
        const LiveSourceChoice choice = ChooseLiveSource(c.value, "");
        EXPECT_EQ(choice.kind, Kind::Refused) << c.value;
        // A transport is built even for a Refused choice. Its open reports the failure through the
        // failed handler and never reaches the Open state.
        const auto transport = MakeLiveTransport(choice);
        QString said;
        LiveTransport::Handlers handlers;
        handlers.failed = [&](const QString& reason) { said = reason; };
        // The handlers are set before open so that the failure report is caught in said.
        transport->setHandlers(handlers);
        transport->open();
        EXPECT_EQ(said.toStdString(), std::string(c.value) + ": " + c.reason);
        EXPECT_NE(transport->state(), LiveTransport::State::Open);
        // Closed after each case, so every value gets a transport of its own.
        transport->close();
    }
}

// The default folder is beside the default archive, in the user's data
// folder, whatever the running program is called.
TEST(CaptureFolder, DefaultPathAndOff)
{
    Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    const QString data =
        QFile::decodeName(QByteArray::fromStdString(ParentDirectory(archive::DefaultArchiveFile())));
    // By default the capture folder is "captures" inside the folder that holds the default archive
    // file.
    EXPECT_EQ(CaptureFolder(config).toStdString(), QDir(data).filePath("captures").toStdString());
    // Spaces around the value are trimmed, giving "/srv/Passes".
    ApplyConfigurationText(config, "CAPTURE_PATH = /srv/Passes \n", kPosixPathStyle);
    EXPECT_EQ(CaptureFolder(config), QStringLiteral("/srv/Passes"));
    // CAPTURE=no turns capture off, and the folder comes back empty. CAPTURE=YES, matched
    // regardless of letter case, restores the CAPTURE_PATH given earlier, so turning capture off
    // does not forget the path.
    ApplyConfigurationText(config, "CAPTURE=no\n", kPosixPathStyle);
    EXPECT_TRUE(CaptureFolder(config).isEmpty());
    ApplyConfigurationText(config, "CAPTURE=YES\n", kPosixPathStyle);
    EXPECT_EQ(CaptureFolder(config), QStringLiteral("/srv/Passes"));
}

} // namespace
} // namespace orvex
