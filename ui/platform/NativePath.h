// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a path the window was handed as text (a file dialog, a
// dropped URL).
#pragma once

#include <QString>

class QUrl;

#include <string>

namespace orvex {

// The path's bytes as the file system holds them. Qt hands out a name whose
// bytes are no UTF-8 with U+FFFD in place of the bad bytes, so that
// QFile::encodeName does not give them back. Each part of the path that does
// not exist as encoded is looked up among its folder's entries: the one entry
// that Qt shows by the same text (QFile::decodeName) gives its own bytes.
// With no such entry, or several (names that differ only in bad bytes look
// alike), the part stays as encoded, so that a read of it fails as for any
// missing file.
std::string NativePath(const QString& path);

// The path of a local file's URL (a drop), byte for byte: its bytes from the
// URL's percent-encoding, which need not be UTF-8. A URL made from text has
// U+FFFD where a name's bytes were no UTF-8: such a path is found by what Qt
// shows (NativePath).
std::string LocalPathOfUrl(const QUrl& url);

} // namespace orvex
