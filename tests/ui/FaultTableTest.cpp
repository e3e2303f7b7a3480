// SPDX-License-Identifier: GPL-3.0-or-later
// The faults a user or an unlucky file system can bring, one row each: the
// window keeps working, the status line names the problem, the frames of the
// good files are all decoded, and nothing is written but the intended output.
// Live sources that vanish in the middle of reception. Then every menu
// action and a live capture over a folder of inputs, which must stay as it
// was.
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMimeData>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include "CaptureIndicator.h"
#include "CaptureWriter.h"
#include "FileBlocks.h"
#include "PtyPair.h"
#include "SeparatorPdu.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

constexpr int kWaitMs = 5000;
// The clock of live reception: capture names and reception times.
constexpr std::int64_t kLiveClockMs = 1'790'000'000'000;

std::vector<FrameContents> Frames(int count, int firstSource = 1)
{
    std::vector<FrameContents> frames;
    for (int k = 0; k < count; ++k) {
        frames.push_back(Eps((firstSource + k) % 8, kT0 + k, {{17, 10 + k}}));
        frames.push_back(Adcs((firstSource + k) % 8, kT0 + 50 + k, {{26, k}}));
    }
    return frames;
}

// Every file below the folder (links as links) with a digest of its bytes.
QMap<QString, QByteArray> FolderState(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink()) {
            files[name] = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isFile() && info.size() > (qint64{64} << 20)) {
            // A big (sparse) input: its size and time, not its bytes.
            files[name] = QByteArray::number(info.size()) + " bytes of " +
                          info.lastModified().toString(Qt::ISODateWithMs).toUtf8();
        } else if (info.isFile()) {
            QFile file(path);
            files[name] = file.open(QIODevice::ReadOnly)
                              ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                              : QByteArray("unreadable");
        } else {
            files[name] = info.isDir() ? "folder" : "special";
        }
    }
    return files;
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The raw PDU stream of a TNC: each frame a piece of the length of its kind
// (600 bytes EPS, 520 ADCS), then the separator.
QByteArray PduStream(const std::vector<FrameContents>& frames)
{
    std::vector<std::uint8_t> stream;
    for (FrameContents desc : frames) {
        desc.length = desc.pduType == kAdcsPduType ? 520 : 600;
        const auto image = BuildFrameImage(desc);
        EXPECT_EQ(std::search(image.begin(), image.end(), kSeparatorPdu.begin(), kSeparatorPdu.end()),
                  image.end());
        stream.insert(stream.end(), image.begin(), image.end());
        stream.insert(stream.end(), kSeparatorPdu.begin(), kSeparatorPdu.end());
    }
    return Bytes(stream);
}

// What the capture holds after the frames were received live in KISS: each
// frame with its reception time.
QByteArray CaptureOf(const std::vector<FrameContents>& frames, std::int64_t receivedMs = kLiveClockMs)
{
    QByteArray bytes;
    for (const FrameContents& desc : frames) {
        const auto image = BuildFrameImage(desc);
        bytes += Bytes(CaptureRecord(std::span(image).subspan(1), receivedMs));
    }
    return bytes;
}

// The far end of a live source, driven by the test: it sends bytes to the
// window and then goes away.
class FarEnd {
public:
    virtual ~FarEnd() = default;
    virtual bool ready() = 0;
    // conf.ini's TNC_PORT for it.
    virtual QByteArray tncPort() const = 0;
    // What the status line names: the device or the address.
    virtual QString deviceName() const = 0;
    // After the box was ticked: the window's end is there.
    virtual bool connected() = 0;
    virtual bool send(const QByteArray& bytes) = 0;
    virtual void vanish() = 0;
};

// A TNC over TCP: a server of the test on 127.0.0.1 takes the window's
// connection; the peer vanishes by closing its end and taking no other.
class TncServer : public FarEnd {
public:
    bool ready() override
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = m_server.serverPort();
        return true;
    }
    QByteArray tncPort() const override { return "tcp://127.0.0.1:" + QByteArray::number(m_port); }
    QString deviceName() const override { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    bool connected() override
    {
        if (!QTest::qWaitFor([&] { return m_server.hasPendingConnections(); }, kWaitMs))
            return false;
        m_peer = m_server.nextPendingConnection();
        return m_peer != nullptr;
    }
    bool send(const QByteArray& bytes) override
    {
        return m_peer && m_peer->write(bytes) == bytes.size() &&
               QTest::qWaitFor([&] { return m_peer->bytesToWrite() == 0; }, kWaitMs);
    }
    void vanish() override
    {
        if (m_peer)
            m_peer->disconnectFromHost();
        m_server.close();
    }

private:
    QTcpServer m_server;
    quint16 m_port = 0;
    QTcpSocket* m_peer = nullptr;
};

