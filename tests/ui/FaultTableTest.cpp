// The faults a user or an unlucky file system can bring, one row each: the
// window keeps working, the status line names the problem, the frames of the
// good files are all decoded, and nothing is written but the intended output.
// Then every menu action over a folder of inputs, which must stay as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPushButton>

#include <functional>

#include "WindowFixture.h"

namespace orvex::test {
namespace {

constexpr MissionTime kT0 = 850'000'000;

std::vector<FrameSpec> Frames(int count, int firstSource = 1)
{
    std::vector<FrameSpec> frames;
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
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Big single frames and long lines are read whole and decoded as usual.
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
    openText(writeFile("long-line.txt", dump));
    EXPECT_EQ(m_window->state().epsCount, 1 + 2);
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
    m_window->state().imageDirectory = QDir::toNativeSeparators(inputs() + "/").toStdString();
    const auto before = FolderState(m_dir.path());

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
    // pass2.kss and dump.bmp take other names.
    EXPECT_EQ(added, QStringList({"inputs/adcs.csv", "inputs/dump-screenshot.bmp", "inputs/dump.tlm",
                                  "inputs/eps.csv", "inputs/pass2-screenshot.bmp", "inputs/pass2.tlm"}))
        << added.join(' ').toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

} // namespace
} // namespace orvex::test
