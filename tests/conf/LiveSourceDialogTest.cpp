// SPDX-License-Identifier: GPL-3.0-or-later
// File → Live Source…: the dialog's choice written into conf.ini, every
// other line kept, a bad field refused with the reason and nothing written;
// and the settings writer on its own, over the shapes a hand-written
// conf.ini takes and the files it must leave alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "ConfigEdit.h"
#include "ConfigFile.h"
#include "LiveSourceDialog.h"
#include "LiveSourceSetup.h"

namespace orvex {
namespace {

// The three settings every WithSettings case writes. The expected texts show each one as
// KEY=VALUE. The read-back check expects CAPTURE=NO to turn capture off.
const std::vector<ConfigSetting> kLiveKeys{
    {"TNC_PORT", "tcp://127.0.0.1:8001"}, {"TNC_FRAMING", "KISS"}, {"CAPTURE", "NO"}};

// One file shape: a name that becomes the test's suffix, the conf.ini text handed to WithSettings,
// and the exact text it must return.
struct EditCase {
    const char* name;
    const char* before;
    const char* after;
};

class WithSettingsTest : public ::testing::TestWithParam<EditCase> {};

// The edited text is compared byte for byte and then read back through ApplyConfigurationText. A
// text that matched but read back wrongly would still fail here.
TEST_P(WithSettingsTest, SetsTheKeysAndKeepsEveryOtherLine)
{
    const EditCase& c = GetParam();
    const std::string after = WithSettings(c.before, kLiveKeys);
    EXPECT_EQ(after, c.after);
    // The reader finds what was written.
    Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    ApplyConfigurationText(config, after, kPosixPathStyle);
    EXPECT_EQ(config.tncPort, "tcp://127.0.0.1:8001");
    EXPECT_EQ(config.tncFraming, "KISS");
    EXPECT_FALSE(config.captureEnabled);
}

// Tracing "KeyChangedInItsPlace": the lower-case tnc_port line keeps its spelling and its " = ",
// and only the value is swapped. Capture=yes becomes Capture=NO on its own line. TNC_FRAMING was
// absent, so it is appended last. Appended lines take the file's own line end (CRLF, or a bare CR
// after a byte order mark). A last line with no end gets one before anything is appended.
INSTANTIATE_TEST_SUITE_P(
    Files, WithSettingsTest,
    ::testing::Values(
        EditCase{"Empty", "", "TNC_PORT=tcp://127.0.0.1:8001\nTNC_FRAMING=KISS\nCAPTURE=NO\n"},
        EditCase{"OtherKeysAndCommentsStay", "# my station\nIMAGE_PATH=/srv/shots/\n\nARCHIVE=NO\n",
                 "# my station\nIMAGE_PATH=/srv/shots/\n\nARCHIVE=NO\n"
                 "TNC_PORT=tcp://127.0.0.1:8001\nTNC_FRAMING=KISS\nCAPTURE=NO\n"},
        // The key's own spelling and the blanks before its value stay.
        EditCase{"KeyChangedInItsPlace", "# TNC\ntnc_port = /dev/ttyUSB0\nSTATION=home\nCapture=yes\n",
                 "# TNC\ntnc_port = tcp://127.0.0.1:8001\nSTATION=home\nCapture=NO\nTNC_FRAMING=KISS\n"},
        // The last line of a key is the one that counts.
        EditCase{"LastOfARepeatedKey", "TNC_PORT=/dev/a\nTNC_PORT=/dev/b\nTNC_FRAMING=PDU\nCAPTURE=NO\n",
                 "TNC_PORT=/dev/a\nTNC_PORT=tcp://127.0.0.1:8001\nTNC_FRAMING=KISS\nCAPTURE=NO\n"},
        EditCase{"CommentedKeyStaysAComment", "#TNC_PORT=/dev/old\nTNC_FRAMING=KISS\nCAPTURE=NO\n",
                 "#TNC_PORT=/dev/old\nTNC_FRAMING=KISS\nCAPTURE=NO\nTNC_PORT=tcp://127.0.0.1:8001\n"},
        EditCase{"CrLfLinesAndNoLastLineEnd", "SCREENSHOT=NO\r\nTNC_FRAMING=PDU\r\nSTATION=home",
                 "SCREENSHOT=NO\r\nTNC_FRAMING=KISS\r\nSTATION=home\r\n"
                 "TNC_PORT=tcp://127.0.0.1:8001\r\nCAPTURE=NO\r\n"},
        EditCase{"ByteOrderMarkStays", "\xEF\xBB\xBFTNC_PORT=/dev/ttyS0\rCAPTURE=YES\rTNC_FRAMING=PDU\r",
                 "\xEF\xBB\xBFTNC_PORT=tcp://127.0.0.1:8001\rCAPTURE=NO\rTNC_FRAMING=KISS\r"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Returns the whole file, or the marker "(unreadable)" when it cannot be opened. A missing file
// then fails an equality with any expected text, even an empty one.
std::string ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)");
}

// Writes the bytes as given, with no newline translation. ASSERT_TRUE in a void helper only leaves
// the helper, so the calling test carries on.
void WriteAll(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// One pass through the dialog: the transport button, the field texts, the framing index and the
// capture box to set, then the problem text and the conf.ini expected afterwards.
struct DialogCase {
    const char* name;
    const char* before; // conf.ini before; nullptr: no file yet
    bool tcp;
    const char* port;  // serial port, or TCP address
    const char* speed; // serial only
    int framing;       // 0 PDU, 1 KISS
    bool capture;
    const char* problem; // what the dialog says; empty: OK closes it
    const char* after;   // conf.ini after (before, when refused)
};

class LiveSourceDialogTest : public ::testing::TestWithParam<DialogCase> {};

// Builds the conf.ini path in a temporary directory and fills the dialog through its widgets. It
// then calls accept() and checks the problem text, the dialog result, how many times chosen was
// emitted and the file's contents.
TEST_P(LiveSourceDialogTest, OkWritesConfIniOrSaysWhyNot)
{
    const DialogCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders on this path, one name with spaces, do not exist yet. For a case with no file
    // beforehand, an accepted choice has to produce the file here.
    const QString conf = dir.filePath(QStringLiteral("config/ORVEX Telemetry Decoder/conf.ini"));
    if (c.before) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(conf).absolutePath()));
        WriteAll(conf, c.before);
    }

