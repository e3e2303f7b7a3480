// SPDX-License-Identifier: GPL-3.0-or-later
#include "Info.h"

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "Artwork.h"
#include "WindowLook.h"

namespace orvex {

// The version string and its date are joined with four spaces before the opening parenthesis.
QString VersionLine()
{
    return QStringLiteral("Version ") + QLatin1String(kVersion) + QStringLiteral("    (") +
           QLatin1String(kVersionDate) + QStringLiteral(")");
}

// The Qt::Window flag makes this a window of its own even when it has a parent.
Info::Info(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(OrvexIcon());
    // Closing deletes the widget, so each opening builds a new one and runs load() again.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(577, 314);
    // The white palette is painted only because auto-fill is turned on below.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFont(FontOf(QStringLiteral("MS Sans Serif"), 8.25));

    m_title = new QLabel(QStringLiteral("ORVEX Telemetry Decoder"), this);
    m_title->setObjectName(QStringLiteral("Label1"));
    m_title->setFont(FontOf(QStringLiteral("MS Sans Serif"), 13.5, true));
    m_title->setGeometry(16, 14, 290, 30);

    auto* versionFrame = new QFrame(this);
    versionFrame->setObjectName(QStringLiteral("Frame1"));
    // The box's outline takes the grey WindowText colour, and the label inside is inset by 2
    // pixels on every side.
    versionFrame->setFrameShape(QFrame::Box);
    versionFrame->setGeometry(16, 52, 260, 30);
    QPalette framePalette = versionFrame->palette();
    framePalette.setColor(QPalette::WindowText, QColor(160, 160, 160));
    versionFrame->setPalette(framePalette);
    Label2 = new QLabel(versionFrame);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(2, 2, 256, 26);
    // The label gets the white palette so its text does not take the frame's grey.
    Label2->setPalette(white);

    m_mission = new QLabel(QStringLiteral("Decodes the power and attitude telemetry of the four ORVEX "
                                          "nanosatellites, so that every pass received on the ground can be "
                                          "checked value by value and followed over time."),
                           this);
    m_mission->setObjectName(QStringLiteral("Label3"));
    // The mission text wraps within 270 by 90 pixels and starts at the top left.
    m_mission->setWordWrap(true);
    m_mission->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_mission->setGeometry(16, 100, 270, 90);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setPixmap(SatellitePicture());
    m_picture->setGeometry(300, 14, 261, 201);
    // The picture carries no text, so it is given an accessible name.
    m_picture->setAccessibleName(QStringLiteral("satellite picture"));

    Label11 = new QLabel(this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setWordWrap(true);
    Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label11->setFont(FontOf(QStringLiteral("Arial"), 8.25));
    // The disclaimer is drawn in mid grey.
    QPalette grey = Label11->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Label11->setPalette(grey);
    Label11->setGeometry(16, 226, 545, 78);

    // Closes with its button or with Esc.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setGeometry(16, 194, 75, 24);
    // Both the button and Esc call QWidget::close, which deletes the window through
    // WA_DeleteOnClose.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // load() writes through Label2 and Label11, so it must run after both labels are created.
    load();

    // Centring comes after setFixedSize, so it uses the window's final size.
    CentreOnScreen(this);
}

void Info::load()
{
    Label2->setText(VersionLine());
    Label11->setText(
        QStringLiteral("THIS SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR "
                       "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS "
                       "FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS BE "
                       "LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY ARISING FROM, OUT OF OR IN "
                       "CONNECTION WITH THE SOFTWARE OR ITS USE, INCLUDING ANY DECISION TAKEN ON THE "
                       "BASIS OF THE VALUES IT SHOWS."));
}

} // namespace orvex