// A TNC on a serial cable: a pseudo-terminal whose far end hangs up.
class TncCable : public FarEnd {
public:
    bool ready() override { return m_pty.ok(); }
    QByteArray tncPort() const override { return QFile::encodeName(m_pty.device()); }
    QString deviceName() const override { return m_pty.device(); }
    bool connected() override { return true; } // the device is opened on the tick
    bool send(const QByteArray& bytes) override
    {
        return m_pty.write(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()));
    }
    void vanish() override { m_pty.hangUp(); }

private:
    PtyPair m_pty;
};

class FaultTableTest : public WindowTest {
protected:
    QString status() const { return text(QStringLiteral("Text4")); }
    void screenshot() { control<QPushButton>(QStringLiteral("Command1"))->click(); }
    QString inputs() const { return m_dir.filePath(QStringLiteral("inputs")); }
    QString input(const QString& name) const
    {
        return QDir::toNativeSeparators(QDir(inputs()).filePath(name));
    }
    // Several paths as the dialog returns them: the folder, then the names.
    FileChoice selection(const QString& folder, const QStringList& names) const
    {
        std::string text = QDir::toNativeSeparators(folder).toStdString();
        for (const QString& name : names)
            text += '\0' + name.toStdString();
        return {DialogOutcome::FilesChosen, text};
    }
    // A new window whose conf.ini names the live source and the capture folder.
    void configureLive(const QByteArray& tncPort, const QString& captureFolder)
    {
        QFile file(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("TNC_PORT=" + tncPort + "\nCAPTURE_PATH=" + captureFolder.toUtf8() + "\n");
        file.close();
        makeWindow();
        m_window->liveSource().setClock([] { return kLiveClockMs; });
    }
    void tickLiveSource() { control<QCheckBox>(QStringLiteral("Check2"))->click(); }
    bool waitForReceived(qsizetype total)
    {
        return QTest::qWaitFor([&] { return m_window->state().receivedTotal >= total; }, kWaitMs) &&
               m_window->state().receivedTotal == total;
    }
};

// One bad file chosen between two good ones.
struct BadInputCase {
    const char* name;
    // Makes the bad file as inputs()/bad and returns the reason the status
    // line gives; empty for a file that is read (and gives no message).
    std::function<QString(const QString& path)> make;
};

class BadInputTest : public FaultTableTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, OtherFilesAreReadAndTheStatusLineSaysWhy)
{
    for (const bool kiss : {true, false}) {
        SCOPED_TRACE(kiss ? "Open Kiss File" : "Open Text File");
        makeWindow();
        QDir(inputs()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(inputs()));
        const QString ext = kiss ? QStringLiteral(".kss") : QStringLiteral(".txt");
        writeFile("inputs/a" + ext, kiss ? KissLog(Frames(3)) : TextDump(Frames(3)));
        writeFile("inputs/c" + ext, kiss ? KissLog(Frames(4, 5)) : TextDump(Frames(4, 5)));
        const QString bad = QDir(inputs()).filePath("bad" + ext);
        const QString reason = GetParam().make(bad);
        const auto before = FolderState(m_dir.path());

        open(kiss ? "MnuOpenKissFile" : "MenuFileOpen",
             selection(inputs(), {"a" + ext, "bad" + ext, "c" + ext}));

        const DecoderState& state = m_window->state();
        EXPECT_EQ(state.epsCount, 7);
        EXPECT_EQ(state.adcsCount, 7);
        if (reason.isEmpty()) {
            // No problem: the status line shows the last file as usual.
            EXPECT_EQ(status(), (kiss ? QString() : QStringLiteral("Read from: ")) + input("c" + ext));
        } else {
            EXPECT_EQ(status(), QDir::toNativeSeparators(bad) + ": " + reason);
        }
        EXPECT_EQ(FolderState(m_dir.path()), before);
        // Still working: a parameter click charts and shows its value.
        selector(26)->click();
        EXPECT_EQ(frameCaption().isEmpty(), false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInputTest,
    ::testing::Values(
        BadInputCase{"Missing", [](const QString&) { return QStringLiteral("No such file or directory"); }},
        BadInputCase{"Folder",
                     [](const QString& path) {
                         QDir().mkpath(path);
                         return QStringLiteral("Is a directory");
                     }},
        BadInputCase{"FifoWithoutWriter",
                     [](const QString& path) {
                         EXPECT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0);
                         return QStringLiteral("not a regular file (a FIFO)");
                     }},
        BadInputCase{"LinkToDevZero",
                     [](const QString& path) {
                         QFile::link(QStringLiteral("/dev/zero"), path);
                         return QStringLiteral("not a regular file (a device)");
                     }},
        BadInputCase{"Unreadable",
                     [](const QString& path) {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         file.write("x");
                         file.close();
                         ::chmod(QFile::encodeName(path), 0);
                         // Root reads it all the same: then it is just a file without frames.
                         // As root, the unprivileged pass (tests/common/run-unprivileged)
                         // checks the refusal.
                         return ::geteuid() == 0 ? QString() : QStringLiteral("Permission denied");
                     }},
        BadInputCase{"Empty",
                     [](const QString& path) {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         return QString();
                     }},
        // A terabyte of holes (no disk taken) is read at once, in bounded
        // memory, as the zeros it reads as: in a text dump, one line too long.
        BadInputCase{"SparseTerabyte",
                     [](const QString& path) {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         EXPECT_TRUE(file.resize(qint64{1} << 40));
                         return path.endsWith(QLatin1String(".txt"))
                                    ? QStringLiteral("line 1 is longer than 4096 bytes and was skipped")
                                    : QString();
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A log cut short while the window reads it (between two of its blocks):
// the status line names it, the frames read before the cut stay, and the
// files after it are read as usual.
TEST_F(FaultTableTest, FileCutShortWhileReadIsNamedAndTheOthersAreRead)
{
    writeFile("inputs/a.kss", KissLog(Frames(3)));
    writeFile("inputs/c.kss", KissLog(Frames(4, 5)));
    // Frames of PDU type 3 from source 1: counted and logged, never stored.
    QByteArray frame(42, char(0x11));
    frame[0] = char(0xC0);
    frame[1] = 0x00;
    frame[2] = 0x01;
    frame[3] = 0x03;
    frame.append(char(0xC0));
    constexpr int kLongFrames = 60000;
    const QString cut = writeFile("inputs/long.kss", frame.repeated(kLongFrames));
    ASSERT_GT(static_cast<std::size_t>(QFileInfo(cut).size()), 2 * kFileBlockSize);

    const DecoderState& state = m_window->state();
    bool wasCut = false;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!wasCut && state.currentInputPath == cut.toStdString() && state.frameCount > 6) {
            ASSERT_EQ(::truncate(QFile::encodeName(cut), frame.size() * 100), 0);
            wasCut = true;
        }
    });
    const auto before = FolderState(m_dir.path());
    tick.start();
    open("MnuOpenKissFile", selection(inputs(), {"a.kss", "long.kss", "c.kss"}));
    tick.stop();

    ASSERT_TRUE(wasCut);
    EXPECT_EQ(status(), cut + ": changed while it was read");
    EXPECT_EQ(state.epsCount, 7);
    EXPECT_EQ(state.adcsCount, 7);
    EXPECT_GT(state.frameCount, 6 + 8);
    EXPECT_LT(state.frameCount, 6 + 8 + kLongFrames);
    EXPECT_EQ(state.currentInputPath, input("c.kss").toStdString());
    // Nothing written: the same files, and the other inputs as they were.
    const auto after = FolderState(m_dir.path());
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_EQ(after.value("inputs/a.kss"), before.value("inputs/a.kss"));
    EXPECT_EQ(after.value("inputs/c.kss"), before.value("inputs/c.kss"));
    selector(26)->click();
    EXPECT_FALSE(frameCaption().isEmpty());
}

// Big single frames are read whole and decoded as usual; a line longer than
// any line of a dump is skipped, without being held, and named.
TEST_F(FaultTableTest, HundredMegabyteFrameAndTenMegabyteLine)
{
    QByteArray frame = KissLog(Frames(1)).left(40);
    frame.append(QByteArray(100 * 1024 * 1024, 'A'));
    frame.append(char(0xC0));
    openKiss(writeFile("big.kss", frame));
    EXPECT_EQ(m_window->state().frameCount, 1);
    EXPECT_EQ(m_window->state().epsCount, 1);

    QByteArray dump = TextDump(Frames(2));
    dump.prepend(QByteArray(10 * 1024 * 1024, 'x') + "\n");
    const QString path = writeFile("long-line.txt", dump);
    openText(path);
    EXPECT_EQ(m_window->state().epsCount, 1 + 2);
    EXPECT_EQ(status(), path + ": line 1 is longer than 4096 bytes and was skipped");
}

// Files named on the command line or dropped: any number is read, in order;
// "too many files" belongs to the dialog alone.
TEST_F(FaultTableTest, ManyFilesNamedAtOnceAreAllRead)
{
    ASSERT_TRUE(QDir().mkpath(inputs()));
    QStringList paths;
    // Long names: the files fill what one dialog selection holds twice over.
    const QString longName = QStringLiteral("a-file-with-a-long-name-").repeated(8);
    constexpr int kFiles = 300;
    for (int k = 0; k < kFiles; ++k) {
        paths << writeFile(QStringLiteral("inputs/%1%2.kss").arg(longName).arg(k, 5, 10, QChar('0')),
                           KissLog({Eps(k % 8, kT0 + k, {{17, k}})}));
    }
    ASSERT_GT(paths.join(QChar(0)).size(), qsizetype(2 * kSelectionCapacity));
    m_window->openFiles(paths);
    EXPECT_TRUE(m_messages->shown.isEmpty()) << m_messages->shown.join(' ').toStdString();
    EXPECT_EQ(m_window->state().epsCount, kFiles);
    EXPECT_EQ(m_window->state().currentInputPath, paths.back().toStdString());
}

// Names of any bytes the file system holds, named on the command line or
// dropped: each file is read, and the status line names it with its control
// bytes and the bytes that are no UTF-8 escaped, on one line.
TEST_F(FaultTableTest, FileNamesOfAnyBytesOpenAndAreShownOnOneLine)
{
    const struct {
        const char* name;
        std::string file; // the name's bytes
        std::string shown;
        bool text;
    } cases[] = {
        {"ByteFF", "pass\xff.kss", "pass\\xFF.kss", false},
        {"NewlineAndEscape", "pass\n\x1b[2J.kss", "pass\\n\\x1B[2J.kss", false},
        {"Latin1TextDump", "d\xfcmp.txt", "d\\xFCmp.txt", true},
    };
    ASSERT_TRUE(QDir().mkpath(inputs()));
    const std::string folder = QFile::encodeName(inputs()).toStdString() + "/";
    for (const bool dropped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dropped ? " dropped" : " named"));
            makeWindow();
            const std::string path = folder + c.file;
            const QByteArray bytes = c.text ? TextDump(Frames(2)) : KissLog(Frames(2));
            {
                std::FILE* file = std::fopen(path.c_str(), "wb");
                ASSERT_NE(file, nullptr);
                std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
                std::fclose(file);
            }
            if (dropped) {
                QMimeData data;
                data.setUrls(
                    {QUrl(QStringLiteral("file://") +
                          QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/")))});
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m_window.get(), &enter);
                ASSERT_TRUE(enter.isAccepted());
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m_window.get(), &drop);
            } else {
                m_window->openFiles(std::vector<std::string>{path});
            }
            EXPECT_EQ(m_window->state().epsCount, 2);
            EXPECT_EQ(m_window->state().currentInputPath, path);
            EXPECT_EQ(status().toStdString(), (c.text ? "Read from: " : "") + folder + c.shown);
            EXPECT_FALSE(status().contains(QLatin1Char('\n')));
            ::unlink(path.c_str());
        }
    }
}