    // The dialog starts from default-constructed settings and is given the path it writes on OK.
    LiveSourceDialog dialog(LiveSourceSettings{}, conf);
    std::vector<LiveSourceSettings> chosen;
    // Records every emission of chosen, so the count can be checked: one on success, none when
    // refused.
    QObject::connect(&dialog, &LiveSourceDialog::chosen,
                     [&](const LiveSourceSettings& settings) { chosen.push_back(settings); });
    // The transport is picked through the radio button's object name, before any field is filled.
    dialog
        .findChild<QRadioButton*>(c.tcp ? QStringLiteral("LiveSourceTcp")
                                        : QStringLiteral("LiveSourceSerial"))
        ->setChecked(true);
    // Each field found by what a screen reader calls it.
    const auto field = [&](const char* name) -> QWidget* {
        // Walks every descendant widget and returns the first whose accessible name matches. A
        // missing name records a failure and returns null.
        for (QWidget* widget : dialog.findChildren<QWidget*>())
            if (widget->accessibleName() == QLatin1String(name))
                return widget;
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    };
    // Only the fields of the chosen transport are filled; the others keep their starting values.
    if (c.tcp) {
        static_cast<QLineEdit*>(field("TCP address"))->setText(QString::fromUtf8(c.port));
    } else {
        // The port and speed boxes take edit text, so a value need not be among their entries,
        // e.g. "fast".
        static_cast<QComboBox*>(field("serial port"))->setEditText(QString::fromUtf8(c.port));
        static_cast<QComboBox*>(field("speed"))->setEditText(QString::fromUtf8(c.speed));
    }
    // Index 0 is PDU and 1 is KISS, matching the TNC_FRAMING lines the cases expect.
    static_cast<QComboBox*>(field("framing"))->setCurrentIndex(c.framing);
    dialog.findChild<QCheckBox*>(QStringLiteral("LiveSourceCapture"))->setChecked(c.capture);

