// SPDX-License-Identifier: GPL-3.0-or-later
// The "S" button over a plain widget: capture, bitmap, status text, the
// converter's start, and the whole way to the PNG with the real converter.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "DecoderState.h"
#include "Screenshot.h"

namespace orvex {
namespace {

// Drives TakeScreenshot against a fixed-size widget holding one coloured block, and checks three
// results: the bitmap it writes into the image directory, the status text it returns and the
// converter start it asks of a ConverterLauncher. RecordingLauncher takes the place of the process
// launcher, so most tests see the program and argument list without running anything. The
// Screenshot fixture gives each test a temporary folder with an executable converter file in bin,
// and an image directory that is that folder's native path plus separator. The naming tests check
// that a new bitmap never takes a name held by an earlier shot, an input file or a link.
// ConverterLookup checks the order of converter candidates, and the last tests run the real
// process launcher and its outcome reports. kBackground is the widget's fill, later passed to the
// converter as the transparent colour, and kMarker is the block that must come through unchanged.
const QRgb kBackground = qRgb(240, 240, 240);
const QRgb kMarker = qRgb(0, 90, 200);

// Records every start request in order and reports failure for the first `failures` of them. The
// push comes before the check, so calls.size() already counts the current call: with failures = 1
// the first call returns false and the second returns true.
class RecordingLauncher : public ConverterLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    int failures = 0; // the first this many starts fail
    std::vector<Call> calls;

    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        calls.push_back({program, arguments});
        return static_cast<int>(calls.size()) > failures;
    }
};

// A client area in the window's background colour with a coloured block.
class ClientArea : public QWidget {
public:
    // Fixed at 160 by 100 so the saved bitmap's size is known. The block covers x 20..59 and y
    // 30..49, so pixel (30, 40) falls on the marker and (5, 5) on the background. Auto-filled
    // palettes make both colours paint, and the widget is shown at construction, before any test
    // captures it.
    ClientArea()
    {
        setFixedSize(160, 100);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(kBackground));
        setPalette(p);
        auto* block = new QWidget(this);
        block->setGeometry(20, 30, 40, 20);
        block->setAutoFillBackground(true);
        QPalette bp = block->palette();
        bp.setColor(QPalette::Window, QColor(kMarker));
        block->setPalette(bp);
        show();
    }
};

// ASSERT_TRUE inside a void helper only returns from this helper on failure; the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// SHA-256 of the whole file, or an empty array when the file cannot be opened. Tests compare the
// value before and after a screenshot to show that a file kept every byte.
QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A shell-script header with owner read, write and execute permission. This is enough for the
// lookup to treat the file as a runnable converter, in contrast to the plain file in
// FilesThatCannotRunAreNotCandidates.
void MakeExecutable(const QString& path)
{
    WriteFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// DecoderState keeps paths as std::string in native form, so test paths go through this before
// they are stored in state.
std::string Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// Members are built in declaration order, so dir exists before programDir and logDir take paths
// inside it, and window is built and shown for each test.
class Screenshot : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString programDir = dir.filePath("bin");
    QString logDir = dir.filePath("logs");
    DecoderState state;
    QImage Picture2;
    RecordingLauncher launcher;
    ClientArea window;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(programDir));
        ASSERT_TRUE(QDir().mkpath(logDir));
        MakeExecutable(QDir(programDir).filePath(kConverterName));
        // imageDirectory ends in the native separator, so tests build expected names by plain
        // concatenation, e.g. imageDirectory + "pass1.bmp".
        state.imageDirectory = Native(dir.path()) + kNativePathStyle.separator;
    }
};

TEST_F(Screenshot, SavesTheClientAreaAsBitmapAndStartsTheConverterOnIt)
{
    // The input lies in logs, but the bitmap is expected in the image directory under the input's
    // base name with .bmp.
    state.currentInputPath = Native(QDir(logDir).filePath("pass1.kss"));
    const QString status = TakeScreenshot(&window, state, Picture2, launcher, {}, programDir);

    const QString bitmap = QString::fromStdString(state.imageDirectory) + "pass1.bmp";
    EXPECT_EQ(status, bitmap + " saved, converting to PNG");
    QImageReader reader(bitmap);
    EXPECT_EQ(reader.format(), "bmp");
    const QImage saved = reader.read();
    ASSERT_EQ(saved.size(), QSize(160, 100));
    // The picture handed in is set to the captured image as well, at the widget's size.
    EXPECT_EQ(Picture2.size(), QSize(160, 100));
    EXPECT_EQ(saved.pixel(5, 5), kBackground);
    EXPECT_EQ(saved.pixel(30, 40), kMarker);

    // The program is the cleaned path of the converter in programDir. The arguments are eleven
    // entries, ending with the bitmap, and give the background's RGB as the transparent colour.
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].program, QDir::cleanPath(QDir(programDir).filePath(kConverterName)));
    EXPECT_EQ(launcher.calls[0].arguments, QStringList({"-out", "png", "-transpcolor", "240", "240", "240",
                                                        "-colors", "256", "-quiet", "-D", bitmap}));
}

