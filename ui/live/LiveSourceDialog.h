// SPDX-License-Identifier: GPL-3.0-or-later
// File → Live Source…: the live source chosen in the window, a serial port
// (from the system's ports, or typed) and its speed, or a TCP address
// host:port; the framing; the capture on or off. OK writes the choice to the
// user's conf.ini and hands it to the window, which applies it at once.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "ConfigEdit.h"
#include "ConfigFile.h"
#include "LiveSourceController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace orvex {

struct LiveSourceSettings {
    enum class Kind { Serial, Tcp };
    Kind kind = Kind::Serial;
    QString serialPort; // a device, as chosen or typed
    QString speed;      // bits per second, as typed
    QString tcpAddress; // host:port
    LiveFramingKind framing = LiveFramingKind::Pdu;
    bool capture = true;
};

// What the configuration chooses (TNC_PORT, TNC_SPEED, TNC_FRAMING, CAPTURE);
// with no TNC_PORT, the first of the system's serial ports, if any.
LiveSourceSettings LiveSourceSettingsOf(const Configuration& config);
// Why the settings cannot be used, naming the field ("TCP address: no port
// (HOST:PORT)"); empty when they can.
QString LiveSourceProblem(const LiveSourceSettings& settings);
// conf.ini's keys for usable settings: TNC_PORT (the device, or
// tcp://host:port), TNC_SPEED for a serial port, TNC_FRAMING and CAPTURE.
std::vector<ConfigSetting> ConfigSettingsOf(const LiveSourceSettings& settings);
// The configuration with usable settings applied, as reading the written
// keys would give it.
void ApplyLiveSourceSettings(Configuration& config, const LiveSourceSettings& settings);

class LiveSourceDialog : public QDialog {
    Q_OBJECT
public:
    // confFile: the conf.ini that OK writes.
    LiveSourceDialog(const LiveSourceSettings& current, QString confFile, QWidget* parent = nullptr);

    LiveSourceSettings settings() const;
    // What stopped the last OK (a field's problem, or why conf.ini was not
    // written); empty when nothing did.
    QString problem() const;

    // Checks the fields and writes conf.ini; closes only when both worked,
    // and then emits chosen.
    void accept() override;

signals:
    void chosen(const LiveSourceSettings& settings);

private:
    void showKind();
    void say(const QString& problem);

    QString m_confFile;
    QRadioButton* m_serial = nullptr;
    QRadioButton* m_tcp = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_speed = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_framing = nullptr;
    QCheckBox* m_capture = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace orvex
