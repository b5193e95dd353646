// The songs waiting in the song list are looked at in the background as
// they wait: is each file still there, and does it open? What is found wrong
// is set on the song (queue::SongQueue::setProblem), so the Rotation window
// tells it before the table's turn and Play Next passes the song over; a
// file that is back clears it. A song played or known to have failed is
// left alone.
//
// The look is cheap: the file's kind and the first bytes read (a zip: its
// list of members holds a song; a CD+G picture: its sound beside it). A
// file whose beginning reads but that will not play is found when it
// plays. A file renamed in its folder (the same size and modification
// time under another name of the same kind) is followed: the song takes
// its new name.
//
// Threads: the checker lives on the GUI thread; each round reads the files
// on a thread of its own, one round at a time, so a dead mount stalls no
// window and no round piles up behind another. A round is not waited for
// when the checker goes: it finds it gone and touches nothing.
#pragma once

#include "platform/filestamp.h"
#include "queue/songqueue.h"

#include <QHash>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

namespace melvora::app {

// What is wrong with the song file at `path` (bytes), as a reason the host
// reads ("the file is gone"); "" when it is there and opens. Reads the disk.
QString songFileProblem(const QByteArray& path);

class WaitingSongCheck final : public QObject {
  Q_OBJECT

 public:
  // Looks at the waiting songs every `everyMs`, and soon after songs come.
  explicit WaitingSongCheck(queue::SongQueue& songs, int everyMs = 15000, QObject* parent = nullptr);
  ~WaitingSongCheck() override;

  // A round now (or once the running one ends).
  void checkSoon();

 Q_SIGNALS:
  // A round ended and its findings are on the songs.
  void checked();

 private:
  void startRound();

  queue::SongQueue& songs_;
  QTimer every_;
  QTimer soon_;
  // Each waiting song's file as last found, to know it again renamed.
  QHash<quint64, FileStamp> stamps_;
  bool running_ = false;
  bool again_ = false;
  // Read by a round that outlives the checker: it then gives up.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace melvora::app
