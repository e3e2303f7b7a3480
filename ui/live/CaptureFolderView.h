// SPDX-License-Identifier: GPL-3.0-or-later
// Where the captures go, as the window shows it: the port indicator's
// tooltip and File → Open Capture Folder.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include "ConfigFile.h"

namespace orvex {

// The capture folder conf.ini names (CAPTURE, CAPTURE_PATH; the default one
// when none is written); empty when captures are off.
QString CaptureFolder(const Configuration& config);

// Opens a URL in the desktop's own program (the file manager for a folder);
// whether it did. The window uses QDesktopServices; tests record the call.
using OpenUrl = std::function<bool(const QUrl&)>;
OpenUrl DesktopOpenUrl();

// The tooltip of the port indicator: the capture file being written, or the
// folder the next capture goes to, or that captures are off.
QString CaptureToolTip(const QString& capturePath, bool receiving, const QString& captureFolder);

// Opens the capture folder (made first when it is missing); the status text
// when that fails or captures are off, empty otherwise.
QString OpenCaptureFolder(const QString& captureFolder, const OpenUrl& open);

} // namespace orvex
