// The song list: the queue of requested songs, each a typed entry. Every
// window that queues, plays or shows a song works on this one object
// (app/main.cpp makes it and hands it down); the list view shows it through
// queue/songlistmodel.h, the saved list (queue/songliststore.h) writes it.
// No widgets, no colours: "played" is a flag the view draws red.
//
// Entries are numbered 1..N in list order ("NO"); a song keeps its id, an
// opaque number never reused while the program runs, so a holder of a song
// (the banner, the rotation) finds it again after the list changed, or
// learns that it is gone.
//
// The one add rule (both windows, and any later way in, call add(), or
// addAll() for many at once):
//   - an answer that is empty once trailing spaces are dropped adds nothing
//     (NoAnswer): Cancel, an empty box, spaces only;
//   - a list that holds kMaxSongs adds nothing (ListFull): song numbers are
//     16-bit;
//   - otherwise the song is appended: the table as typed without trailing
//     spaces (leading ones stay), the title likewise, the path exactly;
//   - a table already known tonight (the same tableKey(): spaces around it
//     and letter case ignored) keeps the spelling it was first given, so
//     "booth a " typed for Booth A's next song is queued as "Booth A" and
//     the TV, the main window and the history name it one way. Tonight is
//     until the list is emptied or replaced; a replaced (restored) list
//     takes the first spelling of each table in it.
// Whether a window asks for the table before or after it learns that the
// list is full is the window's business (isFull()).
//
// Changes are announced by signals, each "about to" before the entries
// change and a plain one after, so a Qt model can follow (direct
// connections only). One thread: the GUI thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace melvora::queue {

struct QueuedSong {
  // Play Next may choose it: not played, and not known to fail.
  bool canPlayNext() const { return !played && !failed && problem.isEmpty(); }

  quint64 id = 0;
  QString table;     // as typed, trailing spaces dropped
  QString title;     // the file's name as shown
  QByteArray path;   // the file, byte for byte
  bool played = false;
  // It was played and did not start (gone, unreadable, not a song): it
  // stays queued, not played, and its table keeps its turn.
  bool failed = false;
  // Why it will not play, readable: why it failed, or what the check of
  // the waiting songs found wrong with its file; "" when nothing is known.
  QString problem;
  // When it was queued (UTC); invalid for songs restored from a list that
  // did not keep it.
  QDateTime queuedAt;
  // The key the host set for it before it plays (semitones); none: the
  // key the table sang it in last time, or the song's own.
  std::optional<int> key;
};

// What a window hands to add(): the answer to "Song To Table?" as typed,
// and the file.
struct SongRequest {
  QString answer;
  QString title;
  QByteArray path;
};

enum class AddResult { Added, NoAnswer, ListFull };

// The most songs a list holds: their numbers are 16-bit.
inline constexpr int kMaxSongs = 32767;

class SongQueue final : public QObject {
  Q_OBJECT

 public:
  explicit SongQueue(QObject* parent = nullptr);

  int count() const { return int(songs_.size()); }
  bool isEmpty() const { return songs_.empty(); }
  bool isFull() const { return count() >= kMaxSongs; }
  // 0-based; the entry numbered index + 1.
  const QueuedSong& at(int index) const { return songs_.at(std::size_t(index)); }
  const std::vector<QueuedSong>& songs() const { return songs_; }
  // Where the song with this id stands now; empty once it is gone.
  std::optional<int> indexOf(quint64 id) const;

  AddResult add(const SongRequest& request);
  // Adds every request by the same rule, in one change (one append of the
  // rows, one save): a result per request, in order; once the list is
  // full the rest are ListFull.
  std::vector<AddResult> addAll(const std::vector<SongRequest>& requests);
  // Marks the entry played (its title turns red); false when there is none.
  // A song that plays after all is no longer failed.
  bool markPlayed(int index);
  // Marks the entry failed with its reason (no longer played).
  bool markFailed(int index, const QString& reason);
  // What a check found wrong with the entry's file ("" for nothing); a
  // failed entry keeps the reason of its failure.
  bool setProblem(int index, const QString& problem);
  // The entry's file has a new name (it was renamed where it lies); its
  // title, the file's name as shown, follows.
  bool setPath(int index, const QByteArray& path);
  // The first entry after `index` not played yet.
  std::optional<int> nextUnplayedAfter(int index) const;

  // Takes one entry out; the ones below move up a number.
  bool remove(int index);
  // Moves one entry to another place (both 0-based, `to` as the list
  // stands before the move); the numbers follow the places.
  bool move(int from, int to);
  // The key to start the entry in; none for its own.
  bool setKey(int index, std::optional<int> key);

  // Empties the list; the night's spellings of tables go with it.
  void clear();
  // The list becomes `songs` (a restored list): new ids, each table spelt
  // as its first song in the list spells it, in one change.
  void replaceAll(std::vector<QueuedSong> songs);

 Q_SIGNALS:
  void aboutToAppend(int first, int last);
  void appended();
  void changed(int index);
  void aboutToRemove(int index);
  void removed(int index);
  void aboutToMove(int from, int to);
  void moved(int from, int to);
  void aboutToReset();
  void reset();

 private:
  // The song the rule makes of a request, `coming` songs not yet in the
  // list; none when it adds nothing.
  std::optional<QueuedSong> songFor(const SongRequest& request, int coming, AddResult& result);
  // `table` as the night first spelt it (and remembered so, when new).
  QString spelling(const QString& table);

  quint64 nextId_ = 1;
  std::vector<QueuedSong> songs_;
  // tableKey() -> the table as first typed tonight. Kept apart from the
  // songs so a table whose songs were all removed keeps its spelling.
  QHash<QString, QString> spellings_;
};

}  // namespace melvora::queue
