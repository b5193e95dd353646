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

// The main window's side of the song list, as the search window sees it.
class ISongQueue {
 public:
  virtual ~ISongQueue() = default;
  virtual ReportListModel& songList() = 0;
  virtual void EnterTTRecord(ReportListModel& ListViewTT, SongRecord& IndexDBS) = 0;
};

}  // namespace melvora
