// The song list kept on disk, so that a crash, a kill or a power cut in the
// middle of a night does not lose the queue of requests.
//
// Every change of the list writes the whole list to "songlist.dat" in the
// program's data folder: a temporary file is written, flushed to the disk
// and renamed over the old one, and the folder is flushed, so the file is
// always one complete list (the previous one until the rename, the new one
// after it). A clean end marks the file as ended cleanly; the next start
// then begins empty, and after an unclean end it offers the list back.
//
// One running copy owns the folder, by a lock on "songlist.lock" that the
// system drops when the process ends however it ends; a second copy
// neither reads nor writes the list. A file that cannot be read as a list
// is set aside as "songlist.dat.broken" and the list starts empty. The
// folder's safe writing and its lock are platform/datafolder.h's.
//
// Texts are kept byte for byte (common/pathcodec.h), so a path holding
// bytes that are not UTF-8 comes back as it was.
//
// The file: "MLVSONGS", the format (2), flags (1: ended cleanly), the time
// of the last change (ms since 1970, UTC), the number of songs, then per
// song a played byte, four texts (number, table, title, path; each a 32-bit
// length and its bytes), when it was queued (ms, 0 for unknown) and the key
// set for it (-128 for none); then the rotation: a byte saying whether the
// host has used it, the number of tables and per table its key, its name
// and a byte (1 held, 2 sang this round); last a CRC-32 of all before it;
// little-endian. A song's number is its place in the list, so reading
// passes over it. Format 1, from before the rotation, stops after the four
// texts of each song and has no rotation; it is read as well.
#pragma once

#include "platform/datafolder.h"
#include "queue/rotation.h"
#include "queue/songqueue.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace melvora::queue {

struct SavedSongList {
  QDateTime lastChange;  // when the list last changed
  bool endedCleanly = false;
  // Ids are not kept: a restored song gets a new one.
  std::vector<QueuedSong> songs;
  RotationState rotation;
};

// The file format.
enum class ReadProblem { None, Damaged, Truncated, NewerFormat, Unreadable };
QByteArray encodeSongList(const SavedSongList& list);
ReadProblem decodeSongList(QByteArrayView bytes, SavedSongList& list);

class SongListStore {
 public:
  enum class Start {
    Saving,      // this copy owns the folder and keeps the list
    SecondCopy,  // another running copy owns it
    CannotSave,  // the folder or its lock cannot be made (see error())
  };
  struct Opened {
    Start start = Start::CannotSave;
    // What the file held, ended cleanly or not; empty when there was none.
    std::optional<SavedSongList> saved;
    // Set when the file could not be read and was set aside.
    ReadProblem problem = ReadProblem::None;
    QString setAsideAs;
    // Where the show stood when that list was last written (app/showstate.h);
    // empty when none was kept.
    QByteArray show;
  };

  explicit SongListStore(QString folder);
  ~SongListStore();
  SongListStore(const SongListStore&) = delete;
  SongListStore& operator=(const SongListStore&) = delete;

  // Takes the lock and reads what the last run left. Call once.
  Opened open();
  bool saving() const { return folder_.owned(); }

  // Keeps where the show stands beside the list, in "show.dat", not waiting
  // for the disk: it changes every second while a song plays.
  bool saveShow(const QByteArray& show);

  // Writes the list as it is now; false when it could not (see error()).
  bool save(const std::vector<QueuedSong>& songs, const RotationState& rotation = {});
  // The list read at the start becomes this run's own, as if saved now
  // (keeping its time of last change): after the user took it back.
  void adopt();
  // Removes the saved list (the user declined it).
  bool discard();
  // Marks the list as ended cleanly, with its last contents. Only a list
  // this run wrote or adopted is touched: a run that changed nothing
  // leaves the last run's list as it was, to be restored by hand.
  bool endCleanly(const std::vector<QueuedSong>& songs, const RotationState& rotation = {});

  // The list "Restore Last List" brings back: the one the last run left,
  // or the one the user last cleared.
  const std::optional<SavedSongList>& restorable() const { return restorable_; }
  void rememberCleared(std::vector<QueuedSong> songs, RotationState rotation = {});

  QString folder() const { return folder_.folder(); }
  QString filePath() const;
  QString error() const { return error_; }

 private:
  bool write(const SavedSongList& list);

  DataFolder folder_;
  bool ownsFile_ = false;
  QDateTime lastChange_;
  std::optional<SavedSongList> restorable_;
  QString error_;
};

}  // namespace melvora::queue
