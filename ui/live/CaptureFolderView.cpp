// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureFolderView.h"

#include <QDesktopServices>
#include <QDir>

#include "LiveSourceSetup.h"

namespace orvex {

QString CaptureFolder(const Configuration& config)
{
    // Passes only the configuration's capture switch and path on to the two-argument overload.
    return CaptureFolder(config.captureEnabled, config.capturePath);
}

OpenUrl DesktopOpenUrl()
{
    // Wraps QDesktopServices::openUrl as an OpenUrl, so OpenCaptureFolder can be handed another
    // function instead.
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString CaptureToolTip(const QString& capturePath, bool receiving, const QString& captureFolder)
{
    // The file path is shown only while receiving; otherwise the folder is shown. For example,
    // receiving false, a path set and an empty folder give "captures are off".
    if (receiving && !capturePath.isEmpty())
        return QStringLiteral("capturing to ") + QDir::toNativeSeparators(capturePath);
    if (captureFolder.isEmpty())
        return QStringLiteral("captures are off");
    return QStringLiteral("captures go to ") + QDir::toNativeSeparators(captureFolder);
}

QString OpenCaptureFolder(const QString& captureFolder, const OpenUrl& open)
{
    if (captureFolder.isEmpty())
        return QStringLiteral("captures are off: no capture folder to open");
    const QString shown = QDir::toNativeSeparators(captureFolder);
    // mkpath also succeeds when the folder already exists, so a present folder goes on to be
    // opened.
    if (!QDir().mkpath(captureFolder))
        return shown + QStringLiteral(" could not be made");
    // An empty OpenUrl counts as failing to open, and is never called.
    if (!open || !open(QUrl::fromLocalFile(captureFolder)))
        return shown + QStringLiteral(" could not be opened");
    return {};
}

} // namespace orvex
