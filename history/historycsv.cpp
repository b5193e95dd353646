/*
 * Builds the history's CSV bytes and writes them to a file. Each field goes through appendField,
 * which lets libcsv quote it into room reserved at the end of the buffer and then adds a comma or
 * CRLF. historyCsv turns each record into its seven fields, and writeHistoryCsv builds every byte
 * before writing any of them through QSaveFile, so the target file is replaced only at commit.
 */
#include "history/historycsv.h"

#include "common/pathcodec.h"

#include <QSaveFile>

#include <csv.h>

namespace melvora::history {

namespace {

void appendField(QByteArray& out, QByteArrayView utf8, bool last) {
  // libcsv tells the size it needs; a quoted field is at most twice the
  // text and its two quotes.
  const qsizetype at = out.size();
  // For example, the 5-byte text abcde gets 12 bytes of room; libcsv writes the 7 bytes "abcde",
  // and the resize that follows drops the other 5.
  out.resize(at + 2 * utf8.size() + 2);
  // An empty view may carry a null pointer, so a literal gives libcsv a real address for a
  // zero-length field.
  const std::size_t written = csv_write(out.data() + at, std::size_t(out.size() - at), utf8.isEmpty() ? "" : utf8.data(),
                                        std::size_t(utf8.size()));
  out.resize(at + qsizetype(written));
  out.append(last ? QByteArrayView("\r\n") : QByteArrayView(","));
}

QByteArray shown(const QString& text) { return displayPath(text).toUtf8(); }

}  // namespace

QByteArray csvField(QByteArrayView utf8) {
  QByteArray out;
  appendField(out, utf8, false);
  // The field ends in the comma appendField adds, which is chopped: abc becomes "abc" and no
  // separator.
  out.chop(1);
  return out;
}

QByteArray historyCsv(const std::vector<HistoryRecord>& records, const QTimeZone& zone) {
  QByteArray out;
  out.reserve(64 + qsizetype(records.size()) * 160);
  out.append("Night,Started,Table,Title,Played,Key,Path\r\n");
  for (const HistoryRecord& r : records) {
    const QDateTime started = r.startedUtc.toTimeZone(zone);
    // Only positive keys get a '+' here; QString::number already signs negative ones, so 2 gives
    // "+2", -2 gives "-2" and 0 gives "0".
    const QString key = r.key > 0 ? u'+' + QString::number(r.key) : QString::number(r.key);
    appendField(out, nightOf(r.startedUtc, zone).toString(Qt::ISODate).toUtf8(), false);
    appendField(out, started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(), false);
    appendField(out, shown(r.table), false);
    appendField(out, shown(r.title), false);
    appendField(out, playedText(r).toUtf8(), false);
    appendField(out, key.toUtf8(), false);
    appendField(out, shown(pathFromBytes(r.path)), true);
  }
  return out;
}

CsvWritten writeHistoryCsv(const QString& filePath, const std::vector<HistoryRecord>& records) {
  CsvWritten result;
  // The file's times use historyCsv's default zone, the system's.
  const QByteArray bytes = historyCsv(records);
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) {
    result.error = file.errorString();
    return result;
  }
  if (file.write(bytes) != bytes.size()) {
    result.error = file.errorString();
    // A short write discards the temporary file, so the old file stays as it was.
    file.cancelWriting();
    return result;
  }
  // commit() flushes the temporary file to the disk before renaming it.
  if (!file.commit()) {
    result.error = file.errorString();
    return result;
  }
  result.ok = true;
  result.rows = int(records.size());
  return result;
}

}  // namespace melvora::history
