// The song list kept on disk, so that a crash, a kill or a power cut in the
// middle of a night does not lose the queue of requests.
//
// Every change of the list writes the whole list to "songlist.dat" in the
// program's data folder: a temporary file is written, flushed to the disk
// and renamed over the old one, and the folder is flushed, so the file is
// always one complete list (the previous one until the rename, the new one
// after it). The window's changes are written on the store's own thread
// (saveLater): the GUI thread only hands over a copy of the list, changes
// that come faster than the disk are written as one (the latest wins), and
// the store finishes the last one before it goes. A clean end marks the file as ended cleanly; the next start
// then begins empty, and after an unclean end (a crash, or an end while
// the show went on: endKeepingShow) it offers the list back.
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
#include <QObject>
#include <QString>

#include <memory>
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

class SongListStore final : public QObject {
  Q_OBJECT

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

  explicit SongListStore(QString folder, QObject* parent = nullptr);
  // Finishes the writes handed over.
  ~SongListStore() override;
  SongListStore(const SongListStore&) = delete;
  SongListStore& operator=(const SongListStore&) = delete;

  // Takes the lock and reads what the last run left. Call once.
  Opened open();
  bool saving() const { return folder_.owned(); }

  // Keeps where the show stands beside the list, in "show.dat", on the
  // store's thread and not flushed: it changes every second while a song
  // plays.
  bool saveShow(const QByteArray& show);

  // Writes the list as it is now, here and now; false when it could not
  // (see error()).
  bool save(const std::vector<QueuedSong>& songs, const RotationState& rotation = {});
  // The same on the store's thread: returns at once, false only when this
  // copy does not save. A write that fails sends writeFailed().
  bool saveLater(const std::vector<QueuedSong>& songs, const RotationState& rotation = {});
  // Waits until every write handed over is on the disk; false when the
  // last one failed.
  bool finishWriting();
  // The list read at the start becomes this run's own, as if saved now
  // (keeping its time of last change): after the user took it back.
  void adopt();
  // Removes the saved list (the user declined it).
  bool discard();
  // Marks the list as ended cleanly, with its last contents. Only a list
  // this run wrote or adopted is touched: a run that changed nothing
  // leaves the last run's list as it was, to be restored by hand.
  bool endCleanly(const std::vector<QueuedSong>& songs, const RotationState& rotation = {});
  // The end of a run whose show goes on (a song played or songs wait):
  // the list is written as it is, not marked as ended cleanly, so the next
  // start offers it back with the show as after a crash; `show` is the
  // show's last state.
  bool endKeepingShow(const std::vector<QueuedSong>& songs, const RotationState& rotation, const QByteArray& show);

  // The list "Restore Last List" brings back: the one the last run left,
  // or the one the user last cleared.
  const std::optional<SavedSongList>& restorable() const { return restorable_; }
  void rememberCleared(std::vector<QueuedSong> songs, RotationState rotation = {});

  QString folder() const { return folder_.folder(); }
  QString filePath() const;
  QString error() const;

 Q_SIGNALS:
  // A write on the store's thread failed (sent from that thread).
  void writeFailed(const QString& why);

 private:
  struct Writer;
  SavedSongList listOf(const std::vector<QueuedSong>& songs, const RotationState& rotation, bool endedCleanly) const;
  bool write(const SavedSongList& list);
  void setError(const QString& error);
  void writeOnThread();

  DataFolder folder_;
  bool ownsFile_ = false;
  QDateTime lastChange_;
  std::optional<SavedSongList> restorable_;
  // Only the GUI thread hands writes over; the writer's thread is the only
  // one that touches the folder while one is under way.
  std::unique_ptr<Writer> writer_;
};

}  // namespace melvora::queue
