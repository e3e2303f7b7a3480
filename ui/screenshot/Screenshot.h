// SPDX-License-Identifier: GPL-3.0-or-later
// The "S" button: the client area of the window as a picture, saved as a
// Windows bitmap named after the current input file, then handed to the
// converter nconvert, which turns it into a PNG and deletes the bitmap.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "ConfigFile.h"

class QObject;
class QWidget;

namespace orvex {

struct DecoderState;

// The bitmap name when no input file has been read yet (TNC only).
inline constexpr const char* kDefaultBitmapName = "orvex.bmp";
// Put before the extension when the bitmap or its PNG would take the name of
// an input file.
inline constexpr const char* kScreenshotSuffix = "-screenshot";
inline constexpr const char* kConverterName = "nconvert";

// imageDirectory + the file name of currentInputPath (the part after its last
// separator), with every lower-case "kss" of the name turned into "bmp". A name
// that then does not end in ".bmp" gets ".bmp" in place of its extension, or
// appended when it has none; no input file gives "orvex.bmp". If the bitmap, or
// the PNG the converter makes of it, would be one of the input files
// (currentInputPath or any of otherInputPaths), "-screenshot" goes before the
// extension, again until neither is.
std::string BitmapPath(std::string_view imageDirectory, std::string_view currentInputPath,
                       const std::vector<std::string>& otherInputPaths = {},
                       const PathStyle& style = kNativePathStyle);

// Where screenshots go: the IMAGE_PATH folder when conf.ini names one,
// otherwise the user's pictures folder as the desktop names it
// (QStandardPaths::PicturesLocation), with the separator appended; never
// the program's own folder (an installed copy run as root would write into
// /usr/bin). Empty when neither is known.
std::string ScreenshotFolder(bool imagePathGiven, const std::string& imagePath);
// Makes the user's pictures folder when folder is that one and it is
// missing; any other folder is left as it is (a missing one is said when the
// screenshot cannot be saved).
void MakePicturesFolder(const std::string& folder);

// The PNG the converter writes for a bitmap: the same path ending in ".png".
std::string ConverterOutputPath(std::string_view bitmapPath, const PathStyle& style = kNativePathStyle);

// The converter's arguments, the bitmap path as one argument.
QStringList ConverterArguments(const QString& bitmapPath);

// Where the converter is looked for, in order: the program's own directory,
// next to an installed program (../lib/orvex, ../libexec/orvex), then PATH.
// Only existing executables are listed.
QStringList ConverterCandidates(const QString& programDirectory);

// Starts a program without waiting for it. The window uses QProcess; tests
// record the call.
class ConverterLauncher {
public:
    virtual ~ConverterLauncher() = default;
    // Whether the program was started. Never goes through a shell.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Where a converter that fails or hangs is reported, with a line for the
    // status line; a launcher that does not watch its converters ignores it.
    virtual void setOutcomeHandler(std::function<void(const QString&)> /*handler*/) {}
    // Where a converter run that ends without error is told, with the last
    // argument (the bitmap); a launcher that does not watch ignores it.
    virtual void setDoneHandler(std::function<void(const QString& bitmapPath)> /*handler*/) {}
};

// Starts the converter as a process of its own and watches it without
// waiting: a converter that exits with an error, or that has not finished
// after the timeout (it is then stopped), is reported through the outcome
// handler with a line for the status line. A converter that succeeds is not
// reported.
class ProcessConverterLauncher : public ConverterLauncher {
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit ProcessConverterLauncher(int timeoutMs = kDefaultTimeoutMs);
    ~ProcessConverterLauncher() override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void setOutcomeHandler(std::function<void(const QString&)> handler) override;
    // Told the last argument (the bitmap) of each run that ends without error.
    void setDoneHandler(std::function<void(const QString& bitmapPath)> handler) override;

private:
    int m_timeoutMs;
    std::shared_ptr<std::function<void(const QString&)>> m_handler;
    std::shared_ptr<std::function<void(const QString&)>> m_doneHandler;
    std::unique_ptr<QObject> m_processes; // parent of the running converters
};

// The first of path, then path with "-2", "-3"... before its ".bmp", whose
// bitmap and PNG both do not exist yet: a screenshot never replaces an
// earlier one. path itself after 9999 tries.
QString FreeBitmapPath(const QString& path);

// The status after "S": "<bitmap> saved, converting to PNG" while a converter
// runs, "<bitmap> saved" when none was started.
QString ScreenshotSavedText(const QString& bitmapPath, bool converting);
// The status after "S" when no converter could be started:
// "<bitmap> saved; no PNG: <why>".
QString ScreenshotWithoutPngText(const QString& bitmapPath, const QString& why);
// The status once the converter is done: the file that exists, the PNG
// before the bitmap, "<path> saved".
QString ScreenshotDoneText(const QString& bitmapPath);

// Tries the candidates in order until one starts. Empty when one did;
// otherwise why no PNG will come: no converter was found, or none of those
// found could be started.
QString StartConverter(const QString& bitmapPath, const QString& programDirectory,
                       ConverterLauncher& launcher);

// The client area as it is drawn now, at its own size.
QImage CaptureClientArea(QWidget* clientArea);

// The screenshot: captures clientArea into picture, saves it as a BMP at
// BitmapPath(state.imageDirectory, state.currentInputPath, inputPaths), starts
// the converter on it, and returns the status text (ScreenshotSavedText). An
// existing bitmap or PNG is never written over (FreeBitmapPath). A failed
// capture or save is said with its reason, and so is a converter that could
// not be found or started (ScreenshotWithoutPngText).
// inputPaths: every file the user gave (Form1::inputFiles), kept safe.
QString TakeScreenshot(QWidget* clientArea, const DecoderState& state, QImage& picture,
                       ConverterLauncher& launcher, const std::vector<std::string>& inputPaths = {},
                       const QString& programDirectory = QString());
// The same for a window that keeps the picture as a pixmap.
QString TakeScreenshot(QWidget* clientArea, const DecoderState& state, QPixmap& picture,
                       ConverterLauncher& launcher, const std::vector<std::string>& inputPaths = {},
                       const QString& programDirectory = QString());

} // namespace orvex
