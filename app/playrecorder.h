// The history's side of playing from the song list: a song played from the
// list or the rotation is recorded, with its table, as it starts; while it
// plays, a change of its key is kept; when it stops being the song loaded
// (it ended, was stopped by another, the player closed) the record gets how
// far it played and the key it ended in. A song that did not start is
// recorded as failed, not as sung for 0:00. Songs opened otherwise (the file
// list, the command line) are not the night's history and are not recorded.
#pragma once

#include "history/historystore.h"
#include "playback/playerhost.h"
#include "queue/songqueue.h"

#include <QObject>

#include <optional>

namespace melvora::app {

class PlayRecorder final : public QObject {
  Q_OBJECT

 public:
  PlayRecorder(IPlayerHost& host, history::HistoryStore& store, QObject* parent = nullptr);

  // `song` was just handed to the player, to start in `key`.
  void started(const queue::QueuedSong& song, int key);
  // The song at `url` last started did not start after all.
  void failed(const QString& url);

  // The record of the song now being recorded, as it started: kept with the
  // show, so that after a crash the song's end lands on its record.
  std::optional<history::HistoryStore::PlayStart> recording() const;
  // The song of `start`, recorded by an earlier run, is loaded again.
  void resumed(const history::HistoryStore::PlayStart& start);

 private:
  void ended(const SongEnd& end);
  void finish(const SongEnd& end);
  void follow();

  IPlayerHost& host_;
  history::HistoryStore& store_;
  std::optional<history::HistoryStore::RecordId> current_;
  QString currentUrl_;
  history::HistoryStore::PlayStart currentStart_;
  int key_ = 0;
  // The end of a song that never loaded: it may yet be told as failed.
  std::optional<SongEnd> unloadedEnd_;
};

}  // namespace melvora::app
