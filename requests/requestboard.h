// Tonight's requests from the tables' phones, and who may make them: the
// state the request server reads and writes from its threads and the host's
// Requests window shows and decides on the GUI thread.
//
// Tables. Each table the host prints a card for has a token: 128 bits from
// the system's random source, in its text form (requests/guestinput.h). The
// token is the table's identity: whoever holds the card's link is that
// table, nobody else is. Tokens last for the night, across restarts of the
// program (the board's saved form); "New Night" draws new ones for every
// table, so last night's cards stop working. Renaming the list of tables
// keeps the tokens of tables that stay (by tableKey()).
//
// Walk-ins. When the host opens the walk-in address, a guest without a card
// gives a name and gets a token of its own, marked walk-in: its requests'
// table is "<name> (walk-in)", never the name alone, so a guest cannot pass
// for a table. At most `walkInsPerAddress` a night from one phone's address
// and `walkInsPerNight` in all; the count per address is kept with the
// night, over a restart.
//
// Requests. A table's request names a song id, checked against the catalog
// it is made on; the board keeps the song's artist, title and path (the
// path never leaves the program). Per table: at most `perMinute` requests in
// any minute and `waiting` songs waiting for the host at once; and at most
// `waitingInAll` waiting from every table together, so guests who share out
// many walk-in names cannot bury the host's list. The host accepts (the
// window adds the song to the song list and marks it) or rejects, one by
// one or many as one change; a table sees each of its requests' state and
// its place in line (set from the rotation by the window, setPlaces()).
//
// Threads: every method may be called from any thread (one mutex, held only
// for in-memory work). Nothing is posted to the window's thread: a view
// looks at revision() on a timer of its own and reads the list of requests,
// which is published after each change and read without the mutex, so the
// window never waits for a server thread. The saver, when set, is called
// after every change of tables or requests, on the thread that made the
// change: it must only note that there is something to save
// (requests/boardfile.h), which saved() then makes.
#pragma once

#include "library/songcatalog.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <memory>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace melvora::requests {

enum class RequestState { Waiting, Accepted, Rejected };
// "waiting", "accepted", "rejected": as the guests' page and the saved board name them.
QString requestStateText(RequestState state);

struct GuestTable {
  QString name;      // as on its card ("12", "Booth A"); a walk-in's ends " (walk-in)"
  QByteArray token;  // 32 hexadecimal digits
  bool walkIn = false;
  QString guest;     // a walk-in's name as given
};

struct GuestRequest {
  quint64 id = 0;
  QDateTime at;  // UTC
  QByteArray token;
  QString table;  // what "Song To Table?" gets when the host accepts it
  bool walkIn = false;
  QString guest;  // the name typed, cleaned; may be empty
  SongId song;
  QString artist;
  QString title;
  QString display;  // "Artist – Title"
  QString path;     // as common/pathcodec.h holds paths; never sent out
  RequestState state = RequestState::Waiting;
};

struct BoardLimits {
  int perMinute = 10;
  int waiting = 3;
  int walkInsPerAddress = 5;
  int walkInsPerNight = 200;
  int waitingInAll = 200;
};

enum class Submitted { Added, UnknownTable, UnknownSong, TooFast, TooManyWaiting, HostListFull };

struct TableStatus {
  GuestTable table;
  std::optional<int> place;             // 1: sings next; none when not waiting
  std::vector<GuestRequest> requests;   // this table's, newest first
};

enum class WalkInRefused { None, Closed, AddressLimit, NightLimit };

// The names of "1-20, Bar, Booth A": ranges of whole numbers and names,
// separated by commas; each table once (tableKey()), at most kMaxTables.
inline constexpr int kMaxTables = 500;
QStringList tableNamesFromText(QStringView text);

class RequestBoard final {
 public:
  using Clock = std::chrono::steady_clock;

  RequestBoard();
  ~RequestBoard();
  RequestBoard(const RequestBoard&) = delete;
  RequestBoard& operator=(const RequestBoard&) = delete;

  // --- The host (any thread, the window's in practice) ---
  void setLimits(const BoardLimits& limits);
  BoardLimits limits() const;
  // The tables with cards; tables that stay keep their tokens.
  void setTableNames(const QStringList& names);
  std::vector<GuestTable> tables() const;
  // New tokens for every table; walk-ins' tokens end, and the requests the
  // host has decided on leave the list (those still waiting stay).
  void newNight();
  QDateTime nightStarted() const;
  void setWalkInsOpen(bool open);
  bool walkInsOpen() const;
  // Each waiting table's place in line, by tableKey() of its name.
  void setPlaces(QHash<QString, int> places);

  // The requests as of the last change, read without waiting for the
  // server's threads (a list they publish after each change).
  std::shared_ptr<const std::vector<GuestRequest>> requestList() const;
  std::vector<GuestRequest> requests() const;
  std::optional<GuestRequest> request(quint64 id) const;
  int waitingCount() const;
  // Waiting -> Accepted or Rejected; false when it is not waiting (or gone).
  bool decide(quint64 id, RequestState state);
  // The same for many, as one change (one list published, one save): how
  // many were waiting and are decided now.
  int decide(std::span<const quint64> ids, RequestState state);
  // Rejects every walk-in request still waiting, as one change; how many.
  int rejectWaitingWalkIns();

  // --- Guests (the server's threads) ---
  std::optional<GuestTable> table(const QByteArray& token) const;
  struct Submission {
    Submitted outcome = Submitted::UnknownTable;
    quint64 id = 0;
  };
  Submission submit(const QByteArray& token, SongId song, const QString& guest, const SongCatalog& catalog,
                    Clock::time_point now = Clock::now());
  std::optional<TableStatus> status(const QByteArray& token) const;
  struct Joined {
    std::optional<QByteArray> token;
    WalkInRefused refused = WalkInRefused::None;
  };
  Joined joinWalkIn(const QString& name, const QHostAddress& from);

  // --- Kept across restarts ---
  // The board's saved form: the night, its tables and walk-ins with their
  // tokens, how many walk-ins each address has made, and its requests.
  QByteArray saved() const;
  // Takes back a saved form (song ids worked out again for this run);
  // false, and nothing changes, for bytes that are not one.
  bool restore(const QByteArray& saved);
  void setSaver(std::function<void()> saver);

  // Counts the changes: a view reads the board again when it moved.
  quint64 revision() const { return revision_.load(std::memory_order_acquire); }

 private:
  struct TableLog {
    std::deque<Clock::time_point> recent;  // this minute's requests
  };
  QByteArray newToken() const;
  void changedLocked(std::unique_lock<std::mutex>& lock, bool save);

  mutable std::mutex mutex_;
  BoardLimits limits_;
  QDateTime nightStarted_;
  std::vector<GuestTable> tables_;   // cards, in the host's order
  std::vector<GuestTable> walkIns_;  // in the order they came
  QHash<QByteArray, TableLog> logs_;
  QHash<QString, int> walkInsFrom_;  // by address
  bool walkInsOpen_ = false;
  QHash<QString, int> places_;
  std::vector<GuestRequest> requests_;
  std::atomic<quint64> revision_{0};
  std::atomic<std::shared_ptr<const std::vector<GuestRequest>>> published_{
      std::make_shared<const std::vector<GuestRequest>>()};
  quint64 nextId_ = 1;
  std::function<void()> saver_;
};

}  // namespace melvora::requests
