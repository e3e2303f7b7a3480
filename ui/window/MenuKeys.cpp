// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuKeys.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <array>

namespace orvex {

namespace {

// Each entry is found by objectName alone, so the order of the table does not matter. Texts are
// read as UTF-8 (the ellipses need it); names and shortcuts are read as Latin-1.
const std::array kMainMenuKeys{
    MenuKey{"MnuFile", "&File"},
    MenuKey{"MnuOpenKissFile", "Open &Kiss File", "Ctrl+O"},
    MenuKey{"MenuFileOpen", "Open &Text File", "Ctrl+Shift+O"},
    MenuKey{"MnuOpenCaptureFolder", "Open Capture &Folder"},
    MenuKey{"MnuLiveSource", "Live &Source…"},
    MenuKey{"MnuImportArchive", "Import into &Archive…"},
    MenuKey{"MnuClear", "&Clear"},
    MenuKey{"MnuExportCsv", "&Export CSV…", "Ctrl+E"},
    MenuKey{"MenuFileExit", "E&xit", "Ctrl+Q"},
    MenuKey{"MnuView", "&View"},
    MenuKey{"MnuFollowLive", "&Follow live data"},
    MenuKey{"MnuSettings", "&TLM File"},
    MenuKey{"MnuInfo", "&Info", "F1"},
};

} // namespace

std::span<const MenuKey> MainMenuKeys()
{
    return kMainMenuKeys;
}

void ApplyMenuKeys(QWidget& window, std::span<const MenuKey> keys)
{
    // A name that matches neither a menu nor an action under window is skipped. findChild searches
    // all descendants and takes the first match.
    for (const MenuKey& key : keys) {
        const QString name = QLatin1String(key.objectName);
        const QString text = QString::fromUtf8(key.text);
        // Menus are tried first and get only their title, so a shortcut given for a menu is never
        // applied.
        if (auto* menu = window.findChild<QMenu*>(name)) {
            menu->setTitle(text);
            continue;
        }
        auto* action = window.findChild<QAction*>(name);
        if (!action)
            continue;
        action->setText(text);
        // Without a shortcut in the table the action keeps whatever shortcut it already had; its
        // shortcut context is set either way.
        if (key.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(key.shortcut)));
        // The shortcut works wherever focus is in the window.
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

} // namespace orvex
