// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveSourceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "LiveSourceSetup.h"
#include "TcpTransport.h"

namespace orvex {

namespace {

// The prefix joined to the address field to form TNC_PORT, and stripped when the field is filled
// from the configuration.
constexpr const char* kTcpScheme = "tcp://";
// The speeds offered in the speed box; the box is editable, so other values may be typed.
constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// Each available port's system location, in the order Qt lists them.
QStringList SystemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        ports << port.systemLocation();
    return ports;
}

} // namespace

LiveSourceSettings LiveSourceSettingsOf(const Configuration& config)
{
    LiveSourceSettings settings;
    const LiveSourceChoice choice = ChooseLiveSource(config.tncPort, config.tncFraming, config.tncSpeed);
    const QString port = QString::fromStdString(config.tncPort);
    if (choice.kind == LiveSourceChoice::Kind::Serial) {
        settings.serialPort = port;
        // A written TNC_PORT is kept even when it is not among the system's ports; only without
        // one does the first listed port stand in, or empty when there are none.
        if (!config.tncPortGiven) {
            const QStringList ports = SystemSerialPorts();
            settings.serialPort = ports.isEmpty() ? QString() : ports.front();
        }
    } else {
        settings.kind = LiveSourceSettings::Kind::Tcp;
        settings.tcpAddress = port.mid(QLatin1String(kTcpScheme).size());
    }
    // The speed is filled in for TCP too; the dialog disables its box then.
    settings.speed = QString::number(config.tncSpeed);
    settings.framing = choice.framing;
    settings.capture = config.captureEnabled;
    return settings;
}

QString LiveSourceProblem(const LiveSourceSettings& settings)
{
    if (settings.kind == LiveSourceSettings::Kind::Tcp) {
        const QString address = settings.tcpAddress.trimmed();
        if (address.isEmpty())
            return QStringLiteral("TCP address: none given (HOST:PORT)");
        // The field is checked with the same parser the configuration uses, by putting the scheme
        // back on.
        const QString value = QLatin1String(kTcpScheme) + address;
        if (ParseTcpAddress(value))
            return {};
        QString problem = TcpAddressProblem(value);
        problem.replace(QLatin1String("tcp://HOST:PORT"), QLatin1String("HOST:PORT"));
        return QStringLiteral("TCP address: ") +
               (problem.isEmpty() ? QStringLiteral("not HOST:PORT") : problem);
    }
    const QString port = settings.serialPort.trimmed();
    if (port.isEmpty())
        return QStringLiteral("serial port: none given");
    // A TCP address typed into the serial field is refused, whatever the scheme's case.
    if (port.startsWith(QLatin1String(kTcpScheme), Qt::CaseInsensitive))
        return QStringLiteral("serial port: a TCP address goes in the TCP address field");
    bool ok = false;
    // The speed is checked only for a serial port: " 9600 " passes after trimming; "0", "abc" or
    // anything above kTncSpeedMaximum fails.
    const int speed = settings.speed.trimmed().toInt(&ok);
    if (!ok || speed < 1 || speed > kTncSpeedMaximum)
        return QStringLiteral("speed: a whole number of bits per second, 1 to %1").arg(kTncSpeedMaximum);
    return {};
}

std::vector<ConfigSetting> ConfigSettingsOf(const LiveSourceSettings& settings)
{
    std::vector<ConfigSetting> keys;
    if (settings.kind == LiveSourceSettings::Kind::Tcp) {
        // TCP writes TNC_PORT with the scheme and no TNC_SPEED; serial writes the trimmed port and
        // the speed reparsed as a number, so "009600" is stored as "9600".
        keys.push_back({"TNC_PORT", kTcpScheme + settings.tcpAddress.trimmed().toStdString()});
    } else {
        keys.push_back({"TNC_PORT", settings.serialPort.trimmed().toStdString()});
        keys.push_back({"TNC_SPEED", std::to_string(settings.speed.trimmed().toInt())});
    }
    // Framing and capture are written for both kinds, as KISS or PDU and YES or NO.
    keys.push_back({"TNC_FRAMING", settings.framing == LiveFramingKind::Kiss ? "KISS" : "PDU"});
    keys.push_back({"CAPTURE", settings.capture ? "YES" : "NO"});
    return keys;
}

void ApplyLiveSourceSettings(Configuration& config, const LiveSourceSettings& settings)
{
    // The keys are formatted as KEY=value lines and parsed by ApplyConfigurationText, so the
    // parser's own rules set the fields.
    std::string text;
    for (const ConfigSetting& setting : ConfigSettingsOf(settings))
        text += setting.key + "=" + setting.value + "\n";
    ApplyConfigurationText(config, text);
}

