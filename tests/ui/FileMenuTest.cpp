// SPDX-License-Identifier: GPL-3.0-or-later
// The file menus as a user drives them: KISS logs and text dumps, cancelled
// and too-long selections, the source selector reading the latest file
// again, and the TLM listing.
#include <QCoreApplication>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "WindowFixture.h"

namespace orvex::test {
namespace {

// Six EPS and six ADCS frames, alternating between sources 1 and 6.
std::vector<FrameContents> TwoSources()
{
    std::vector<FrameContents> frames;
    for (int k = 0; k < 6; ++k) {
        const int source = k % 2 == 0 ? 1 : 6;
        frames.push_back(Eps(source, kT0 + k, {{17, 20 + k}}));
        frames.push_back(Adcs(source, kT0 + 100 + k, {{26, k}}));
    }
    return frames;
}

// Writes a file by the bytes of its name.
void WriteBytes(const std::string& path, const QByteArray& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fclose(out);
}

class FileMenuTest : public WindowTest {
protected:
    int hexRows() const { return control<QListView>(QStringLiteral("List1"))->model()->rowCount(); }
    // Frame count, both stores, log and hex list: what a read changes.
    std::vector<std::size_t> snapshot() const
    {
        const DecoderState& s = m_window->state();
        return {std::size_t(s.frameCount), std::size_t(s.epsCount), std::size_t(s.adcsCount),
                s.FrameLog.size(), std::size_t(hexRows())};
    }
};

// The same frames as a KISS log or as a text dump give the same panel.
TEST_F(FileMenuTest, KissLogAndTextDumpFillThePanelAlike)
{
    openText(writeFile("pass.txt", TextDump(TwoSources())));
    const DecoderState& state = m_window->state();
    EXPECT_EQ(state.frameCount, 12);
    EXPECT_EQ(state.epsCount, 6);
    EXPECT_EQ(state.adcsCount, 6);
    EXPECT_EQ(hexRows(), 12);
    EXPECT_EQ(value(17), "20.00");
    EXPECT_EQ(text("Text2"), "#1 / 6");
    const QStringList fromText{value(17), value(26), label("Label3"), label("Label1")};

    makeWindow();
    openKiss(writeFile("pass.kss", KissLog(TwoSources())));
    EXPECT_EQ(m_window->state().frameCount, 12);
    EXPECT_EQ((QStringList{value(17), value(26), label("Label3"), label("Label1")}), fromText);
    // A KISS read shows the per-source counts in List2.
    const QStringList sources = listRows(QStringLiteral("List2"));
    ASSERT_EQ(sources.size(), 8);
    EXPECT_EQ(sources[1], "1: 6");
    EXPECT_EQ(sources[6], "6: 6");
    EXPECT_FALSE(listRows(QStringLiteral("List4")).isEmpty());
}

TEST_F(FileMenuTest, SeveralFilesChosenTogetherAreReadIntoTheSameStores)
{
    const QString first = writeFile("a.kss", KissLog(TwoSources()));
    const QString second = writeFile("b.kss", KissLog(TwoSources()));
    open("MnuOpenKissFile", FileChoiceFromPaths({first, second}));
    EXPECT_EQ(m_window->state().frameCount, 24);
    EXPECT_EQ(m_window->state().epsCount, 12);
    EXPECT_EQ(listRows(QStringLiteral("List2"))[1], "1: 12");
}

// Picking a source resets and reads the latest file again with the reader
// that read it: only that source's records; log and hex list keep the
// earlier rows and gain the new ones.
struct ReReadCase {
    const char* name;
    bool textDump;
};

class SourceSelector : public FileMenuTest, public ::testing::WithParamInterface<ReReadCase> {};

TEST_P(SourceSelector, ReadsTheLatestFileAgainKeepingOneSource)
{
    if (GetParam().textDump)
        openText(writeFile("pass.txt", TextDump(TwoSources())));
    else
        openKiss(writeFile("pass.kss", KissLog(TwoSources())));
    ASSERT_EQ(m_window->state().FrameLog.size(), 12u);

    pickSource(6);
    const DecoderState& state = m_window->state();
    EXPECT_EQ(state.SourceFilter, 6);
    EXPECT_EQ(state.epsCount, 3);
    EXPECT_EQ(state.adcsCount, 3);
    for (int n = 1; n <= state.epsCount; ++n)
        EXPECT_EQ(state.EpsStore[std::size_t(n)].source, 6) << n;
    EXPECT_EQ(state.FrameLog.size(), 24u);
    EXPECT_EQ(hexRows(), 24);
    EXPECT_TRUE(label("Label3").startsWith("ORVEX D COM0")) << label("Label3").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Readers, SourceSelector,
                         ::testing::Values(ReReadCase{"KissLog", false}, ReReadCase{"TextDump", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileMenuTest, CancelledOrTooLongSelectionsChangeNothing)
{
    const QString path = writeFile("pass.kss", KissLog(TwoSources()));
    openKiss(path);
    const auto before = snapshot();
    const QStringList files = listRows(QStringLiteral("List2"));

    open("MnuOpenKissFile", {DialogOutcome::Cancelled, {}});
    open("MenuFileOpen", {DialogOutcome::Cancelled, {}});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(listRows(QStringLiteral("List2")), files);
    EXPECT_EQ(m_window->state().currentInputPath, path.toStdString());
    EXPECT_TRUE(m_messages->shown.isEmpty());

    open("MnuOpenKissFile", {DialogOutcome::SelectionTooLong, std::string(40000, 'x')});
    open("MenuFileOpen", {DialogOutcome::SelectionTooLong, std::string(40000, 'x')});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(m_messages->shown, (QStringList{"too many files selected :-(", "too many files selected :-("}));
}

TEST(FileChoiceFromPaths, TextBeyondTheDialogsRoomIsTooLong)
{
    QStringList paths;
    for (int k = 0; k < 2000; ++k)
        paths << QStringLiteral("/data/passes/orvex-pass-%1.kss").arg(k, 4, 10, QChar('0'));
    EXPECT_EQ(FileChoiceFromPaths(paths).outcome, DialogOutcome::SelectionTooLong);
    paths.resize(10);
    EXPECT_EQ(FileChoiceFromPaths(paths).outcome, DialogOutcome::FilesChosen);
    EXPECT_EQ(FileChoiceFromPaths({}).outcome, DialogOutcome::Cancelled);
}

// Qt hands out a name whose bytes are no UTF-8 as text with U+FFFD in place
// of the bad bytes (the file dialog, a URL made from text). Chosen in the
// dialog or dropped, such a file opens by its own bytes, in a folder of such
// a name too; of two names that differ only in their bad bytes neither is
// guessed, and the read fails as for a missing file. A save dialog's answer
// in such a folder is written there.
TEST_F(FileMenuTest, NamesThatAreNoUtf8AreFoundFromDialogsAndDrops)
{
    const struct {
        const char* name;
        std::string folder;             // the bytes of both
        std::vector<std::string> files; // the first is chosen
        bool opens;
    } cases[] = {
        {"ByteFF", "names", {"pass\xff.kss"}, true},
        {"FolderToo", "in\xfe", {"pass\xff.kss"}, true},
        {"TwoAlike", "twins", {"pass\xff.kss", "pass\xfe.kss"}, false},
    };
    const std::string root = QFile::encodeName(m_dir.path()).toStdString() + "/";
    // Removed by their bytes: the temporary folder's own clean-up cannot.
    struct Made {
        std::vector<std::string> paths;
        ~Made()
        {
            for (auto it = paths.rbegin(); it != paths.rend(); ++it)
                ::remove(it->c_str());
        }
    } made;
    for (const auto& c : cases) {
        const std::string folder = root + c.folder;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << c.name;
        made.paths.push_back(folder);
        for (const std::string& file : c.files) {
            WriteBytes(folder + "/" + file, KissLog(TwoSources()));
            made.paths.push_back(folder + "/" + file);
        }
        const std::string path = folder + "/" + c.files.front();
        const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        ASSERT_TRUE(shown.contains(QChar(0xFFFD)));
        for (const bool dropped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dropped ? " dropped" : " chosen"));
            makeWindow();
            if (dropped) {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(shown)});
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m_window.get(), &enter);
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(m_window.get(), &drop);
            } else {
                open("MnuOpenKissFile", FileChoiceFromPaths({shown}));
            }
            if (c.opens) {
                EXPECT_EQ(m_window->state().epsCount, 6);
                EXPECT_EQ(m_window->state().currentInputPath, path);
            } else {
                EXPECT_EQ(m_window->state().epsCount, 0);
                EXPECT_TRUE(text("Text4").endsWith(": No such file or directory"))
                    << text("Text4").toStdString();
            }
        }
    }
    // Several files chosen together in such a folder: each by its bytes.
    WriteBytes(root + "in\xfe/pass2.kss", KissLog(TwoSources()));
    made.paths.push_back(root + "in\xfe/pass2.kss");
    QStringList both;
    for (const char* name : {"pass\xff.kss", "pass2.kss"})
        both << QFile::decodeName(QByteArray::fromStdString(root + "in\xfe/" + name));
    makeWindow();
    open("MnuOpenKissFile", FileChoiceFromPaths(both));
    EXPECT_EQ(m_window->state().epsCount, 12);

    const QString folder = QFile::decodeName(QByteArray::fromStdString(root + "in\xfe"));
    m_chooser->saveAnswers = {folder + "/out-eps.csv", folder + "/out-adcs.csv"};
    control<QAction>(QStringLiteral("MnuExportCsv"))->trigger();
    for (const char* name : {"out-eps.csv", "out-adcs.csv"}) {
        made.paths.push_back(root + "in\xfe/" + name);
        EXPECT_EQ(::access(made.paths.back().c_str(), R_OK), 0) << name;
    }
}

