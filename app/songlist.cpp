#include "app/songlist.h"

#include "common/textrules.h"

#include <QColor>

namespace melvora::app {

std::vector<ReportListModel::Column> songListColumns() {
  return {{QStringLiteral("NO"), 500},  {QStringLiteral("Table"), 1200}, {QStringLiteral("Song Title"), 7000},
          {QString(), 0},               {QString(), 0},                  {QString(), 0}};
}

void enterTTRecord(ReportListModel& list, const SongRecord& record) {
  const QString number = decimalText(record.Number);
  const QString table = rtrimSpaces(record.Table);
  const QString title = rtrimSpaces(record.Title);
  // A Linux name may end in spaces: the path stays whole so the song plays.
  list.addRow({number, table, title, record.FilePath});
}

AddSongResult addSong(ReportListModel& list, SongRecord& staged, const QString& answer, const QString& title,
                      const QString& path) {
  switch (stageSong(staged, list.count(), answer, title, path)) {
    case StageResult::NoAnswer: return AddSongResult::NoAnswer;
    case StageResult::ListFull: return AddSongResult::ListFull;
    case StageResult::Staged: break;
  }
  enterTTRecord(list, staged);
  return AddSongResult::Added;
}

SongRow songRow(const ReportListModel& list, int row) {
  if (row < 1 || row > list.count()) return {};
  return {list.text(row, 1), list.text(row, 2), list.text(row, 3)};
}

bool markPlayed(ReportListModel& list, int row) {
  if (row < 1 || row > list.count()) return false;
  list.setCellColor(row, kTitleColumn, QColor(255, 0, 0));
  return true;
}

}  // namespace melvora::app
