// The records the history tests' child process writes, so the parent can
// tell what each must hold: record i is for table "Table <i % 7>" (typed
// with spaces and letter case that vary), a title and a path with a Latin-1
// byte that is not UTF-8, a key in -6..+6 and a start one minute after the
// one before; every third record is ended at once with a length of i
// seconds.
#pragma once

#include "common/pathcodec.h"
#include "history/historyrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace melvora::test {

inline QString historyTable(int i) {
  const int table = i % 7;
  return i % 2 ? QStringLiteral("Table %1").arg(table) : QStringLiteral("  TABLE %1 ").arg(table);
}
inline QString historyTitle(int i) { return pathFromBytes(QByteArray("Caf\xe9 Song, \"") + QByteArray::number(i) + "\""); }
inline QByteArray historyPath(int i) { return QByteArray("/songs/caf\xe9/") + QByteArray::number(i) + ".mp4 "; }
inline int historyKey(int i) { return i % 13 - 6; }
inline QDateTime historyStart(int i) {
  return QDateTime(QDate(2026, 12, 12), QTime(20, 0), QTimeZone::utc()).addSecs(60LL * i);
}
inline bool historyEnds(int i) { return i % 3 == 0; }
inline qint64 historyPlayedMs(int i) { return 1000LL * i; }

}  // namespace melvora::test
