// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one bitmap the converter was given.
#pragma once

#include <QImage>
#include <QString>

namespace orvex::nconvert {

// The first kHeaderBytes of an input opened as a regular file, then the
// rest once the header says it is a picture this converter takes: a file of
// another kind, or a bitmap whose header asks for too much, is refused
// before the rest is read.
// problem is set to the line that says why, when nothing could be read.
QImage ReadPicture(const QString& input, QString& problem);

} // namespace orvex::nconvert
