/*
 * Builds and reads the song list held in a ReportListModel. Rows are appended through
 * enterTTRecord and read back by 1-based row number. Column 0 holds the number, 1 the table, 2 the
 * title and 3 the full path. A row counts as played when its title cell is exactly red; markPlayed
 * sets that colour, and isPlayed and bannerSongs test it.
 */
#include "app/songlist.h"

#include "common/textrules.h"

#include <QColor>

#include <algorithm>

namespace melvora::app {

std::vector<ReportListModel::Column> songListColumns() {
  // Titles pair with widths; the three untitled columns have width 0, so the path column is not
  // seen.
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
  // Row 0, negative rows and rows past the end give three empty texts.
  if (row < 1 || row > list.count()) return {};
  return {list.text(row, 1), list.text(row, 2), list.text(row, 3)};
}

namespace {
const QColor kPlayedColour(255, 0, 0);
}  // namespace

bool markPlayed(ReportListModel& list, int row) {
  if (row < 1 || row > list.count()) return false;
  list.setCellColor(row, kTitleColumn, kPlayedColour);
  return true;
}

bool isPlayed(const ReportListModel& list, int row) {
  return row >= 1 && row <= list.count() && list.cellColor(row, kTitleColumn) == kPlayedColour;
}

BannerSongs bannerSongs(const ReportListModel& list, int row) {
  BannerSongs songs;
  const SongRow playing = songRow(list, row);
  songs.now = {playing.table, playing.title};
  // A row of 0 or less still searches from row 1. Before any song plays, the banner therefore
  // shows an empty now and the first unplayed row as next.
  for (int next = std::max(row, 0) + 1; next <= list.count(); ++next) {
    if (isPlayed(list, next)) continue;
    const SongRow waiting = songRow(list, next);
    songs.next = BannerSong{waiting.table, waiting.title};
    break;
  }
  return songs;
}

}  // namespace melvora::app
