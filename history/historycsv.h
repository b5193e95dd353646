// The history's rows as a CSV file for a spreadsheet (RFC 4180): a header
// line, then one line per record in the order given, lines ended by CRLF,
// every field quoted by libcsv (quotes inside doubled, so commas, quotes and
// line breaks in a title stay inside their field). The file is UTF-8: texts
// and paths are written as shown on the screen (common/pathcodec.h's display
// form), so a name that is not UTF-8 reads as its Windows-1252 letters.
//
//   Night,Started,Table,Title,Played,Key,Path
//   "2026-12-12","2026-12-12 21:34:05","Table 12","Alpha Song","3:25","+2","/songs/a.mp4"
//
// Night is the evening's date (history/historyrecord.h), Started the local
// time, Key in semitones with an ASCII sign.
#pragma once

#include "history/historyrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimeZone>

#include <vector>

namespace melvora::history {

// One field, quoted.
QByteArray csvField(QByteArrayView utf8);
// The whole file's bytes.
QByteArray historyCsv(const std::vector<HistoryRecord>& records,
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

struct CsvWritten {
  bool ok = false;
  int rows = 0;
  QString error;  // why not, for a message
};

// Writes the file atomically: a temporary file beside it, flushed to the
// disk, then renamed over the old one; on failure the old file is as it
// was. Takes as long as the disk does: call it off the GUI thread.
CsvWritten writeHistoryCsv(const QString& filePath, const std::vector<HistoryRecord>& records);

}  // namespace melvora::history