// A converter that is done leaves a PNG, one that failed the bitmap: the
// next "S" takes the next free name either way, and the status names the
// file there is.
TEST_F(Screenshot, NeverWritesOverAnEarlierScreenshot)
{
    state.currentInputPath = Native(QDir(logDir).filePath("pass1.kss"));
    const QString folder = QString::fromStdString(state.imageDirectory);
    EXPECT_EQ(TakeScreenshot(&window, state, Picture2, launcher, {}, programDir),
              folder + "pass1.bmp saved, converting to PNG");
    ASSERT_TRUE(QFile::rename(folder + "pass1.bmp", folder + "pass1.png")); // converted
    // ScreenshotDoneText looks at which file exists: with pass1.png present it names the PNG.
    EXPECT_EQ(ScreenshotDoneText(folder + "pass1.bmp"), folder + "pass1.png saved");
    const QByteArray first = Digest(folder + "pass1.png");

    // pass1.bmp was renamed away and is free, but pass1.png still holds the stem, so the second
    // shot takes the -2 suffix.
    EXPECT_EQ(TakeScreenshot(&window, state, Picture2, launcher, {}, programDir),
              folder + "pass1-2.bmp saved, converting to PNG");
    EXPECT_EQ(ScreenshotDoneText(folder + "pass1-2.bmp"), folder + "pass1-2.bmp saved"); // not converted
    // pass1-2.bmp is still there unconverted and holds its name as well, so the third shot is -3.
    EXPECT_EQ(TakeScreenshot(&window, state, Picture2, launcher, {}, programDir),
              folder + "pass1-3.bmp saved, converting to PNG");
    EXPECT_EQ(Digest(folder + "pass1.png"), first);
    EXPECT_TRUE(QFile::exists(folder + "pass1-2.bmp"));
    // Each of the three shots started the converter once, on its own bitmap.
    ASSERT_EQ(launcher.calls.size(), 3u);
    EXPECT_EQ(launcher.calls[2].arguments.last(), folder + "pass1-3.bmp");
}

// No input path is set here, so the name falls back to orvex.bmp, as in
// FailedSaveIsNotReportedAsSavedAndStartsNothing. The QPixmap overload gets the same capture as
// the QImage one.
TEST_F(Screenshot, WindowKeepingAPixmapGetsTheSamePicture)
{
    QPixmap picture;
    const QString status = TakeScreenshot(&window, state, picture, launcher, {}, programDir);
    EXPECT_TRUE(status.endsWith("orvex.bmp saved, converting to PNG"));
    ASSERT_EQ(picture.size(), QSize(160, 100));
    EXPECT_EQ(picture.toImage().pixel(30, 40), kMarker);

    // A failed capture keeps the last picture.
    TakeScreenshot(nullptr, state, picture, launcher, {}, programDir);
    EXPECT_EQ(picture.size(), QSize(160, 100));
}

// Spaces appear both in the folder and in the input's name. The bitmap path is passed as one list
// element, so the count stays at the eleven arguments of the first test.
TEST_F(Screenshot, PathWithSpacesStaysOneArgument)
{
    const QString shots = dir.filePath("my shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    state.imageDirectory = Native(shots) + kNativePathStyle.separator;
    state.currentInputPath = Native(QDir(logDir).filePath("pass 1.kss"));
    TakeScreenshot(&window, state, Picture2, launcher, {}, programDir);
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].arguments.last(),
              QString::fromStdString(state.imageDirectory) + "pass 1.bmp");
    EXPECT_EQ(launcher.calls[0].arguments.size(), 11);
}