// Screenshots into a folder that is missing or cannot be written: the status
// line says so, nothing is started, nothing else is written.
TEST_F(FaultTableTest, ImageFolderMissing)
{
    openKiss(writeFile("inputs/pass1.kss", KissLog(Frames(2))));
    const QString missing = m_dir.filePath(QStringLiteral("no-such-folder/"));
    m_window->state().imageDirectory = QDir::toNativeSeparators(missing).toStdString();
    const auto before = FolderState(m_dir.path());
    screenshot();
    EXPECT_TRUE(status().endsWith("pass1.bmp could not be saved: No such file or directory"))
        << status().toStdString();
    EXPECT_TRUE(m_launcher->calls.empty());
    EXPECT_EQ(FolderState(m_dir.path()), before);
}

// Root writes into any folder: as root this case runs in a second pass of
// the test program as an unprivileged user (tests/common/run-unprivileged).
TEST_F(FaultTableTest, ImageFolderReadOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the unprivileged pass checks this case";
    openKiss(writeFile("inputs/pass1.kss", KissLog(Frames(2))));
    const QString readOnly = m_dir.filePath(QStringLiteral("ro"));
    QDir().mkpath(readOnly);
    ::chmod(QFile::encodeName(readOnly), 0555);
    m_window->state().imageDirectory = QDir::toNativeSeparators(readOnly + "/").toStdString();
    const auto before = FolderState(m_dir.path());
    screenshot();
    ::chmod(QFile::encodeName(readOnly), 0755);
    EXPECT_TRUE(status().endsWith("pass1.bmp could not be saved: Permission denied"))
        << status().toStdString();
    EXPECT_TRUE(m_launcher->calls.empty());
    EXPECT_EQ(FolderState(m_dir.path()), before);
}

