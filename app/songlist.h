// The song list: the queue of requested songs in a report list of six
// columns ("NO", "Table", "Song Title", then the hidden path and two unused
// ones). Rows are numbered 1, 2, ... in the order they are added; a played
// row's title turns red.
#pragma once

#include "common/songrecord.h"
#include "playback/playerhost.h"
#include "rows/reportlistmodel.h"

#include <vector>

namespace melvora::app {

inline constexpr int kTitleColumn = 2;

std::vector<ReportListModel::Column> songListColumns();

// Appends the staged record as the next row: its number, then the table and
// title with trailing spaces removed (leading ones stay), and the path
// exactly as staged.
void enterTTRecord(ReportListModel& list, const SongRecord& record);

enum class AddSongResult { Added, NoAnswer, ListFull };

// "&Add Song" after the input box: stages the song (see stageSong) and
// appends it. A full list stages and adds nothing.
AddSongResult addSong(ReportListModel& list, SongRecord& staged, const QString& answer, const QString& title,
                      const QString& path);

struct SongRow {
  QString table;
  QString title;
  QString path;
};
// The cells of a row (1-based); empty texts for a row that is not there.
SongRow songRow(const ReportListModel& list, int row);

// Turns the title of a row (1-based) red; false when there is no such row.
bool markPlayed(ReportListModel& list, int row);
bool isPlayed(const ReportListModel& list, int row);

// The banner for row `row` (1-based) playing: its table and title, and the
// first row below it whose title is not red yet as the next singer.
BannerSongs bannerSongs(const ReportListModel& list, int row);

}  // namespace melvora::app