// The TLM listing goes next to the input, named after the file only.
TEST_F(FileMenuTest, TlmListingIsWrittenNextToTheInput)
{
    openKiss(writeFile("pass.v2/pass1.kss", KissLog(TwoSources())));
    m_window->WriteTLMFile_Click();
    const QString tlm = m_dir.filePath(QStringLiteral("pass.v2/pass1.tlm"));
    EXPECT_EQ(text("Text4"), QDir::toNativeSeparators(tlm) + " has been written");
    QFile file(tlm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // Title, rule, empty line, 37 rows of pairs (73 with an empty partner), and the last line end.
    ASSERT_EQ(lines.size(), 3 + 37 + 1);
    EXPECT_TRUE(lines[3].contains("Solar X+ Curr") && lines[3].contains("Solar X- Curr"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[3 + 8].contains("Bat0 Temp") && lines[3 + 8].contains("20.00"))
        << lines[11].toStdString();
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST_F(FileMenuTest, TlmListingThatCannotBeWrittenSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("pass2.tlm")))); // a folder in the way
    openKiss(writeFile("pass2.kss", KissLog(TwoSources())));
    m_window->WriteTLMFile_Click();
    EXPECT_TRUE(text("Text4").contains("could not be written")) << text("Text4").toStdString();
}

// A full store is said in the status line, from its beginning.
TEST_F(FileMenuTest, FullStoreIsSaidInTheStatusLine)
{
    std::vector<FrameContents> frames;
    for (int k = 0; k < 1001; ++k)
        frames.push_back(Eps(k % 8, kT0 + k));
    openKiss(writeFile("long.kss", KissLog(frames)));
    EXPECT_EQ(m_window->state().epsCount, 1000);
    EXPECT_EQ(m_window->state().frameCount, 1001);
    auto* status = control<QLineEdit>(QStringLiteral("Text4"));
    EXPECT_TRUE(status->text().startsWith("EPS store full")) << status->text().toStdString();
    EXPECT_EQ(status->cursorPosition(), 0);
}

TEST_F(FileMenuTest, ExitEndsTheProgram)
{
    control<QAction>(QStringLiteral("MenuFileExit"))->trigger();
    EXPECT_EQ(m_exits, 1);
}

} // namespace
} // namespace orvex::test
