// SPDX-License-Identifier: GPL-3.0-or-later
// The menus' mnemonics and standard shortcuts, by the objectName of each
// menu and item: one table, applied once the menus are built.
#pragma once

#include <QString>

#include <span>

class QWidget;

namespace orvex {

struct MenuKey {
    const char* objectName;
    const char* text;               // with its mnemonic ("&File")
    const char* shortcut = nullptr; // "Ctrl+O"; none: no shortcut
};

// The table of the main window's menus.
std::span<const MenuKey> MainMenuKeys();

// Gives each menu and item under window that the table names its text and
// shortcut.
void ApplyMenuKeys(QWidget& window, std::span<const MenuKey> keys = MainMenuKeys());

} // namespace orvex
