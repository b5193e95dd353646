// File names on Linux are bytes, and old collections copied from Windows
// often hold names in Latin-1 or Windows-1252 that are not UTF-8. Melvora
// holds every path in a QString; a byte that is not part of valid UTF-8 is
// kept as one code unit U+DC80..U+DCFF (a lone low surrogate, the escape
// Python calls "surrogateescape"). So a name read from the disk reaches the
// disk again byte for byte:
//
//   pathToBytes(pathFromBytes(b)) == b   for every byte string b.
//
// Such a QString must reach the disk through pathToBytes, never through
// QFile::encodeName or toUtf8 (they turn kept bytes into '?').
// displayPath gives the readable form for the screen: kept bytes shown as
// their Windows-1252 characters ("caf\xe9" reads "café").
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace melvora {

QString pathFromBytes(QByteArrayView bytes);
QByteArray pathToBytes(QStringView path);

// True when the path holds a kept byte (so it differs from its display form).
bool hasKeptBytes(QStringView path);

// The form to show; equal to the path when it holds no kept byte.
QString displayPath(QStringView path);

}  // namespace melvora
