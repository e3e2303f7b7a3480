// SPDX-License-Identifier: GPL-3.0-or-later
// The converter as the screenshot button runs it: a bitmap in, an indexed PNG
// with one colour transparent out, the bitmap deleted only after success.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The colour that ScreenshotArguments passes to -transpcolor as 240 240 240.
const QRgb kBackground = qRgb(240, 240, 240);
const QRgb kRed = qRgb(200, 0, 0);
// Differs from the background by one step in red only. It shows that transparency matches the
// exact colour and not a near one.
const QRgb kNearBackground = qRgb(241, 240, 240);

// exitCode stays -1 unless the process finished normally within the wait, and both outputs are
// then left empty.
struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// What the converter may take of the machine: address space in bytes and
// processor time in seconds (0: no limit). Beyond them the system stops it.
struct Limits {
    rlim_t addressSpace = 0;
    rlim_t cpuSeconds = 0;
};

// Starts the converter and waits up to 30 seconds for it. The modifier runs in the child after
// fork and before exec, so the limits bind only the converter and never the test process.
RunResult RunConverter(const QStringList& arguments, Limits limits = {})
{
    QProcess process;
    process.setChildProcessModifier([limits] {
        if (limits.addressSpace > 0) {
            // The soft and hard limits are equal, so the converter cannot raise its own limit
            // again.
            const rlimit space{limits.addressSpace, limits.addressSpace};
            ::setrlimit(RLIMIT_AS, &space);
        }
        // Past RLIMIT_CPU the system sends SIGXCPU. That ends the process abnormally, and
        // RunConverter then returns an exit code of -1.
        if (limits.cpuSeconds > 0) {
            const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds};
            ::setrlimit(RLIMIT_CPU, &cpu);
        }
    });
    // A run as another user (run-unprivileged) has its own copy of the tool.
    process.start(qEnvironmentVariable("ORVEX_TEST_BIN_DIR", QStringLiteral(ORVEX_BIN_DIR)) +
                      QStringLiteral("/nconvert"),
                  arguments);
    RunResult run;
    // A timeout or an abnormal end returns the default result. Its exit code of -1 fails every
    // test that expects 0, 1 or 2.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The screenshot command line: PNG out, the background transparent, at most 256 colours and no
// chatter. -D is added unless deleteInput is false, and the path always goes last.
QStringList ScreenshotArguments(const QString& path, bool deleteInput = true)
{
    QStringList args{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256", "-quiet"};
    if (deleteInput) {
        args << "-D";
    }
    return args << path;
}

// Each test gets its own temporary directory. The input is shot 1.bmp, and the converter is
// expected to write shot 1.png beside it.
class Nconvert : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir already exists when filePath is called
    // here.
    QString bmp = dir.filePath("shot 1.bmp"); // a space: the path is one argument
    QString png = dir.filePath("shot 1.png");

    // Background with a red block and a pixel one step off the background.
    QImage fewColours() const
    {
        // Exactly three colours: the background, a red block 15 wide and 10 high at x 5–19 and y
        // 5–14, and the near-background pixel at (30, 20).
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(kBackground);
        for (int y = 5; y < 15; ++y) {
            for (int x = 5; x < 20; ++x) {
                image.setPixel(x, y, kRed);
            }
        }
        image.setPixel(30, 20, kNearBackground);
        return image;
    }

    // Saves in BMP format whatever the path's suffix. A failed save leaves only this helper.
    void write(const QImage& image, const QString& path) const { ASSERT_TRUE(image.save(path, "BMP")); }
};

