// Measuring the songs of the song list in the background, one at a time,
// so that each plays at an even loudness once it has been measured.
//
//   enqueue(path)   the song is measured unless this run already knows the
//                   measure of its sound file as it is now (same size and
//                   modification time; a CD+G pair queued by either half is
//                   one sound file) or the cache has it; a path waiting in
//                   the queue already is not queued twice
//   cancelAll()     empties the queue and stops the song being measured
//                   within one packet; what was measured stays known
//   measured(path)  what this run knows for the path, at once
//
// Each song ends in exactly one of songMeasured (a new or changed measure:
// measured now or found in the cache) or songNotMeasured (it cannot be
// measured; not tried again this run until its file changes), unless it is
// cancelled or found unchanged. `idle` follows when the queue has run dry.
// Songs are held as bytes (common/pathcodec.h's pathToBytes), what the
// player plays is decided as in loudness/loudnessmeter.h.
//
// Threads: the scanner lives on the thread that made it (the GUI thread)
// and all its calls come from there; its signals are emitted there, queued
// from one worker thread of its own that runs at idle priority (started on
// the first enqueue) and does everything slow: reading the folder or the
// zip, the file's size and time, the cache, decoding. No call waits for the
// worker, except the destructor, which stops it within one packet (of the
// worker's time: on a machine kept fully busy by other work, a moment
// more).
#pragma once

#include "loudness/loudnesscache.h"
#include "loudness/loudnessmeter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace melvora {

class LoudnessScanner final : public QObject {
  Q_OBJECT

 public:
  // `cache` (may be null) outlives the scanner and is used on its worker.
  explicit LoudnessScanner(ILoudnessCache* cache, QObject* parent = nullptr);
  ~LoudnessScanner() override;

  void enqueue(const QByteArray& songPath);
  void cancelAll();
  std::optional<LoudnessMeasure> measured(const QByteArray& songPath) const;
  // Nothing queued and nothing being measured.
  bool isIdle() const;

 Q_SIGNALS:
  void songMeasured(const QByteArray& songPath, const melvora::LoudnessMeasure& measure);
  void songNotMeasured(const QByteArray& songPath, melvora::LoudnessError error, const QString& reason);
  void idle();

 private:
  // What this run learnt of a sound file as its key stands: the measure,
  // or why there is none.
  struct Known {
    LoudnessKey key;
    std::optional<LoudnessMeasure> measure;
    LoudnessError error = LoudnessError::None;
    QString reason;
  };

  void run();
  void scan(const QByteArray& songPath);
  // Keeps what was learnt and tells the scanner's thread.
  void report(const QByteArray& songPath, const Known& known);
  void reportFailure(const QByteArray& songPath, LoudnessError error, const QString& reason);

  ILoudnessCache* const cache_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QByteArray> queue_;
  QSet<QByteArray> queued_;
  QHash<QByteArray, Known> known_;   // by song path
  QHash<QByteArray, Known> byFile_;  // by the sound file's path (the key's)
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic_bool cancelCurrent_{false};
  std::thread worker_;
};

}  // namespace melvora

Q_DECLARE_METATYPE(melvora::LoudnessError)
