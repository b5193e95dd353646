// One song-list entry and the single staged instance that both the main
// window and the search window fill right before adding a row.
#pragma once

#include <QString>

#include <cstdint>

namespace melvora {

class ReportListModel;

struct SongRecord {
  std::int16_t Number = 0;
  QString Table;
  QString Title;
  QString FilePath;
};

extern SongRecord NewSong;

// Song numbers are 16-bit: a song list holds at most this many rows.
inline constexpr int kMaxSongs = 32767;

// The question both "&Add Song" and "Add To List" ask, and what they say
// when the list is full.
QString tableQuestionPrompt();
QString tableQuestionTitle();
QString songListFullMessage();

enum class StageResult { Staged, NoAnswer, ListFull };

// Stages `staged` as the next song of a list that holds `songCount` rows:
// an answer that is empty once trailing spaces are gone stages nothing;
// otherwise the next number, the answer exactly as typed, the title and the
// path. A full list stages nothing.
StageResult stageSong(SongRecord& staged, int songCount, const QString& answer, const QString& title,
                      const QString& path);

// The main window's side of the song list, as the search window sees it.
class ISongQueue {
 public:
  virtual ~ISongQueue() = default;
  virtual ReportListModel& songList() = 0;
  virtual void EnterTTRecord(ReportListModel& ListViewTT, SongRecord& IndexDBS) = 0;
};

}  // namespace melvora
