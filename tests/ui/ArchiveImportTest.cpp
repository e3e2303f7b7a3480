// SPDX-License-Identifier: GPL-3.0-or-later
// File → Import into Archive…: the chosen KISS logs and text dumps reach the
// archive conf.ini names, each frame once, with the counts in the status
// line; a cancelled dialog, a file that cannot be read and an archive that
// cannot be written are said, and the wait window is gone afterwards.
#include "Archive.h"
#include "Waiting_GIF.h"
#include "WindowFixture.h"

namespace orvex::test {
namespace {

constexpr const char* kStatusBefore = "before the import";

class ArchiveImportTest : public WindowTest {
protected:
    QString archivePath() const { return m_dir.filePath(QStringLiteral("archive.sqlite")); }

    // A new window whose conf.ini names the archive (as given) and the station.
    void configure(const QByteArray& archive)
    {
        QFile file(QDir(programDirectory()).filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ARCHIVE=" + archive + "\nSTATION=GS-T\n");
        file.close();
        makeWindow();
        m_window->setStatusText(kStatusBefore);
    }

    // Picks the item; the dialog answers with the names in the temporary folder.
    void import(const QStringList& names)
    {
        std::string selection = QDir::toNativeSeparators(m_dir.path()).toStdString();
        for (const QString& name : names)
            selection += '\0' + name.toStdString();
        open("MnuImportArchive", {DialogOutcome::FilesChosen, selection});
    }

    QString status() const { return m_window->findChild<QLineEdit*>(QStringLiteral("Text4"))->text(); }
    bool waitWindowShown() const
    {
        const auto* wait = m_window->findChild<Waiting_GIF*>();
        return wait && wait->isVisible();
    }

    // Frames in the archive, and the receptions of station GS-T.
    std::pair<long long, long long> held() const
    {
        const auto archive = archive::OpenArchive(archivePath().toStdString());
        const archive::ArchiveInfo info = archive->info();
        long long frames = 0, receptions = 0;
        for (const auto& s : info.sources)
            frames += s.frames;
        for (const auto& s : info.stations)
            if (s.name == "GS-T")
                receptions += s.receptions;
        return {frames, receptions};
    }
};

// A KISS log and a text dump chosen together: counted per file, and a second
// import of the same files adds nothing.
TEST_F(ArchiveImportTest, ChosenFilesReachTheArchiveOnce)
{
    configure(archivePath().toUtf8());
    writeFile("pass.kss", KissLog({Eps(1, kT0, {{17, 20}}), Adcs(1, kT0 + 2), Eps(6, kT0 + 4)}));
    writeFile("dump.txt", TextDump({Eps(2, kT0 + 10), Adcs(2, kT0 + 12)}));

    import({"pass.kss", "dump.txt"});
    EXPECT_EQ(status(), "pass.kss: 3 frames read, 3 new; dump.txt: 2 frames read, 2 new");
    EXPECT_EQ(held(), std::make_pair(5LL, 5LL));
    EXPECT_FALSE(waitWindowShown());

    import({"pass.kss", "dump.txt"});
    EXPECT_EQ(status(), "pass.kss: 3 frames read, 0 new; dump.txt: 2 frames read, 0 new");
    EXPECT_EQ(held(), std::make_pair(5LL, 5LL));
    // The window's own records are not touched by an import.
    EXPECT_EQ(m_window->state().frameCount, 0);
}

// What the status line says when nothing, or not everything, is imported.
TEST_F(ArchiveImportTest, CancelAndFaultsAreSaid)
{
    const QByteArray notAnArchive = "these are notes, not an archive\n";
    const QString notes = writeFile("notes.sqlite", notAnArchive);
    writeFile("pass.kss", KissLog({Eps(1, kT0), Adcs(1, kT0 + 2)}));
    const struct Case {
        const char* what;
        QByteArray archive;       // ARCHIVE in conf.ini
        bool cancel;              // the dialog is cancelled
        QStringList files;        // else these are chosen
        QString statusStarts;     // the status line begins so
        QString statusHas;        // and holds this
        long long archivedFrames; // -1: no archive file is made
    } cases[] = {
        {"cancelled", archivePath().toUtf8(), true, {}, kStatusBefore, {}, -1},
        {"missing file",
         archivePath().toUtf8(),
         false,
         {"gone.kss", "pass.kss"},
         "gone.kss: 0 frames read, 0 new, ",
         "; pass.kss: 2 frames read, 2 new",
         2},
        {"not an archive", notes.toUtf8(), false, {"pass.kss"}, "archive not written: ", "notes.sqlite", -1},
        {"archive off", "NO", false, {"pass.kss"}, "archive off (ARCHIVE=NO): nothing imported", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(archivePath());
        configure(c.archive);
        const int callsBefore = m_chooser->calls;
        if (c.cancel)
            open("MnuImportArchive", {DialogOutcome::Cancelled, {}});
        else
            import(c.files);
        EXPECT_TRUE(status().startsWith(c.statusStarts)) << status().toStdString();
        EXPECT_TRUE(status().contains(c.statusHas)) << status().toStdString();
        EXPECT_FALSE(waitWindowShown());
        // With the archive off, no dialog is shown.
        EXPECT_EQ(m_chooser->calls - callsBefore, c.archive == "NO" ? 0 : 1);
        m_chooser->answers.clear();
        if (c.archivedFrames < 0)
            EXPECT_FALSE(QFile::exists(archivePath()));
        else
            EXPECT_EQ(held().first, c.archivedFrames);
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), notAnArchive); // never written
    }
}

} // namespace
} // namespace orvex::test