TEST_F(Screenshot, InputFilesInTheImageFolderAreLeftAlone)
{
    // A text dump whose name is the bitmap's, another listed input the PNG's.
    const QString dump = QDir(dir.path()).filePath("pass1.bmp");
    // imageDirectory is the temporary folder itself, so the input pass1.bmp occupies the plain
    // name. The next name, pass1-screenshot, would give pass1-screenshot.png, which is a listed
    // input, so the suffix is added again.
    const QString listed = QDir(dir.path()).filePath("pass1-screenshot.png");
    WriteFile(dump, "0A\n01 02 03\n****\n");
    WriteFile(listed, "not a picture");
    const QByteArray dumpBefore = Digest(dump), listedBefore = Digest(listed);
    state.currentInputPath = Native(dump);

    const QString status = TakeScreenshot(&window, state, Picture2, launcher, {Native(listed)}, programDir);

    // The expected name follows from both clashes above; neither input is opened for writing.
    const QString bitmap = QString::fromStdString(state.imageDirectory) + "pass1-screenshot-screenshot.bmp";
    EXPECT_EQ(status, bitmap + " saved, converting to PNG");
    EXPECT_TRUE(QFile::exists(bitmap));
    EXPECT_EQ(Digest(dump), dumpBefore);
    EXPECT_EQ(Digest(listed), listedBefore);
}

TEST_F(Screenshot, AnInputReachedThroughALinkIsLeftAlone)
{
    // Through the link, the image folder is the logs folder under another name. The input
    // pass1.bmp is still recognised as the same file, so the shot moves to pass1-screenshot.bmp.
    const QString link = dir.filePath("shots-link");
    ASSERT_TRUE(QFile::link(logDir, link));
    const QString dump = QDir(logDir).filePath("pass1.bmp");
    WriteFile(dump, "0A\n01 02 03\n****\n");
    const QByteArray before = Digest(dump);
    state.currentInputPath = Native(dump);
    state.imageDirectory = Native(link) + kNativePathStyle.separator;

    const QString status = TakeScreenshot(&window, state, Picture2, launcher, {}, programDir);

    EXPECT_EQ(status,
              QString::fromStdString(state.imageDirectory) + "pass1-screenshot.bmp saved, converting to PNG");
    EXPECT_EQ(Digest(dump), before);
}

// pass1.bmp and pass1.png links to the log pass1.kss: the screenshot of
// pass1.kss names neither, and the log keeps every byte. A link that leads to
// no input is replaced by the bitmap, never written through.
TEST_F(Screenshot, BitmapOrPngNameThatIsALinkToTheInputIsNotUsed)
{
    const QString log = dir.filePath("pass1.kss");
    WriteFile(log, "the only copy of the pass");
    const QByteArray before = Digest(log);
    // Both candidate names lead to the log itself, so writing to either would change the only copy
    // of the pass.
    ASSERT_TRUE(QFile::link(log, dir.filePath("pass1.bmp")));
    ASSERT_TRUE(QFile::link(log, dir.filePath("pass1-screenshot.png")));
    state.currentInputPath = Native(log);

    const QString status = TakeScreenshot(&window, state, Picture2, launcher, {}, programDir);

    const QString bitmap = QString::fromStdString(state.imageDirectory) + "pass1-screenshot-screenshot.bmp";
    EXPECT_EQ(status, bitmap + " saved, converting to PNG");
    EXPECT_EQ(Digest(log), before);

    // In the second part, a link at the chosen name leads to an unrelated file.
    const QString other = dir.filePath("other.txt");
    WriteFile(other, "not an input");
    QFile::remove(bitmap);
    ASSERT_TRUE(QFile::link(other, bitmap));
    // A link at the name is neither written through nor replaced: the
    // picture takes the next free name.
    EXPECT_EQ(TakeScreenshot(&window, state, Picture2, launcher, {}, programDir),
              QString::fromStdString(state.imageDirectory) +
                  "pass1-screenshot-screenshot-2.bmp saved, converting to PNG");
    // The link is still a link afterwards, and the file it leads to keeps its text.
    EXPECT_TRUE(QFileInfo(bitmap).isSymLink());
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not an input"));
}

