// One song played, as the history keeps it, and the rules that read it:
// which night it belongs to and how its length and key are written.
//
// A night is the evening's date: a song started before 12:00 local time
// belongs to the night before, so a show that goes past midnight stays one
// night ("Saturday" holds 21:00 Saturday to 02:00 Sunday; 12:00 Sunday
// starts Sunday's night).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace melvora::history {

constexpr int kMinKey = -6;
constexpr int kMaxKey = 6;

struct HistoryRecord {
  qint64 id = 0;               // the database's own id, the same in every copy of the program
  QString table;               // as the operator typed it
  QString title;
  QByteArray path;             // bytes, as common/pathcodec.h's pathToBytes gives them
  QDateTime startedUtc;        // milliseconds
  std::optional<qint64> playedMs;  // empty while playing, or when the program ended without telling
  int key = 0;                 // semitones, kMinKey..kMaxKey: the key it ended in (so far)
  bool failed = false;         // it did not start (gone, unreadable, not a song)

  bool operator==(const HistoryRecord&) const = default;
};

// The night a song started at `started` belongs to, in the given zone (the
// local one when none is given).
QDate nightOf(const QDateTime& started, const QTimeZone& zone = QTimeZone::systemTimeZone());

// "3:25", "1:02:03"; "" when unknown.
QString playedText(std::optional<qint64> playedMs);
// The "Played" of a record: its length, or that it did not play.
QString playedText(const HistoryRecord& record);
// "0", "+2", "−3" (a real minus sign, as the player's bar shows it).
QString keyText(int key);

}  // namespace melvora::history