LiveSourceDialog::LiveSourceDialog(const LiveSourceSettings& current, QString confFile, QWidget* parent)
    : QDialog(parent), m_confFile(std::move(confFile))
{
    setObjectName(QStringLiteral("LiveSourceDialog"));
    setWindowTitle(QStringLiteral("Live Source"));

    m_serial = new QRadioButton(QStringLiteral("&Serial port"), this);
    m_serial->setObjectName(QStringLiteral("LiveSourceSerial"));
    m_tcp = new QRadioButton(QStringLiteral("&TCP"), this);
    m_tcp->setObjectName(QStringLiteral("LiveSourceTcp"));

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("LiveSourcePort"));
    m_port->setAccessibleName(QStringLiteral("serial port"));
    m_port->setEditable(true);
    // The system's ports are listed and the current port is then set as the edit text, so a device
    // not among them still shows.
    m_port->addItems(SystemSerialPorts());
    m_port->setEditText(current.serialPort);
    m_port->setToolTip(QStringLiteral("The system's serial ports, or a device typed in"));

    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("LiveSourceSpeed"));
    m_speed->setAccessibleName(QStringLiteral("speed"));
    m_speed->setEditable(true);
    for (const int speed : kSpeeds)
        m_speed->addItem(QString::number(speed));
    m_speed->setEditText(current.speed);
    m_speed->setToolTip(QStringLiteral("Bits per second"));

    m_address = new QLineEdit(current.tcpAddress, this);
    m_address->setObjectName(QStringLiteral("LiveSourceAddress"));
    m_address->setAccessibleName(QStringLiteral("TCP address"));
    m_address->setPlaceholderText(QStringLiteral("host:port"));

    m_framing = new QComboBox(this);
    m_framing->setObjectName(QStringLiteral("LiveSourceFraming"));
    m_framing->setAccessibleName(QStringLiteral("framing"));
    m_framing->addItem(QStringLiteral("PDU"));
    m_framing->addItem(QStringLiteral("KISS"));
    // Index 1 is KISS and 0 is PDU; settings() reads it back with the same mapping.
    m_framing->setCurrentIndex(current.framing == LiveFramingKind::Kiss ? 1 : 0);

    m_capture = new QCheckBox(QStringLiteral("&Capture every frame received"), this);
    m_capture->setObjectName(QStringLiteral("LiveSourceCapture"));
    m_capture->setAccessibleName(QStringLiteral("capture"));
    m_capture->setChecked(current.capture);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LiveSourceProblem"));
    m_problem->setWordWrap(true);
    // The problem label stays hidden until say gives it text.
    m_problem->hide();

    auto* form = new QFormLayout;
    form->addRow(m_serial);
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Speed"), m_speed);
    form->addRow(m_tcp);
    form->addRow(QStringLiteral("Address"), m_address);
    form->addRow(QStringLiteral("Framing"), m_framing);
    form->addRow(m_capture);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("LiveSourceButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LiveSourceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LiveSourceDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    (current.kind == LiveSourceSettings::Kind::Tcp ? m_tcp : m_serial)->setChecked(true);
    showKind();
    connect(m_serial, &QRadioButton::toggled, this, [this] { showKind(); });
}

void LiveSourceDialog::showKind()
{
    const bool serial = m_serial->isChecked();
    m_port->setEnabled(serial);
    m_speed->setEnabled(serial);
    m_address->setEnabled(!serial);
}

LiveSourceSettings LiveSourceDialog::settings() const
{
    LiveSourceSettings settings;
    settings.kind = m_tcp->isChecked() ? LiveSourceSettings::Kind::Tcp : LiveSourceSettings::Kind::Serial;
    // Fields are taken as typed, untrimmed; the checks happen in accept.
    settings.serialPort = m_port->currentText();
    settings.speed = m_speed->currentText();
    settings.tcpAddress = m_address->text();
    settings.framing = m_framing->currentIndex() == 1 ? LiveFramingKind::Kiss : LiveFramingKind::Pdu;
    settings.capture = m_capture->isChecked();
    return settings;
}

QString LiveSourceDialog::problem() const
{
    // A hidden label means the last OK met no problem, even if old text remains.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void LiveSourceDialog::say(const QString& problem)
{
    m_problem->setText(problem);
    m_problem->setAccessibleName(problem);
    // An empty problem hides the label.
    m_problem->setVisible(!problem.isEmpty());
}

void LiveSourceDialog::accept()
{
    const LiveSourceSettings choice = settings();
    if (const QString problem = LiveSourceProblem(choice); !problem.isEmpty()) {
        say(problem);
        (problem.startsWith(QLatin1String("TCP"))     ? static_cast<QWidget*>(m_address)
         : problem.startsWith(QLatin1String("speed")) ? static_cast<QWidget*>(m_speed)
                                                      : static_cast<QWidget*>(m_port))
            ->setFocus();
        return;
    }
    // Without a conf.ini path the dialog stays open and says so, and nothing is emitted.
    if (m_confFile.isEmpty()) {
        say(QStringLiteral("no configuration folder for conf.ini: nothing written"));
        return;
    }
    // A write failure keeps the dialog open with the reason shown.
    if (const QString failure = WriteSettings(m_confFile, ConfigSettingsOf(choice)); !failure.isEmpty()) {
        say(failure);
        return;
    }
    // A successful OK clears any earlier problem, so problem() is empty afterwards.
    say(QString());
    QDialog::accept();
    // chosen is emitted after the dialog is accepted, carrying the settings as typed, untrimmed.
    emit chosen(choice);
}

} // namespace orvex