// A TLM name that leads to an input (a link, or the input itself) is refused.
TEST_F(FaultTableTest, TlmNameThatIsALinkToAnInputIsRefused)
{
    const QString log = writeFile("inputs/pass1.kss", KissLog(Frames(2)));
    const QString tlm = QDir(inputs()).filePath(QStringLiteral("pass1.tlm"));
    ASSERT_TRUE(QFile::link(log, tlm));
    openKiss(log);
    const auto before = FolderState(m_dir.path());
    m_window->WriteTLMFile_Click();
    EXPECT_EQ(status(), QDir::toNativeSeparators(tlm) + " could not be written: it is an input file");
    EXPECT_EQ(FolderState(m_dir.path()), before);

    // A link to some other file is replaced by the listing, never written through.
    const QString other = writeFile("elsewhere.txt", "keep");
    QFile::remove(tlm);
    ASSERT_TRUE(QFile::link(other, tlm));
    m_window->WriteTLMFile_Click();
    EXPECT_TRUE(status().endsWith("has been written")) << status().toStdString();
    EXPECT_FALSE(QFileInfo(tlm).isSymLink());
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

// Every menu action over a folder of inputs: each input keeps every byte, and
// the only new files are the intended outputs (screenshot bitmap, TLM listing).
TEST_F(FaultTableTest, NothingIsModified)
{
    ASSERT_TRUE(QDir().mkpath(inputs()));
    writeFile("inputs/pass1.kss", KissLog(Frames(5)));
    writeFile("inputs/pass2.kss", KissLog(Frames(3, 4)));
    writeFile("inputs/dump.txt", TextDump(Frames(4)));
    writeFile("inputs/dump.bmp", TextDump(Frames(1))); // a dump whose name is a bitmap's
    ASSERT_TRUE(QFile::link(input("pass1.kss"), QDir(inputs()).filePath("pass1.png")));
    ASSERT_TRUE(QFile::link(input("pass1.kss"), QDir(inputs()).filePath("pass2.bmp")));
    // The live source: KISS frames over TCP from a server of the test,
    // captured into the folder of inputs, where an input already has the
    // name the capture would take first.
    TncServer tnc;
    ASSERT_TRUE(tnc.ready());
    configureLive(tnc.tncPort(), inputs());
    const QString taken = QString::fromStdString(CaptureFileName(kLiveClockMs));
    writeFile("inputs/" + taken, KissLog(Frames(2, 6)));
    m_window->state().imageDirectory = QDir::toNativeSeparators(inputs() + "/").toStdString();
    const auto before = FolderState(m_dir.path());

    const std::vector<FrameContents> live = Frames(3, 2);
    tickLiveSource();
    ASSERT_TRUE(tnc.connected());
    ASSERT_TRUE(tnc.send(KissLog(live)));
    ASSERT_TRUE(waitForReceived(KissLog(live).size()));
    EXPECT_EQ(m_window->state().epsCount, 3);
    EXPECT_EQ(m_window->state().adcsCount, 3);
    tickLiveSource();
    const QString capture = QDir(inputs()).filePath(QString::fromStdString(CaptureFileName(kLiveClockMs, 2)));
    EXPECT_EQ(m_window->liveSource().capturePath(), capture);

    open("MnuOpenKissFile", selection(inputs(), {"pass1.kss", "pass2.kss"}));
    screenshot();
    m_window->WriteTLMFile_Click();
    open("MenuFileOpen", selection(inputs(), {"dump.txt", "dump.bmp"}));
    screenshot();
    m_window->WriteTLMFile_Click();
    open("MnuOpenKissFile", {DialogOutcome::Cancelled, {}});
    open("MenuFileOpen", {DialogOutcome::Cancelled, {}});
    for (int item = 0; item <= 8; ++item)
        pickSource(item);
    for (const int index : {1, 17, 26, 40, 73})
        selector(index)->click();
    control<QCheckBox>(QStringLiteral("Check1"))->click();
    control<QCheckBox>(QStringLiteral("Check1"))->click();
    navigator()->setValue(navigator()->maximum());
    screenshot();
    m_window->WriteTLMFile_Click();
    // CSV export: once into new files, once refused because a name is an input.
    m_chooser->saveAnswers = {QDir(inputs()).filePath("eps.csv"), QDir(inputs()).filePath("adcs.csv"),
                              QDir(inputs()).filePath("pass1.png"), QDir(inputs()).filePath("adcs2.csv")};
    control<QAction>(QStringLiteral("MnuExportCsv"))->trigger();
    control<QAction>(QStringLiteral("MnuExportCsv"))->trigger();
    EXPECT_TRUE(status().endsWith("nothing exported")) << status().toStdString();

    auto after = FolderState(m_dir.path());
    // The intended outputs, and nothing else new.
    QStringList added;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            added << it.key();
    }
    added.sort();
    // pass2.bmp leads to pass1.kss and dump.bmp is a dump: the bitmaps of
    // pass2.kss and dump.bmp take other names; the last "S" keeps the one
    // before it and takes the next free name.
    QStringList intended{"inputs/adcs.csv",
                         "inputs/dump-screenshot.bmp",
                         "inputs/dump-screenshot-2.bmp",
                         "inputs/dump.tlm",
                         "inputs/eps.csv",
                         "inputs/pass2-screenshot.bmp",
                         "inputs/pass2.tlm",
                         "inputs/" + QFileInfo(capture).fileName()};
    intended.sort();
    EXPECT_EQ(added, intended) << added.join(' ').toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The capture holds every frame received, each with its reception time.
    QFile captured(capture);
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    EXPECT_EQ(captured.readAll(), CaptureOf(live));
}