// Expects an 8-bit indexed PNG of the same 40 by 30 size, the background transparent but still
// reading 240,240,240, exact colours kept, and the bitmap gone after -D.
TEST_F(Nconvert, FewColoursGiveAnExactIndexedPngWithTheBackgroundTransparent)
{
    write(fewColours(), bmp);
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());

    QImage result(png);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.format(), QImage::Format_Indexed8);
    EXPECT_EQ(result.size(), QSize(40, 30));
    EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    EXPECT_EQ(qRgb(qRed(result.pixel(0, 0)), qGreen(result.pixel(0, 0)), qBlue(result.pixel(0, 0))),
              kBackground);
    // pixel() gives ARGB, and kRed from qRgb carries alpha 255, so this also checks that the red
    // stayed opaque.
    EXPECT_EQ(result.pixel(10, 10), kRed);
    // Only the exact colour is transparent, not its neighbour.
    EXPECT_EQ(result.pixel(30, 20), kNearBackground);
    EXPECT_FALSE(QFile::exists(bmp));
}

TEST_F(Nconvert, WithoutDeleteTheBitmapStaysAndAnOldPngIsReplaced)
{
    write(fewColours(), bmp);
    // A stale file under the PNG name shows that the converter replaces an existing output rather
    // than refusing it.
    QFile old(png);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale");
    old.close();

    const RunResult run = RunConverter(ScreenshotArguments(bmp, false));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(QFile::exists(bmp));
    const QImage result(png);
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.pixel(10, 10), kRed);
}

TEST_F(Nconvert, WithoutQuietItSaysWhatItWrote)
{
    write(fewColours(), bmp);
    // No -quiet, so standard output names the file written. With no -transpcolor, the background
    // keeps full alpha.
    const RunResult run = RunConverter({"-out", "png", bmp});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("shot 1.png"));
    // No -transpcolor: nothing is transparent.
    EXPECT_EQ(QImage(png).pixel(0, 0), kBackground);
}

TEST_F(Nconvert, ManyColoursAreReducedAndOnlyTheBackgroundIsTransparent)
{
    // 4096 distinct colours, none of them the background, inside a background border.
    QImage image(68, 68, QImage::Format_RGB32);
    image.fill(kBackground);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // For x and y from 0 to 63: red is x*4 (0–252) and green is y*4 (0–252). Blue is
            // (x+y)*2+1, always odd (1–253), so no pixel is the background's 240. Each (x, y) pair
            // gives its own colour, 4096 in all; x = y = 60 gives (240,240,241).
            image.setPixel(x + 2, y + 2, qRgb(x * 4, y * 4, (x + y) * 2 + 1));
        }
    }
    write(image, bmp);
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    const QImage result(png);
    ASSERT_EQ(result.format(), QImage::Format_Indexed8);
    EXPECT_LE(result.colorCount(), 256);
    EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    // The largest difference in any one channel over the whole block. Every pixel must also stay
    // opaque, since none of them is the background.
    int worst = 0;
    for (int y = 2; y < 66; ++y) {
        for (int x = 2; x < 66; ++x) {
            const QRgb in = image.pixel(x, y);
            const QRgb out = result.pixel(x, y);
            ASSERT_EQ(qAlpha(out), 255) << x << "," << y;
            worst = std::max({worst, std::abs(qRed(in) - qRed(out)), std::abs(qGreen(in) - qGreen(out)),
                              std::abs(qBlue(in) - qBlue(out))});
        }
    }
    EXPECT_LE(worst, 40); // a reduction, not a different picture
}

TEST_F(Nconvert, ColourCountIsHonoured)
{
    // One row of 50 reds, 0 to 245 in steps of 5, to be fitted into at most 16 palette entries.
    QImage image(50, 1, QImage::Format_RGB32);
    for (int x = 0; x < 50; ++x) {
        image.setPixel(x, 0, qRgb(x * 5, 0, 0));
    }
    write(image, bmp);
    ASSERT_EQ(RunConverter({"-out", "png", "-colors", "16", "-quiet", bmp}).exitCode, 0);
    const QImage result(png);
    EXPECT_EQ(result.format(), QImage::Format_Indexed8);
    EXPECT_LE(result.colorCount(), 16);
}

