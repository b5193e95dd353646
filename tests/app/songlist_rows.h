// The songs the crash tests' child process adds, so that the test can tell
// what every saved row must hold: row i has table "T<i>", a title and a path
// with a Latin-1 byte (not UTF-8) and a path that ends in spaces; every
// third song has been played (its title is red).
#pragma once

#include "common/pathcodec.h"

#include <QByteArray>
#include <QString>

namespace melvora::test {

inline QString childTable(int i) { return QStringLiteral("T%1").arg(i); }
inline QString childTitle(int i) { return pathFromBytes(QByteArray("caf\xe9 ") + QByteArray::number(i) + ".avi"); }
inline QByteArray childPathBytes(int i) { return QByteArray("/songs/caf\xe9 ") + QByteArray::number(i) + ".avi  "; }
inline QString childPath(int i) { return pathFromBytes(childPathBytes(i)); }
inline bool childPlays(int i) { return i % 3 == 0; }

}  // namespace melvora::test