// A live source that goes away in the middle of reception. Each serial
// device and TCP connection carries its default framing: the raw PDU stream
// and KISS.
struct VanishingSourceCase {
    const char* name;
    std::function<std::unique_ptr<FarEnd>()> make;
    // The stream of the frames, then the beginning of one more.
    std::function<QByteArray(const std::vector<FrameContents>& frames, const FrameContents& cut)> stream;
    QString reason;
};

class VanishingSourceTest : public FaultTableTest,
                            public ::testing::WithParamInterface<VanishingSourceCase> {};

TEST_P(VanishingSourceTest, FramesBeforeAreKeptAndTheStatusLineSaysWhy)
{
    const auto far = GetParam().make();
    ASSERT_TRUE(far->ready());
    const QString captures = m_dir.filePath(QStringLiteral("captures"));
    ASSERT_TRUE(QDir().mkpath(captures));
    configureLive(far->tncPort(), captures);
    const auto before = FolderState(m_dir.path());

    // Values that put no separator into a frame of the PDU stream.
    std::vector<FrameContents> frames;
    for (int k = 0; k < 3; ++k) {
        frames.push_back(Eps(k + 1, kT0 + k, {{17, 40 + k}}));
        frames.push_back(Adcs(k + 4, kT0 + 50 + k, {{26, 40 + k}}));
    }
    const QByteArray stream = GetParam().stream(frames, Eps(6, kT0 + 99, {{17, 99}}));
    tickLiveSource();
    ASSERT_TRUE(far->connected());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_window->liveSource().transport().state() == LiveTransport::State::Open; }, kWaitMs));
    ASSERT_TRUE(far->send(stream));
    ASSERT_TRUE(waitForReceived(stream.size()));
    far->vanish();

    const QString problem = far->deviceName() + ": " + GetParam().reason;
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == problem; }, kWaitMs)) << status().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->shape1Colour() == kIndicatorRed; }, 1500));
    // Every frame that came whole is decoded and kept; the cut one is not.
    const DecoderState& state = m_window->state();
    EXPECT_EQ(state.receivedTotal, stream.size());
    EXPECT_EQ(state.frameCount, 6);
    ASSERT_EQ(state.epsCount, 3);
    ASSERT_EQ(state.adcsCount, 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(state.EpsStore[k].time, kT0 + k - 1);
        EXPECT_EQ(state.EpsStore[k].values[17], 40 + k - 1);
        EXPECT_EQ(state.AdcsStore[k].time, kT0 + 50 + k - 1);
    }
    // Still working: a parameter click charts, and the capture opens with
    // the same records.
    selector(17)->click();
    EXPECT_FALSE(frameCaption().isEmpty());
    const auto eps = state.EpsStore;
    const auto adcs = state.AdcsStore;
    const QString capture = m_window->liveSource().capturePath();
    tickLiveSource();
    openKiss(capture);
    // The file's records come after the live ones.
    ASSERT_EQ(m_window->state().epsCount, 6);
    ASSERT_EQ(m_window->state().adcsCount, 6);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(m_window->state().EpsStore[k + 3].time, eps[k].time);
        EXPECT_EQ(m_window->state().EpsStore[k + 3].values, eps[k].values);
        EXPECT_EQ(m_window->state().AdcsStore[k + 3].values, adcs[k].values);
    }

    // Nothing written but the capture.
    auto after = FolderState(m_dir.path());
    EXPECT_EQ(QDir(captures).filePath(QString::fromStdString(CaptureFileName(kLiveClockMs))), capture);
    EXPECT_TRUE(after.remove(QStringLiteral("captures/") + QFileInfo(capture).fileName()));
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Live, VanishingSourceTest,
    ::testing::Values(
        VanishingSourceCase{"SerialDeviceHangsUpMidStream", [] { return std::make_unique<TncCable>(); },
                            [](const std::vector<FrameContents>& frames, const FrameContents& cut) {
                                return PduStream(frames) + PduStream({cut}).left(200);
                            },
                            QStringLiteral("Device disconnected")},
        VanishingSourceCase{"TcpPeerClosesMidFrame", [] { return std::make_unique<TncServer>(); },
                            [](const std::vector<FrameContents>& frames, const FrameContents& cut) {
                                return KissLog(frames) + KissLog({cut}).left(30);
                            },
                            QStringLiteral("Connection closed by the peer")}),
    [](const auto& info) { return std::string(info.param.name); });