    // accept() runs the same check as pressing OK. A refused choice leaves the result at Rejected,
    // as checked next.
    dialog.accept();
    EXPECT_EQ(dialog.problem().toStdString(), c.problem);
    // An empty problem string means the choice was accepted; any text means it was refused.
    const bool refused = *c.problem != '\0';
    EXPECT_EQ(dialog.result(), refused ? QDialog::Rejected : QDialog::Accepted);
    ASSERT_EQ(chosen.size(), refused ? 0U : 1U);
    // A refused case that had a file must leave it byte for byte. A refused case with no file must
    // not create one.
    if (!refused || c.before)
        EXPECT_EQ(ReadAll(conf), c.after);
    else
        EXPECT_FALSE(QFileInfo::exists(conf)) << "nothing is written for a refused choice";
    if (refused)
        return;
    // The window's configuration is what reading the file gives.
    Configuration applied = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    ApplyLiveSourceSettings(applied, chosen.front());
    Configuration read = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    ApplyConfigurationText(read, c.after, kPosixPathStyle);
    EXPECT_EQ(applied.tncPort, read.tncPort);
    EXPECT_EQ(applied.tncSpeed, read.tncSpeed);
    EXPECT_EQ(applied.tncFraming, read.tncFraming);
    EXPECT_EQ(applied.captureEnabled, read.captureEnabled);
    // Shows the reader saw a TNC_PORT line in the text rather than keeping a default.
    EXPECT_TRUE(read.tncPortGiven);
}

// Has comments, a blank line and a TNC_PORT line with spaces around "=". TcpKeepsTheOtherLines
// expects that line changed in place, and the refused cases expect this text unchanged.
constexpr const char* kHandWritten = "# station conf\nIMAGE_PATH=/srv/shots/\nTNC_PORT = /dev/ttyS0\n"
                                     "\n# archive\nARCHIVE=/srv/orvex.sqlite\n";

INSTANTIATE_TEST_SUITE_P(
    Choices, LiveSourceDialogTest,
    ::testing::Values(
        DialogCase{"SerialPortMadeAnew", nullptr, false, "/dev/ttyUSB0", "9600", 0, true, "",
                   "TNC_PORT=/dev/ttyUSB0\nTNC_SPEED=9600\nTNC_FRAMING=PDU\nCAPTURE=YES\n"},
        DialogCase{"TcpKeepsTheOtherLines", kHandWritten, true, " 127.0.0.1:8001 ", "", 1, false, "",
                   "# station conf\nIMAGE_PATH=/srv/shots/\nTNC_PORT = tcp://127.0.0.1:8001\n"
                   "\n# archive\nARCHIVE=/srv/orvex.sqlite\nTNC_FRAMING=KISS\nCAPTURE=NO\n"},
        DialogCase{"Ipv6Address", nullptr, true, "[::1]:8100", "", 0, true, "",
                   "TNC_PORT=tcp://[::1]:8100\nTNC_FRAMING=PDU\nCAPTURE=YES\n"},
        DialogCase{"AddressWithoutPort", kHandWritten, true, "localhost", "", 1, true,
                   "TCP address: no port (HOST:PORT)", kHandWritten},
        DialogCase{"PortOutOfRange", kHandWritten, true, "127.0.0.1:70000", "", 1, true,
                   "TCP address: the port must be 1 to 65535", kHandWritten},
        DialogCase{"NoAddress", nullptr, true, "", "", 1, true, "TCP address: none given (HOST:PORT)", ""},
        DialogCase{"NoSerialPort", nullptr, false, " ", "9600", 0, true, "serial port: none given", ""},
        DialogCase{"SpeedNotANumber", kHandWritten, false, "/dev/ttyUSB0", "fast", 0, true,
                   "speed: a whole number of bits per second, 1 to 10000000", kHandWritten}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// What conf.ini says is what the dialog shows first.
TEST(LiveSourceSettings, FromTheConfiguration)
{
    Configuration config = DefaultConfiguration("/opt/orvex", kPosixPathStyle);
    ApplyConfigurationText(config, "TNC_PORT=tcp://[::1]:8100\nTNC_FRAMING=PDU\nCAPTURE=NO\n",
                           kPosixPathStyle);
    LiveSourceSettings settings = LiveSourceSettingsOf(config);
    EXPECT_EQ(settings.kind, LiveSourceSettings::Kind::Tcp);
    EXPECT_EQ(settings.tcpAddress, QStringLiteral("[::1]:8100"));
    EXPECT_EQ(settings.framing, LiveFramingKind::Pdu);
    EXPECT_FALSE(settings.capture);

    // The second text is applied over the same config. An empty TNC_FRAMING= still leaves framing
    // at PDU, as checked below.
    ApplyConfigurationText(config, "TNC_PORT=/dev/ttyACM0\nTNC_SPEED=115200\nTNC_FRAMING=\n",
                           kPosixPathStyle);
    settings = LiveSourceSettingsOf(config);
    EXPECT_EQ(settings.kind, LiveSourceSettings::Kind::Serial);
    EXPECT_EQ(settings.serialPort, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(settings.speed, QStringLiteral("115200"));
    EXPECT_EQ(settings.framing, LiveFramingKind::Pdu);
}

// The writer leaves alone what is no conf.ini it may replace, and follows a
// link to the file it names.
TEST(WriteSettings, FilesItLeavesAloneAndLinksItFollows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A directory with the file's name is refused, and the message begins with its path.
    EXPECT_EQ(WriteSettings(folder, kLiveKeys).toStdString(),
              folder.toStdString() + ": not a regular file; nothing written");

    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    // A FIFO gets the same refusal as a directory.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(WriteSettings(fifo, kLiveKeys).toStdString(),
              fifo.toStdString() + ": not a regular file; nothing written");

    const QString large = dir.filePath(QStringLiteral("large.ini"));
    // One byte over kConfigFileMaxBytes, all newlines. The expected message gives the limit as
    // 65536 bytes, and the file must be unchanged afterwards.
    const std::string lines(kConfigFileMaxBytes + 1, '\n');
    WriteAll(large, lines);
    EXPECT_EQ(WriteSettings(large, kLiveKeys).toStdString(),
              large.toStdString() + ": larger than 65536 bytes; nothing written");
    EXPECT_EQ(ReadAll(large), lines);

    // A conf.ini kept elsewhere and linked: the link stays, its file changes.
    const QString kept = dir.filePath(QStringLiteral("dotfiles/conf.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    WriteAll(kept, "STATION=home\n");
    const QString link = dir.filePath(QStringLiteral("config/conf.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    // On POSIX systems QFile::link makes a symbolic link named link that points at kept.
    ASSERT_TRUE(QFile::link(kept, link));
    // An empty QString return means the write succeeded.
    EXPECT_EQ(WriteSettings(link, kLiveKeys), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(kept), "STATION=home\nTNC_PORT=tcp://127.0.0.1:8001\nTNC_FRAMING=KISS\nCAPTURE=NO\n");
    // No temporary file is left beside either.
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Also counts System entries such as FIFOs and sockets, so only the link itself may be in that
    // folder.
    EXPECT_EQ(
        QDir(QFileInfo(link).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

} // namespace
} // namespace orvex
