// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of conf.ini: the pictures folder for screenshots where the
// program's folder cannot be written, and the folders the Qt-free reader
// finds being those Qt names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "AppFolders.h"
#include "ConfigFile.h"

namespace orvex {
namespace {

// A program folder that cannot be written, with a home of the test's own.
class UnwritableProgramFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString home = dir.filePath("home");
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME"); // no user-dirs.dirs: Pictures under HOME
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        if (!oldConfigHome.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }
    std::string defaultDirectory() const
    {
        return QDir::toNativeSeparators(dir.path()).toStdString() + kNativePathStyle.separator;
    }
    std::string pictures() const
    {
        return QDir::toNativeSeparators(QDir(home).filePath("Pictures")).toStdString() +
               kNativePathStyle.separator;
    }
};

TEST_F(UnwritableProgramFolder, ScreenshotsGoToThePicturesFolderWhichIsMade)
{
    // Folders nobody can write to, root included: one that does not exist and
    // the kernel's /proc; with a read-only mode for everyone else.
    QStringList folders{dir.filePath("removed")};
    if (QFileInfo(QStringLiteral("/proc")).isDir())
        folders << QStringLiteral("/proc");
    const QString readOnly = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    if (!DirectoryWritable(readOnly))
        folders << readOnly;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(DirectoryWritable(folder));
        QDir(home).rmdir("Pictures");
        const Configuration config = ReadWindowConfiguration(folder);
        EXPECT_EQ(config.imageDirectory, pictures());
        EXPECT_TRUE(QFileInfo(QDir(home).filePath("Pictures")).isDir());
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(UnwritableProgramFolder, WritableProgramFolderStaysAndLeavesNoTrace)
{
    const Configuration config = ReadWindowConfiguration(dir.path());
    EXPECT_EQ(config.imageDirectory, defaultDirectory());
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("Pictures")));
    // The probe file is gone again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// The tools find their files where the window does: the user's
// configuration and data folders are those QStandardPaths gives the window.
TEST(AppFolders, AreTheFoldersQtNames)
{
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationFolderName));
    const QString config = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                               .filePath(QString::fromLatin1(kApplicationFolderName));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(UserConfigurationDirectory(), QFile::encodeName(config).toStdString());
    EXPECT_EQ(UserDataDirectory(), QFile::encodeName(data).toStdString());
    EXPECT_EQ(RunningProgramDirectory(),
              QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

} // namespace
} // namespace orvex