TEST_F(Screenshot, FailedSaveIsNotReportedAsSavedAndStartsNothing)
{
    // The image directory does not exist, so the save fails. With an empty input path the name is
    // orvex.bmp, and the status gives the system's reason after a colon.
    state.imageDirectory = Native(dir.filePath("missing")) + kNativePathStyle.separator;
    state.currentInputPath = "";
    const QString status = TakeScreenshot(&window, state, Picture2, launcher, {}, programDir);
    // The status line says why.
    EXPECT_EQ(status, QString::fromStdString(state.imageDirectory) +
                          "orvex.bmp could not be saved: No such file or directory");
    // No bitmap was written, so no converter is started.
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(Screenshot, NoClientAreaSavesNothing)
{
    // A null widget gives no picture. The status ends in "could not be saved" with no reason
    // appended, and nothing is started.
    const QString status = TakeScreenshot(nullptr, state, Picture2, launcher, {}, programDir);
    EXPECT_TRUE(status.endsWith("orvex.bmp could not be saved"));
    EXPECT_TRUE(launcher.calls.empty());
}

// No converter to start: the bitmap stays, and the status line says that no
// PNG will come and why.
TEST_F(Screenshot, ConverterMissingOrNotStartingIsSaid)
{
    const struct {
        const char* name;
        bool installed; // a converter in the program's folder, whose start fails
        QString why;
    } cases[] = {
        {"CannotStart", true,
         "the converter " + QDir(programDir).filePath(kConverterName) + " could not be started"},
        {"NotFound", false, "the converter nconvert was not found"},
    };
    // PATH is pointed at a folder that does not exist, so only programDir can supply a converter.
    // The old value is put back after the loop.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("nowhere")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run in order: NotFound removes the converter only after CannotStart has used
        // it.
        if (!c.installed)
            QFile::remove(QDir(programDir).filePath(kConverterName));
        RecordingLauncher failing;
        // More failures than there are candidates, so every start fails.
        failing.failures = 10;
        const QString status = TakeScreenshot(&window, state, Picture2, failing, {}, programDir);
        // The bitmap path is cut from the status up to " saved", so the check holds whatever name
        // the earlier cases' bitmaps pushed this one to.
        const QString bitmap = status.left(status.indexOf(QStringLiteral(" saved")));
        EXPECT_EQ(status, bitmap + " saved; no PNG: " + c.why);
        EXPECT_TRUE(QFileInfo(bitmap).isFile());
        // With no candidate found, not even one start is tried.
        EXPECT_EQ(failing.calls.size(), c.installed ? 1u : 0u);
    }
    qputenv("PATH", path);
}

// A converter can sit in three places: the program's own bin folder, prefix/lib/orvex next to it,
// and PATH, which SetUp narrows to the elsewhere folder. savedPath is taken when the fixture is
// built, before SetUp, and TearDown restores it.
class ConverterLookup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString program = dir.filePath("prefix/bin");
    QString own = dir.filePath("prefix/bin/nconvert");
    QString lib = dir.filePath("prefix/lib/orvex/nconvert");
    QString onPath = dir.filePath("elsewhere/nconvert");
    QByteArray savedPath = qgetenv("PATH");

    void SetUp() override
    {
        for (const char* folder : {"prefix/bin", "prefix/lib/orvex", "elsewhere"}) {
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        }
        qputenv("PATH", QFile::encodeName(dir.filePath("elsewhere")));
    }
    void TearDown() override { qputenv("PATH", savedPath); }
};

TEST_F(ConverterLookup, ProgramFolderThenInstalledPlaceThenPath)
{
    MakeExecutable(own);
    MakeExecutable(lib);
    MakeExecutable(onPath);
    // The list order is the search order: the program folder first, the installed lib folder next,
    // PATH last.
    EXPECT_EQ(ConverterCandidates(program), QStringList({own, lib, onPath}));
}

TEST_F(ConverterLookup, FilesThatCannotRunAreNotCandidates)
{
    WriteFile(own, "plain file");
    // A directory at lib's path is not a runnable file either.
    ASSERT_TRUE(QDir().mkpath(lib)); // a folder of that name
    MakeExecutable(onPath);
    EXPECT_EQ(ConverterCandidates(program), QStringList({onPath}));
}

TEST_F(ConverterLookup, NextCandidateIsTriedWhenAStartFails)
{
    MakeExecutable(own);
    MakeExecutable(onPath);
    RecordingLauncher launcher;
    // Only the first start fails, so the second candidate, onPath, is started, and an empty string
    // means success.
    launcher.failures = 1;
    EXPECT_EQ(StartConverter("/tmp/x.bmp", program, launcher), QString());
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[1].program, onPath);

    RecordingLauncher failing;
    failing.failures = 10;
    // When every start fails, the message lists each candidate tried, joined by a comma and a
    // space.
    EXPECT_EQ(StartConverter("/tmp/x.bmp", program, failing),
              "the converter " + own + ", " + onPath + " could not be started");
    EXPECT_EQ(failing.calls.size(), 2u);
}

