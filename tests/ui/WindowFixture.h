// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixture of the window tests: a Form1 with a scripted file chooser and
// a recording message box, frames made with the frame builder, and files in a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FileChooser.h"
#include "Form1.h"
#include "FrameBuilder.h"
#include "MessageBoxLayer.h"

namespace orvex::test {

// The time the window tests' frames start from (in 2026).
constexpr MissionTime kT0 = 850'000'000;

// Stands in for the file dialogs: each open dialog takes the next queued answer, and the fixture
// can check how often it was asked and with which filters.
class ScriptedChooser : public FileChooser {
public:
    std::deque<FileChoice> answers;
    QStringList lastFilters;
    int calls = 0;
    // Counts every call, even one answered by a cancel, and keeps only the latest filter list.
    FileChoice chooseFiles(QWidget*, const QString&, const QStringList& filters) override
    {
        ++calls;
        lastFilters = filters;
        if (answers.empty())
            return {DialogOutcome::Cancelled, {}};
        FileChoice choice = answers.front();
        answers.pop_front();
        return choice;
    }
    // Save dialogs: the suggestions seen and the answers to give (none: cancel).
    std::deque<QString> saveAnswers;
    QStringList suggested;
    // Records each suggestion before answering, so a cancelled save still shows what the window
    // proposed.
    QString chooseSaveFile(QWidget*, const QString&, const QString& suggestion, const QStringList&) override
    {
        suggested.append(suggestion);
        if (saveAnswers.empty())
            return {};
        QString path = saveAnswers.front();
        saveAnswers.pop_front();
        return path;
    }
};

// Records the converter starts instead of starting anything.
class RecordingLauncher : public ConverterLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    std::vector<Call> calls;
    // Always reports a successful start, so the window never takes its failure path in these
    // tests.
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        calls.push_back({program, arguments});
        return true;
    }
};

// Collects the message texts in the order they are shown instead of opening a box.
class RecordingMessages : public MessageBoxLayer {
public:
    QStringList shown;
    void showMessage(QWidget*, const QString& text) override { shown.append(text); }
};

// One frame image per description.
inline FrameContents Eps(int source, MissionTime time, std::map<int, double> values = {})
{
    FrameContents desc;
    desc.source = source;
    desc.pduType = kEpsPduType;
    desc.rawTime = RawTimeOf(time);
    desc.values = std::move(values);
    return desc;
}

inline FrameContents Adcs(int source, MissionTime time, std::map<int, double> values = {})
{
    // Built through Eps, so an ADCS frame differs from an EPS one only in its PDU type.
    FrameContents desc = Eps(source, time, std::move(values));
    desc.pduType = kAdcsPduType;
    return desc;
}

// A KISS log: each frame is the image from index 1, escaped, between FENDs.
inline QByteArray KissLog(const std::vector<FrameContents>& frames)
{
    // Each 0xC0 (FEND) or 0xDB (FESC) byte inside a frame becomes a two-byte escape, so the only
    // bare 0xC0 bytes are the delimiters; two frames read C0 … C0 C0 … C0.
    QByteArray bytes;
    for (const FrameContents& desc : frames) {
        const std::vector<std::uint8_t> image = BuildFrameImage(desc);
        bytes.append(char(0xC0));
        for (std::size_t i = 1; i < image.size(); ++i) {
            const std::uint8_t b = image[i];
            if (b == 0xC0)
                bytes.append("\xDB\xDC", 2);
            else if (b == 0xDB)
                bytes.append("\xDB\xDD", 2);
            else
                bytes.append(char(b));
        }
        bytes.append(char(0xC0));
    }
    return bytes;
}

// A text dump: length line, hex lines of 16 bytes, closing line per PDU.
inline QByteArray TextDump(const std::vector<FrameContents>& frames)
{
    QByteArray text;
    for (const FrameContents& desc : frames) {
        const std::vector<std::uint8_t> image = BuildFrameImage(desc);
        // The length counts the whole image, index 0 included, unlike KissLog, which leaves that
        // byte out.
        text += "pdu_length = " + QByteArray::number(qsizetype(image.size())) + "\r\n";
        for (std::size_t offset = 0; offset < image.size(); offset += 16) {
            // Offsets are lowercase hex padded to four digits and bytes uppercase hex padded to
            // two, so offset 16 with byte 0x0a gives "0010: 0A"; the last line may hold fewer than
            // 16 bytes.
            text += QByteArray::number(qulonglong(offset), 16).rightJustified(4, '0') + ":";
            for (std::size_t k = offset; k < std::min(image.size(), offset + 16); ++k)
                text += " " + QByteArray::number(image[k], 16).rightJustified(2, '0').toUpper();
            text += "\r\n";
        }
        text += QByteArray(40, '*') + "\r\n";
    }
    return text;
}

