#include "history/historyrecord.h"

#include <QTime>

namespace melvora::history {

QDate nightOf(const QDateTime& started, const QTimeZone& zone) {
  const QDateTime local = started.toTimeZone(zone);
  const QDate day = local.date();
  return local.time() < QTime(12, 0) ? day.addDays(-1) : day;
}

QString playedText(std::optional<qint64> playedMs) {
  if (!playedMs || *playedMs < 0) return {};
  const qint64 seconds = *playedMs / 1000;
  const qint64 hours = seconds / 3600;
  const QString minutesSeconds = QStringLiteral("%1:%2")
                                     .arg(hours > 0 ? QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                                    : QString::number(seconds / 60))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QString::number(hours) + u':' + minutesSeconds : minutesSeconds;
}

QString keyText(int key) {
  if (key > 0) return u'+' + QString::number(key);
  if (key < 0) return QChar(0x2212) + QString::number(-key);
  return QStringLiteral("0");
}

}  // namespace melvora::history
