// When the break music is heard: the room never goes quiet between songs,
// and the music never plays over one.
//
//   between songs, switched on, a folder with music  ->  fade in (settings'
//                                                         fade-in time)
//   a song starts, switched off, or the folder empties -> fade out (fade-out
//                                                         time), then pause
//
// A song's start is never held up: the fade out runs beside it. The music
// pauses where it is, so the same track goes on at the next break. A new
// folder (or Shuffle turned on or off) is read again and starts from its
// first track; other changes (volume, times) apply at once. With no folder
// chosen nothing plays and nothing is ever asked of the output.
//
// Where the music was (the track and how far into it) is kept, so that after
// a restart it goes on with the same track; a folder read anew plays on from
// that track when it still holds it.
//
// A folder that is not there (renamed, removed, its drive unplugged, at
// start or while its tracks fail) is said so, and looked for again every
// kFolderCheckMs; as soon as it is back it is read and the music goes on
// from the track that was next.
//
// The folder is read, and looked for, on a thread of its own (findBreakTracks
// by default); the place is written on a thread of its own too; everything
// else, and every call, is on the thread that made the director (the GUI
// thread). The output does the ramps on its own clock.
#pragma once

#include "breakmusic/breakmusicsettings.h"
#include "playback/breakmusicoutput.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace melvora {

class BreakMusicDirector final : public QObject {
  Q_OBJECT

 public:
  using ListTracks = std::function<QList<QByteArray>(const QString& folder)>;
  static constexpr int kFolderCheckMs = 2000;

  // `output` outlives the director. `listTracks` runs on a worker thread;
  // `seed` orders shuffled tracks (tests pick one).
  BreakMusicDirector(IBreakMusicOutput& output, ListTracks listTracks, std::uint32_t seed = std::random_device{}(),
                     QObject* parent = nullptr);
  ~BreakMusicDirector() override;

  // Where the music goes on from, as kept in `file` (empty: not kept), and
  // where it is kept from now on. Before the settings.
  void keepPlaceIn(const QString& file, const BreakMusicPlace& place);
  const BreakMusicPlace& place() const { return place_; }
  void setSettings(const BreakMusicSettings& settings);
  // Reads the folder again, as for a new one (the host chose the same
  // folder again: music may have been added or mended since).
  void readFolderAgain();
  const BreakMusicSettings& settings() const { return settings_; }
  // From the player: no song playing (true) or one started (false).
  void setBetweenSongs(bool between);
  // The music is meant to be heard now (fading in or in full).
  bool isHeard() const { return heard_; }
  // The tracks of the folder in the order they play; empty until read.
  const QList<QByteArray>& tracks() const { return tracks_; }
  // The folder is being read (not only looked for).
  bool isReading() const { return reading_ != 0 && !checking_; }
  // The folder was there at its last reading (a drive that holds it may be
  // unplugged tonight).
  bool folderIsThere() const { return folderIsThere_; }
  // From the output: none of the tracks would play when it tried them all
  // (true), or one played since (false). A new reading clears it.
  void setNoneCouldPlay(bool none);
  bool noneCouldPlay() const { return noneCouldPlay_; }
  // From the output: a track began to play (index into tracks()).
  void trackStarted(int index);
  // From the output: every track failed, from `firstFailed` on. Whether
  // the folder is gone or its tracks do not play is looked at off this
  // thread.
  void tracksFailed(int firstFailed);
  // The folder is not there; it is looked for until it is back.
  bool folderIsMissing() const { return missing_; }
  // What the host is told in the main window; empty when all is well.
  QString hostMessage() const;

 Q_SIGNALS:
  // The folder was read: how many tracks it holds (0: none to play).
  void tracksRead(int count);
  // noneCouldPlay() changed.
  void playableChanged();
  // folderIsMissing() changed.
  void folderMissingChanged(bool missing);

 private:
  void readFolder();
  // Reads the folder in the background; a check keeps what plays meanwhile.
  void startReading(bool check);
  void takeTracks(quint64 reading, QList<QByteArray> tracks, bool folderIsThere);
  void setMissing(bool missing);
  // Keeps where the output is now.
  void notePlace();
  void savePlace();
  // Fades in or out as the state asks.
  void update();

  IBreakMusicOutput& output_;
  ListTracks listTracks_;
  std::mt19937 random_;
  BreakMusicSettings settings_;
  QList<QByteArray> tracks_;
  bool betweenSongs_ = true;
  bool heard_ = false;
  bool noneCouldPlay_ = false;
  bool folderIsThere_ = true;
  bool missing_ = false;
  // The reading under way only looks whether the folder is back or still
  // holds its tracks.
  bool checking_ = false;
  QTimer folderCheck_;
  BreakMusicPlace place_;
  QString placeFile_;
  // The track the output was told to start from, until it starts.
  int restoring_ = -1;
  // One writer at a time, in order.
  QThreadPool placeWriter_;
  // The folder reading whose answer counts (0: none under way).
  quint64 reading_ = 0;
  quint64 lastReading_ = 0;
  // Readers still running or not yet joined, by their reading.
  std::vector<std::pair<quint64, std::thread>> readers_;
};

}  // namespace melvora