// Fixture shared by the window tests: SetUp builds fresh fakes and a new window for each test, and
// the helpers find controls by their object names.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The C locale fixes number formatting for the checks on displayed values; TearDown sets
        // it again in case a test changed it.
        QLocale::setDefault(QLocale::c());
        ASSERT_TRUE(m_dir.isValid());
        m_chooser = std::make_shared<ScriptedChooser>();
        m_messages = std::make_shared<RecordingMessages>();
        m_launcher = std::make_shared<RecordingLauncher>();
        // The program folder must exist before the window is built, since the window looks there
        // for conf.ini and the converter.
        ASSERT_TRUE(QDir().mkpath(programDirectory()));
        makeWindow();
    }

    // The window's own folder, where conf.ini and the converter are looked for.
    QString programDirectory() const { return m_dir.filePath(QStringLiteral("program")); }

    Form1Services services()
    {
        Form1Services services;
        services.fileChooser = m_chooser;
        services.messageBox = m_messages;
        // Counts exit requests instead of ending the test process.
        services.exitProgram = [this] { ++m_exits; };
        services.converter = m_launcher;
        services.programDirectory = programDirectory();
        return services;
    }

    // A new window, as when the program starts again (conf.ini is read anew).
    void makeWindow() { makeWindow(services()); }
    void makeWindow(Form1Services with)
    {
        // The old window is destroyed before the new one is built, so two windows never exist at
        // once.
        m_window.reset();
        m_window = std::make_unique<Form1>(std::move(with));
    }

    void TearDown() override
    {
        m_window.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Creates any subfolders named in name first; a failed open is reported, but the path is still
    // returned.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Returned with native separators, as a file dialog would give it.
        return QDir::toNativeSeparators(path);
    }

    // Picks "Open Kiss File" / "Open Text File" and answers the dialog with path.
    void openKiss(const QString& path)
    {
        open("MnuOpenKissFile", {DialogOutcome::FilesChosen, path.toStdString()});
    }
    void openText(const QString& path)
    {
        open("MenuFileOpen", {DialogOutcome::FilesChosen, path.toStdString()});
    }
    void open(const char* action, FileChoice choice)
    {
        // Queued before the trigger because the window asks the chooser while handling it; with no
        // answer queued, the window would see a cancel.
        m_chooser->answers.push_back(std::move(choice));
        QAction* item = m_window->findChild<QAction*>(QLatin1String(action));
        // On failure this ends only the helper, not the calling test.
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }

    // A missing control is reported with its name, and null is returned.
    template <typename T> T* control(const QString& name) const
    {
        T* widget = m_window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QString text(const QString& name) const { return control<QLineEdit>(name)->text(); }
    // Cells are named by index, so value(17) reads Text1_17.
    QString value(int index) const { return text(QStringLiteral("Text1_%1").arg(index)); }
    QString label(const QString& name) const { return control<QLabel>(name)->text(); }
    QColor valueBackground(int index) const
    {
        return control<QLineEdit>(QStringLiteral("Text1_%1").arg(index))->palette().color(QPalette::Base);
    }
    QScrollBar* navigator() const { return control<QScrollBar>(QStringLiteral("HScroll1")); }
    QRadioButton* selector(int index) const
    {
        return control<QRadioButton>(QStringLiteral("Option1_%1").arg(index));
    }
    QString frameCaption() const { return control<QGroupBox>(QStringLiteral("Frame1"))->title(); }
    QStringList listRows(const QString& name) const
    {
        QStringList rows;
        auto* list = control<QListWidget>(name);
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
    void pickSource(int item)
    {
        auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
        combo->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so it
        // is emitted here by hand to run the window's handler.
        emit combo->activated(item);
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedChooser> m_chooser;
    std::shared_ptr<RecordingMessages> m_messages;
    std::shared_ptr<RecordingLauncher> m_launcher;
    int m_exits = 0;
    // Declared last, so it is destroyed before the fakes and the exit counter it uses.
    std::unique_ptr<Form1> m_window;
};

} // namespace orvex::test