// A capture that cannot be written, from the start or once the disk is
// full: decoding goes on, the capture indicator turns red with the reason,
// and the reason stays in the status line while bytes arrive.
struct CaptureFaultCase {
    const char* name;
    // Makes CAPTURE_PATH under root and returns it with the reason expected.
    std::function<std::pair<QString, QString>(const QString& root)> make;
    // The disk fills after two frames and a half.
    bool diskFills = false;
};

class CaptureFaultTest : public FaultTableTest, public ::testing::WithParamInterface<CaptureFaultCase> {};

TEST_P(CaptureFaultTest, DecodingGoesOnAndTheReasonStays)
{
    if (::geteuid() == 0 && std::string(GetParam().name) == "ReadOnlyFolder")
        GTEST_SKIP() << "root writes into a read-only folder; the unprivileged pass checks this case";
    const auto [folder, reason] = GetParam().make(m_dir.path());
    TncServer tnc;
    ASSERT_TRUE(tnc.ready());
    configureLive(tnc.tncPort(), folder);
    std::int64_t now = kLiveClockMs;
    m_window->liveSource().setClock([&] { return now; });
    const std::vector<FrameContents> frames = Frames(3);
    qsizetype room = CaptureOf({frames[0], frames[1]}).size() + CaptureOf({frames[2]}).size() / 2;
    if (GetParam().diskFills) {
        m_window->liveSource().setCaptureWriteCall(
            [&](int fd, const std::uint8_t* data, std::size_t size) -> long {
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                const auto n = std::min<qsizetype>(qsizetype(size), room);
                room -= n;
                return long(::write(fd, data, std::size_t(n)));
            });
    }
    tickLiveSource();
    ASSERT_TRUE(tnc.connected());
    // More bytes after the failure: the byte counter has its say.
    const QByteArray stream = KissLog(frames) + KissLog(Frames(1, 7));
    ASSERT_TRUE(tnc.send(KissLog(frames)));
    ASSERT_TRUE(waitForReceived(KissLog(frames).size()));
    ASSERT_TRUE(tnc.send(KissLog(Frames(1, 7))));
    ASSERT_TRUE(waitForReceived(stream.size()));
    EXPECT_EQ(m_window->state().epsCount, 4);

    const QString problem = QStringLiteral("capture not written: ") + reason;
    EXPECT_TRUE(status().startsWith(problem + "; ")) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("Bytes received"))) << status().toStdString();
    const CaptureIndicator& indicator = m_window->captureIndicator();
    EXPECT_EQ(indicator.colour(), kIndicatorRed);
    EXPECT_EQ(indicator.toolTip(), problem);
    EXPECT_EQ(indicator.accessibleName(), problem);

    if (GetParam().diskFills) {
        // Whole frames only: the capture reads back to the first records.
        const QString first = m_window->liveSource().capturePath();
        room = 1 << 20;
        now += kCaptureRetryMs;
        const std::vector<FrameContents> more = Frames(2, 5);
        ASSERT_TRUE(tnc.send(KissLog(more)));
        ASSERT_TRUE(waitForReceived(stream.size() + KissLog(more).size()));
        EXPECT_EQ(indicator.colour(), kIndicatorGreen);
        EXPECT_FALSE(status().contains(problem)) << status().toStdString();
        const QString second = m_window->liveSource().capturePath();
        EXPECT_NE(second, first);
        QFile a(first), b(second);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), CaptureOf({frames[0], frames[1]}));
        EXPECT_EQ(b.readAll(), CaptureOf(more, now));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureFaultTest,
    ::testing::Values(
        CaptureFaultCase{"PathIsARegularFile",
                         [](const QString& root) {
                             const QString path = QDir(root).filePath(QStringLiteral("captures"));
                             QFile file(path);
                             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                             return std::pair{path, path + QStringLiteral(": Not a directory")};
                         }},
        CaptureFaultCase{"PathIsALinkToAFile",
                         [](const QString& root) {
                             const QString target = QDir(root).filePath(QStringLiteral("a-file"));
                             QFile file(target);
                             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                             const QString path = QDir(root).filePath(QStringLiteral("captures"));
                             EXPECT_TRUE(QFile::link(target, path));
                             return std::pair{path, path + QStringLiteral(": Not a directory")};
                         }},
        CaptureFaultCase{
            "ReadOnlyFolder",
            [](const QString& root) {
                const QString path = QDir(root).filePath(QStringLiteral("read-only"));
                QDir().mkpath(path);
                ::chmod(QFile::encodeName(path), 0555);
                const QString name = QString::fromStdString(CaptureFileName(kLiveClockMs));
                return std::pair{path, QDir(path).filePath(name) + QStringLiteral(": Permission denied")};
            }},
        // Room for two frames and a half: the disk fills during reception.
        CaptureFaultCase{"DiskFillsDuringReception",
                         [](const QString& root) {
                             const QString path = QDir(root).filePath(QStringLiteral("captures"));
                             const QString name = QString::fromStdString(CaptureFileName(kLiveClockMs));
                             return std::pair{path, QDir(path).filePath(name) +
                                                        QStringLiteral(": No space left on device")};
                         },
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvex::test
