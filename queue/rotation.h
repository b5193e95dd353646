// Tables take turns: the fair order in which the tables of the song list
// sing, kept beside the list (queue/songqueue.h) and saved with it.
//
// A table is whatever the operator typed into "Song To Table?" (a number or
// a singer's name), recognised by tableKey() (common/textrules.h). The
// order is a list of every table that asked tonight, in turn order; each
// table knows whether it has sung in the current round:
//
//   - a table that asks for the first time joins at the end of the current
//     round: after the last table that has not sung this round, so it sings
//     before any table sings a second time;
//   - a table that sings (Play Next, or a row of the song list played by
//     hand) goes to the end of the order and has sung this round; once no
//     table that has not sung has a song waiting (held ones aside), a new
//     round begins and every table may sing again;
//   - a held table keeps its place and is passed over until released;
//   - Up, Down, To Next and To Last move a table among the tables shown.
//
// The tables shown (turns()) are those with a song not played yet, in turn
// order, each with its next song: its first row not played yet that is not
// known to fail (a song that did not start, or whose file a check found
// wrong), else its first such row. next() is the first of them not held
// whose next song can play: a table whose songs all fail keeps its place
// and is passed over, as a held one. These are plain functions of the state and the
// song list, so the order is computed afresh after every change.
#pragma once

#include "queue/songqueue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace melvora::queue {

struct RotationTable {
  QString key;   // tableKey() of the name
  QString name;  // as first typed, trailing spaces dropped
  bool held = false;
  bool sangThisRound = false;

  bool operator==(const RotationTable&) const = default;
};

struct RotationState {
  std::vector<RotationTable> tables;
  // The host has used the rotation tonight: the banner names its next table.
  bool used = false;

  bool operator==(const RotationState&) const = default;
};

// One table waiting to sing.
struct Turn {
  int table = 0;      // its place in RotationState::tables
  QString name;
  int nextSong = 0;   // the song list's index of its next song
  int waiting = 0;    // its songs not played yet
  int sung = 0;       // its songs played tonight
  bool held = false;
  // Its next song is known to fail, and it has none other waiting.
  bool blocked = false;
};

// The rules, as plain functions over the state.
namespace rotation {

// `typed` asked for a song: a new table joins at the end of the round.
void tableAsked(RotationState& state, const QString& typed);
// `typed` sang; `songs` decides whether the round is over.
void tableSang(RotationState& state, const QString& typed, const std::vector<QueuedSong>& songs);
// The tables waiting, in turn order.
std::vector<Turn> turns(const RotationState& state, const std::vector<QueuedSong>& songs);
// The first waiting table not held.
std::optional<Turn> next(const RotationState& state, const std::vector<QueuedSong>& songs);

enum class Move { Up, Down, ToNext, ToLast };
// Moves the table `key` among the waiting tables; false when it cannot.
bool move(RotationState& state, const QString& key, Move how, const std::vector<QueuedSong>& songs);
bool hold(RotationState& state, const QString& key, bool held);
// Every table of `songs` that the state lacks joins in the order of its
// first song (a list saved before the rotation was kept).
void addMissing(RotationState& state, const std::vector<QueuedSong>& songs);

// How long each of `turns` waits, in seconds: what is left of the song now
// playing (`remainingNow`; none when nothing plays), then the next song of
// every table ahead of it that is not held or blocked. Nothing where a
// length it needs is unknown (`lengthOf` answers nothing), and nothing for a
// held or blocked table.
std::vector<std::optional<double>> estimatedWaits(const std::vector<Turn>& turns,
                                                  const std::vector<QueuedSong>& songs,
                                                  const std::function<std::optional<double>(const QueuedSong&)>& lengthOf,
                                                  std::optional<double> remainingNow);

}  // namespace rotation

// The rotation of one song list: follows the list (a song queued by a new
// table, a list emptied or replaced) and tells its windows of every change.
// The GUI thread's.
class Rotation final : public QObject {
  Q_OBJECT

 public:
  explicit Rotation(SongQueue& songs, QObject* parent = nullptr);

  const RotationState& state() const { return state_; }
  std::vector<Turn> turns() const { return rotation::turns(state_, songs_.songs()); }
  std::optional<Turn> next() const { return rotation::next(state_, songs_.songs()); }

  void tableSang(const QString& typed);
  bool move(const QString& key, rotation::Move how);
  bool hold(const QString& key, bool held);
  // The host used the rotation (the banner follows it from now on).
  void markUsed();
  void clear();
  // A restored list's rotation (empty when the list did not keep one).
  void restore(RotationState state);

 Q_SIGNALS:
  void changed();

 private:
  SongQueue& songs_;
  RotationState state_;
  int firstAppended_ = 0;
};

}  // namespace melvora::queue