// Numbers are taken as a user writes them: a sign, a point or trailing zeros
// change nothing.
TEST_F(Nconvert, NumbersAreReadAsAUserWritesThem)
{
    // Each row spells 240 240 240 and a count of 3 differently; every row must give the same
    // three-colour picture.
    const struct {
        const char* name;
        QStringList numbers; // the three of -transpcolor, then the count of -colors
    } cases[] = {
        {"plain", {"240", "240", "240", "3"}},
        {"trailing points", {"240.", "240.", "240.", "3."}},
        {"trailing zeros", {"240.0", "240.00", "240.0", "3.0"}},
        {"plus signs", {"+240", "+240", "+240", "+3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PNG from the round before is removed at the end of each round, so a stale file
        // cannot satisfy the next round's checks.
        write(fewColours(), bmp);
        const RunResult run = RunConverter({"-out", "png", "-transpcolor", c.numbers[0], c.numbers[1],
                                            c.numbers[2], "-colors", c.numbers[3], bmp});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QImage result(png);
        // Three colours, the background transparent.
        EXPECT_EQ(result.colorCount(), 3);
        EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
        EXPECT_EQ(result.pixel(10, 10), kRed);
        EXPECT_EQ(result.pixel(30, 20), kNearBackground);
        ASSERT_TRUE(QFile::remove(png));
    }
}

struct ErrorCase {
    const char* name;
    QStringList before;  // arguments before the input path
    const char* message; // the one line that says what is wrong
};

class NconvertErrors : public Nconvert, public ::testing::WithParamInterface<ErrorCase> {};

// Every bad command line must exit 2 and print the message and a hint line on standard error.
// Neither file may be touched.
TEST_P(NconvertErrors, SayWhatIsWrongInOneLineAndKeepTheInput)
{
    const ErrorCase& c = GetParam();
    write(fewColours(), bmp);
    // The parameter is const, so it is copied into a new list before the path is appended.
    const RunResult run = RunConverter(QStringList(c.before) << bmp);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, QByteArray("nconvert: ") + c.message + "\nTry 'nconvert --help'.\n");
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_FALSE(QFile::exists(png));
}

// In TransparentColourTooShort the path follows the two numbers and stands where the third would
// be. It is refused with the same message as 300 out of range. In UnknownOption, -resize is named
// even though -D follows it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, NconvertErrors,
    ::testing::Values(ErrorCase{"UnknownOption", {"-out", "png", "-resize", "-D"}, "unknown option -resize"},
                      ErrorCase{"OtherOutputFormat", {"-out", "jpg", "-D"}, "-out: only png can be written"},
                      ErrorCase{"NoOutputFormat", {"-quiet", "-D"}, "-out png is required"},
                      ErrorCase{"TransparentColourOutOfRange",
                                {"-out", "png", "-transpcolor", "240", "300", "240", "-D"},
                                "-transpcolor needs three numbers from 0 to 255"},
                      ErrorCase{"TransparentColourTooShort",
                                {"-out", "png", "-D", "-transpcolor", "240", "240"},
                                "-transpcolor needs three numbers from 0 to 255"},
                      ErrorCase{"TooManyColours",
                                {"-out", "png", "-colors", "257", "-D"},
                                "-colors needs a number from 2 to 256"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// With no input path at all, the converter gives a usage error, exit 2.
TEST_F(Nconvert, NoInputFileIsAUsageError)
{
    const RunResult run = RunConverter({"-out", "png", "-D"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, QByteArray("nconvert: no input file\nTry 'nconvert --help'.\n"));
}

// --help and --version answer on standard output and convert nothing, wherever
// they stand.
TEST_F(Nconvert, HelpAndVersionAnswerAndConvertNothing)
{
    // The bitmap exists and -D is given, so any conversion would leave a PNG or remove the bitmap.
    write(fewColours(), bmp);
    const RunResult help = RunConverter({"-out", "png", "-D", bmp, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty());
    for (const char* option : {"Usage: nconvert", "-out png", "-transpcolor R G B", "-colors N", "-quiet",
                               "-D ", "--help", "--version", "Exit status"}) {
        EXPECT_TRUE(help.out.contains(option)) << option;
    }
    // -h on its own prints the same text as --help.
    EXPECT_EQ(RunConverter({"-h"}).out, help.out);

    const RunResult version = RunConverter({"--version", "-out", "png", "-D", bmp});
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is a string literal joined to its neighbours at compile time.
    EXPECT_EQ(version.out, QByteArray("nconvert " ORVEX_PROJECT_VERSION "\n"));
    EXPECT_TRUE(version.err.isEmpty());
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_FALSE(QFile::exists(png));
}

// An input that cannot be opened is named with the system's reason; the other
// files are still converted.
struct UnreadableCase {
    const char* name;
    int error; // errno the system gives for it
};

class NconvertUnreadable : public Nconvert, public ::testing::WithParamInterface<UnreadableCase> {};

// Each case makes an input that fails with one errno. The good bitmap listed after it must still
// be converted, while the overall exit is 1.
TEST_P(NconvertUnreadable, NamesTheFileWithTheSystemsReason)
{
    const UnreadableCase& c = GetParam();
    QString input;
    if (c.error == ENOENT) {
        input = dir.filePath("none.bmp");
    } else if (c.error == EISDIR) {
        input = dir.filePath("folder.bmp");
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
    } else if (c.error == ENOTDIR) {
        write(fewColours(), dir.filePath("plain.bmp"));
        // The path goes through a regular file, so opening it fails with ENOTDIR.
        input = dir.filePath("plain.bmp/inner.bmp");
    }
    write(fewColours(), bmp);
    const RunResult run = RunConverter({"-out", "png", "-quiet", "-D", input, bmp});
    EXPECT_EQ(run.exitCode, 1);
    // The message uses the path in local 8-bit encoding and the C library's text for the errno.
    EXPECT_EQ(run.err, QByteArray("nconvert: cannot read ") + input.toLocal8Bit() + ": " +
                           std::strerror(c.error) + "\n");
    EXPECT_TRUE(QFile::exists(png)); // the readable one
}

INSTANTIATE_TEST_SUITE_P(Inputs, NconvertUnreadable,
                         ::testing::Values(UnreadableCase{"Missing", ENOENT},
                                           UnreadableCase{"Folder", EISDIR},
                                           UnreadableCase{"BelowAFile", ENOTDIR}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) {
                             return std::string(info.param.name);
                         });

// Starts with the bitmap signature "BM" but holds no valid header. The failure must be reported
// even with -quiet.
TEST_F(Nconvert, UnreadableInputFailsEvenWhenQuietAndIsKept)
{
    QFile junk(bmp);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("BM not really a bitmap");
    junk.close();
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("cannot read")) << run.err.constData();
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_FALSE(QFile::exists(png));
}

TEST_F(Nconvert, MissingInputFails)
{
    const RunResult run = RunConverter(ScreenshotArguments(dir.filePath("none.bmp")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("none.bmp"));
}

// The output name is the input itself. Converting would overwrite it, so the run must exit 1 with
// the bytes unchanged.
TEST_F(Nconvert, APngInputIsNeverWrittenOverOrDeleted)
{
    ASSERT_TRUE(fewColours().save(png, "PNG"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const RunResult run = RunConverter(ScreenshotArguments(png));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The byte version of the reader; it returns an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Inputs that are refused with a message and exit 1, the input kept as it was
// and no PNG written.
struct RefusedCase {
    const char* name;
    // Makes the input at bmp from a good bitmap's bytes.
    void (*make)(const QString& bmp, const QByteArray& good);
    const char* message;
};

class NconvertRefuses : public Nconvert, public ::testing::WithParamInterface<RefusedCase> {};

// Stores value little-endian, lowest byte first, at at through at+3. 305419896 (0x12345678)
// becomes 78 56 34 12.
void SetU32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Saves a good bitmap and takes its bytes, then removes it. The case builds its bad input at the
// same path from those bytes.
TEST_P(NconvertRefuses, SaysWhyAndKeepsTheInput)
{
    write(fewColours(), bmp);
    const QByteArray good = ReadAll(bmp);
    QFile::remove(bmp);
    GetParam().make(bmp, good);
    // FIFOs and devices are never read here either.
    const bool regular = QFileInfo(bmp).isFile();
    const QByteArray before = regular ? ReadAll(bmp) : QByteArray();
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(GetParam().message)) << run.err.constData();
    EXPECT_TRUE(run.err.contains("shot 1.bmp")) << run.err.constData();
    // exists follows links; isSymLink also covers a link whose target is gone.
    EXPECT_TRUE(QFileInfo::exists(bmp) || QFileInfo(bmp).isSymLink());
    if (regular) {
        EXPECT_EQ(ReadAll(bmp), before);
    }
    EXPECT_FALSE(QFile::exists(png));
    // Nothing but the input in the folder.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
        QStringList{QStringLiteral("shot 1.bmp")});
}

// Offsets 18 and 22 are the width and height fields of a bitmap info header. 16385 is one past the
// 16384 limit. A height of -20000 is a top-down picture 20000 rows tall. The 1024-byte header
// claims 5000 by 5000 pixels but carries nearly no pixel data.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NconvertRefuses,
    ::testing::Values(RefusedCase{"TruncatedPixelData",
                                  [](const QString& bmp, const QByteArray& good) {
                                      WriteAll(bmp, good.left(good.size() - 100));
                                  },
                                  "truncated"},
                      RefusedCase{"HeaderOnlyAskingForAHugePicture",
                                  [](const QString& bmp, const QByteArray& good) {
                                      QByteArray header = good.left(1024);
                                      SetU32(header, 18, 5000);
                                      SetU32(header, 22, 5000);
                                      WriteAll(bmp, header);
                                  },
                                  "truncated"},
                      RefusedCase{"WiderThanTheLimit",
                                  [](const QString& bmp, const QByteArray& good) {
                                      QByteArray bytes = good;
                                      SetU32(bytes, 18, 16385);
                                      WriteAll(bmp, bytes);
                                  },
                                  "larger than 16384 x 16384"},
                      RefusedCase{"TallerThanTheLimitTopDown",
                                  [](const QString& bmp, const QByteArray& good) {
                                      QByteArray bytes = good;
                                      SetU32(bytes, 22, static_cast<quint32>(-20000));
                                      WriteAll(bmp, bytes);
                                  },
                                  "larger than 16384 x 16384"},
                      RefusedCase{"Fifo",
                                  [](const QString& bmp, const QByteArray&) {
                                      ::mkfifo(QFile::encodeName(bmp), 0600);
                                  },
                                  "not a regular file (a FIFO)"},
                      RefusedCase{"Folder", [](const QString& bmp, const QByteArray&) { QDir().mkpath(bmp); },
                                  "Is a directory"},
                      RefusedCase{"LinkToDevZero",
                                  [](const QString& bmp, const QByteArray&) {
                                      QFile::link(QStringLiteral("/dev/zero"), bmp);
                                  },
                                  "not a regular file (a device)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A file far larger than any picture it takes: refused at once, unread.
TEST_F(Nconvert, FileLargerThanAnyPictureIsRefusedUnread)
{
    QFile file(bmp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2 << 30 is 2 GiB. The file must be refused in under 5 seconds, with its size unchanged.
    ASSERT_TRUE(file.resize(qint64(2) << 30)); // sparse: no disk taken
    file.close();
    QElapsedTimer timer;
    timer.start();
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("is more than a picture of 16384 x 16384 pixels holds"))
        << run.err.constData();
    EXPECT_EQ(QFileInfo(bmp).size(), qint64(2) << 30);
    EXPECT_FALSE(QFile::exists(png));
}

// Inputs far larger than the memory the converter may take: a file of
// another kind is refused from its first bytes, before the rest is read; a
// picture of as many colours as pixels is reduced in memory and time in
// proportion to its pixels.
TEST_F(Nconvert, BoundedInputsWithinMemoryAndTimeLimits)
{
    constexpr rlim_t kMiB = 1024 * 1024;
    {
        SCOPED_TRACE("1000 MiB of no picture");
        QFile file(bmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1000) * kMiB)); // sparse: no disk taken
        file.close();
        // 512 MiB of address space and 10 CPU seconds. A 1000 MiB file of zero bytes has no
        // picture signature, so it must be refused from its first bytes.
        const RunResult run = RunConverter(ScreenshotArguments(bmp), {512 * kMiB, 10});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "nconvert: cannot read " + bmp.toLocal8Bit() + ": Unsupported image format\n");
        EXPECT_EQ(QFileInfo(bmp).size(), qint64(1000) * kMiB);
        EXPECT_FALSE(QFile::exists(png));
        QFile::remove(bmp);
    }
    {
        SCOPED_TRACE("2048 x 2048 pixels of distinct colours");
        constexpr int kSide = 2048;
        QImage image(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x) {
                // y*2048+x runs 0 to 4194303, and times 4 that gives at most 16777212, still
                // distinct within 24 colour bits; the top byte sets alpha to 255. Red is about
                // y/8, so at x 0 row 100 has red 12 and row 1900 has red 237.
                line[x] = 0xFF000000u | static_cast<QRgb>(y * kSide + x) * 4u; // 4 Mi colours, spread
            }
        }
        write(image, bmp);
        // 1024 MiB and 8 CPU seconds, without -D so the bitmap is kept.
        const RunResult run = RunConverter(ScreenshotArguments(bmp, false), {1024 * kMiB, 8});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QImage result(png);
        ASSERT_EQ(result.format(), QImage::Format_Indexed8);
        EXPECT_EQ(result.size(), image.size());
        EXPECT_LE(result.colorCount(), 256);
        // A reduction of this very picture: rows keep their colours' order.
        EXPECT_LT(qRed(result.pixel(0, 100)), qRed(result.pixel(0, 1900)));
    }
}

// A PNG name that is a link to another file: the link is replaced by the PNG,
// the file it pointed at is untouched, and -D deletes the bitmap only after.
TEST_F(Nconvert, PngNameThatIsALinkIsReplacedNotWrittenThrough)
{
    write(fewColours(), bmp);
    const QString log = dir.filePath("pass1.kss");
    WriteAll(log, "the only copy of the log");
    // The PNG name is a link to the log. A converter that wrote through it would overwrite the
    // log's only copy.
    ASSERT_TRUE(QFile::link(log, png));
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(ReadAll(log), "the only copy of the log");
    EXPECT_FALSE(QFileInfo(png).isSymLink());
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_FALSE(QFile::exists(bmp));
}

// d.png a link to d.bmp: the PNG would be the bitmap itself. Refused; the
// bitmap and the link stay.
TEST_F(Nconvert, PngNameThatIsTheBitmapItselfIsRefused)
{
    write(fewColours(), bmp);
    const QByteArray before = ReadAll(bmp);
    // The PNG name links to the bitmap itself, so writing the PNG would destroy the input.
    ASSERT_TRUE(QFile::link(bmp, png));
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("written over itself")) << run.err.constData();
    EXPECT_EQ(ReadAll(bmp), before);
    EXPECT_TRUE(QFileInfo(png).isSymLink());
}

TEST_F(Nconvert, ReadOnlyOrMissingFolderFailsAndKeepsTheBitmap)
{
    // Root is not held back by the folder's permissions, so the refusal would not happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    write(fewColours(), bmp);
    // 0555 lets the converter read the bitmap but not create or delete entries in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()), 0555), 0);
    const RunResult run = RunConverter(ScreenshotArguments(bmp));
    ::chmod(QFile::encodeName(dir.path()), 0755);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Permission denied")) << run.err.constData();
    EXPECT_TRUE(QFile::exists(bmp));
}

} // namespace