// The real converter, started the way the window starts it.
TEST_F(Screenshot, EndToEndGivesATransparentIndexedPngAndKeepsTheInput)
{
    const QString input = QDir(dir.path()).filePath("pass1.kss");
    WriteFile(input, QByteArray::fromHex("c000900102030405c0"));
    const QByteArray before = Digest(input);
    state.currentInputPath = Native(input); // the image folder is the input's folder
    ProcessConverterLauncher launcher;

    // ORVEX_BIN_DIR is passed as the program folder, so the real converter found from there is
    // started.
    const QString status =
        TakeScreenshot(&window, state, Picture2, launcher, {}, QStringLiteral(ORVEX_BIN_DIR));

    const QString bitmap = QDir(dir.path()).filePath("pass1.bmp");
    const QString png = QDir(dir.path()).filePath("pass1.png");
    // fromNativeSeparators makes the comparison hold where the native separator is a backslash.
    EXPECT_EQ(QDir::fromNativeSeparators(status), bitmap + " saved, converting to PNG");
    // The test takes the bitmap's disappearance as the sign that conversion finished, and waits at
    // most 20 seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(bitmap); }, 20000))
        << "the bitmap was not converted";
    const QImage result(png);
    ASSERT_FALSE(result.isNull());
    // The result is 8-bit indexed with the background made transparent: alpha 0 at (5, 5), while
    // the block keeps its colour.
    EXPECT_EQ(result.format(), QImage::Format_Indexed8);
    EXPECT_EQ(result.size(), QSize(160, 100));
    EXPECT_EQ(qAlpha(result.pixel(5, 5)), 0);
    EXPECT_EQ(result.pixel(30, 40), kMarker);
    EXPECT_EQ(Digest(input), before);
}

// A converter that fails or hangs is reported once, with what it said or
// that it was stopped; one that succeeds is not reported.
TEST(ConverterWatch, FailingOrHangingConverterIsReported)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray script;
        QString expected; // empty: nothing reported
    };
    const std::vector<Case> cases{
        {"fails", "#!/bin/sh\necho 'nconvert: cannot read x.bmp: pixel data truncated' >&2\nexit 1\n",
         QStringLiteral("fails failed: nconvert: cannot read x.bmp: pixel data truncated")},
        // What it says is shown on one line, moving no cursor.
        {"escapes", "#!/bin/sh\nprintf 'bad \\033[2J\\033[Hpicture\\rx\\tdone\\n2nd line\\n' >&2\nexit 1\n",
         QStringLiteral("escapes failed: bad \\x1B[2J\\x1B[Hpicture\\x0Dx\\tdone")},
        {"hangs", "#!/bin/sh\nexec sleep 30\n",
         QStringLiteral("hangs did not finish within 0.3 s and was stopped")},
        {"crashes", "#!/bin/sh\nkill -9 $$\n", QStringLiteral("crashes failed")},
        {"works", "#!/bin/sh\nexit 0\n", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = dir.filePath(QLatin1String(c.name));
        WriteFile(program, c.script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The 300 ms limit is far shorter than the 30 s sleep, so the hanging script is stopped
        // and reported as 0.3 s.
        ProcessConverterLauncher launcher(300);
        QStringList reported;
        // Every report is collected, so the test can check that exactly one arrives.
        launcher.setOutcomeHandler([&](const QString& text) { reported << text; });
        ASSERT_TRUE(launcher.startDetached(program, ConverterArguments(QStringLiteral("x.bmp"))));
        if (c.expected.isEmpty()) {
            // For the succeeding script, wait well past the 300 ms limit, so that any report, a
            // timeout included, would have arrived.
            QTest::qWait(800);
            EXPECT_TRUE(reported.isEmpty()) << reported.join(';').toStdString();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 10000));
            // After the first report, wait 100 ms more so that a second report would also be
            // caught.
            QTest::qWait(100);
            EXPECT_EQ(reported, QStringList{c.expected});
        }
    }
}

} // namespace
} // namespace orvex
