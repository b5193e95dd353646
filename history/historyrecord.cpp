/*
 * Derives the night a record belongs to from its local start time, and the text shown for its
 * played length and key.
 */
#include "history/historyrecord.h"

#include "common/textrules.h"

#include <QTime>

namespace melvora::history {

QDate nightOf(const QDateTime& started, const QTimeZone& zone) {
  const QDateTime local = started.toTimeZone(zone);
  const QDate day = local.date();
  // 11:59 on Sunday gives Saturday's date; 12:00 on Sunday gives Sunday's.
  return local.time() < QTime(12, 0) ? day.addDays(-1) : day;
}

QString playedText(std::optional<qint64> playedMs) {
  if (!playedMs || *playedMs < 0) return {};
  // Integer division comes first, so 3999 ms is passed as 3 whole seconds.
  return clockText(double(*playedMs / 1000));
}

QString playedText(const HistoryRecord& record) {
  return record.failed ? QStringLiteral("did not play") : playedText(record.playedMs);
}

QString keyText(int key) { return semitonesText(key); }

}  // namespace melvora::history
