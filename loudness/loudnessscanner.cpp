/*
 * Measures the songs handed to enqueue one at a time on a single worker thread, and reports each
 * result back to the scanner's own thread. enqueue adds a path to a deque plus a set that keeps it
 * from being queued twice, and starts the worker on first use. run takes paths under the mutex.
 * scan finds the sound file and its stamp, then tries this run's results by song path, then by
 * sound file, then the cache, and only then the meter. report records the result in both hashes
 * and posts a signal. The mutex guards everything but the atomic cancel flag, which the meter
 * reads while it decodes.
 */
#include "loudness/loudnessscanner.h"

#include "platform/filestamp.h"
#include "platform/threadpriority.h"

#include <QMetaObject>

#include <system_error>

namespace melvora {

// Queued signals carry these types across threads, which needs them registered with Qt's meta-type
// system.
LoudnessScanner::LoudnessScanner(ILoudnessCache* cache, QObject* parent) : QObject(parent), cache_(cache) {
  qRegisterMetaType<LoudnessMeasure>();
  qRegisterMetaType<LoudnessError>();
}

LoudnessScanner::~LoudnessScanner() {
  {
    const std::lock_guard lock(mutex_);
    // stopping_ ends the worker at its next wait, even with songs still queued; cancelCurrent_
    // ends a measure in progress within one packet.
    stopping_ = true;
    cancelCurrent_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) {
    // At idle priority it would see the stop only once the machine is idle.
    restoreThreadPriority(worker_.native_handle());
    worker_.join();
  }
}

void LoudnessScanner::enqueue(const QByteArray& songPath) {
  if (songPath.isEmpty()) return;
  {
    const std::lock_guard lock(mutex_);
    // A path leaves queued_ once the worker takes it, so it can be queued again while it is
    // measured; that second scan then finds it in known_ with the same key and emits nothing.
    if (queued_.contains(songPath)) return;
    queued_.insert(songPath);
    queue_.push_back(songPath);
    // The worker is started lazily, under the lock, on the first song.
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to be had: the songs play unlevelled, as when not measured.
        queue_.clear();
        queued_.clear();
        return;
      }
    }
  }
  // The notify comes after the lock is released, so the woken worker does not block on it at once.
  wake_.notify_one();
}

void LoudnessScanner::cancelAll() {
  const std::lock_guard lock(mutex_);
  queue_.clear();
  queued_.clear();
  // run clears the flag when it takes the next song, so a cancel meant for one song never stops
  // the one after it.
  if (busy_) cancelCurrent_ = true;
}

std::optional<LoudnessMeasure> LoudnessScanner::measured(const QByteArray& songPath) const {
  const std::lock_guard lock(mutex_);
  const auto found = known_.constFind(songPath);
  // A known failure holds no measure, so it also gives nullopt here.
  return found == known_.constEnd() ? std::nullopt : found->measure;
}

bool LoudnessScanner::isIdle() const {
  const std::lock_guard lock(mutex_);
  return queue_.empty() && !busy_;
}

void LoudnessScanner::run() {
  lowerThisThreadPriority();
  for (;;) {
    QByteArray songPath;
    {
      std::unique_lock lock(mutex_);
      // The predicate guards against spurious wakeups; stopping_ is tested first, so the
      // destructor wins over a non-empty queue.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      songPath = queue_.front();
      queue_.pop_front();
      queued_.remove(songPath);
      // busy_ and the cleared flag are set under the same lock as the pop, so a cancelAll either
      // empties the queue first or sees this song as busy.
      busy_ = true;
      cancelCurrent_ = false;
    }
    // Decoding runs without the lock, so enqueue, measured and isIdle never wait for it.
    scan(songPath);
    bool drained = false;
    {
      const std::lock_guard lock(mutex_);
      busy_ = false;
      drained = queue_.empty() && !stopping_;
    }
    // Posting with this object as context queues the emit onto the scanner's thread; idle follows
    // every song (measured, failed or cancelled) that leaves the queue empty.
    if (drained) QMetaObject::invokeMethod(this, [this] { Q_EMIT idle(); }, Qt::QueuedConnection);
  }
}

void LoudnessScanner::scan(const QByteArray& songPath) {
  const SongSound sound = songSound(songPath);
  // An empty source is a zip with no song in it.
  if (sound.source.isEmpty()) {
    reportFailure(songPath, LoudnessError::NoSound, QStringLiteral("the zip holds no song"));
    return;
  }
  const std::optional<FileStamp> stamp = readFileStamp(sound.file);
  // Nothing is stored in known_, so a later enqueue tries the file again; a meter that nonetheless
  // succeeds is still reported as unreadable, since no key can be made.
  if (!stamp) {
    // Not remembered: the file may turn up (a drive plugged in again). The
    // meter tells why it cannot be read.
    const LoudnessResult result = measureSoundLoudness(sound.source, cancelCurrent_);
    if (result.error != LoudnessError::Cancelled)
      reportFailure(songPath, result.ok() ? LoudnessError::Unreadable : result.error,
                    result.ok() ? QStringLiteral("it cannot be read") : result.reason);
    return;
  }
  // The key changes when the file is rewritten: same path but a new size or modification time in
  // nanoseconds.
  const LoudnessKey key{sound.file, stamp->size, stamp->mtimeNs};
  {
    const std::lock_guard lock(mutex_);
    const auto known = known_.constFind(songPath);
    // This song was already reported with the file as it stands: no signal at all.
    if (known != known_.constEnd() && known->key == key) return;
  }
  // The lookup runs in its own lambda so the lock is released before report takes it again. The
  // other half of a CD+G pair shares the sound file, so it gets this result and its own signal.
  const std::optional<Known> sameFile = [&]() -> std::optional<Known> {
    const std::lock_guard lock(mutex_);
    const auto found = byFile_.constFind(key.path);
    return found != byFile_.constEnd() && found->key == key ? std::optional<Known>(*found) : std::nullopt;
  }();
  if (sameFile) {
    report(songPath, *sameFile);
    return;
  }
  // Only successes are stored in the cache, so a failure is measured again in a later run.
  if (cache_) {
    if (const std::optional<LoudnessMeasure> cached = cache_->find(key)) {
      report(songPath, Known{key, cached, LoudnessError::None, QString()});
      return;
    }
  }
  const LoudnessResult result = measureSoundLoudness(sound.source, cancelCurrent_);
  // A cancelled song leaves no trace, so enqueuing it again measures it anew.
  if (result.error == LoudnessError::Cancelled) return;
  if (result.ok() && cache_) cache_->store(key, result.measure);
  // A failure is kept with its key, so it is not tried again until the file's size or time
  // changes.
  report(songPath, result.ok() ? Known{key, result.measure, LoudnessError::None, QString()}
                               : Known{key, std::nullopt, result.error, result.reason});
}

void LoudnessScanner::report(const QByteArray& songPath, const Known& known) {
  {
    const std::lock_guard lock(mutex_);
    // Both entries are overwritten, so a file found with a newer stamp replaces what was learnt of
    // the older one.
    known_.insert(songPath, known);
    byFile_.insert(known.key.path, known);
  }
  if (!known.measure) {
    reportFailure(songPath, known.error, known.reason);
    return;
  }
  // The measure is captured by value, because `known` may be gone when the queued call runs.
  QMetaObject::invokeMethod(
      this, [this, songPath, measure = *known.measure] { Q_EMIT songMeasured(songPath, measure); },
      Qt::QueuedConnection);
}

void LoudnessScanner::reportFailure(const QByteArray& songPath, LoudnessError error, const QString& reason) {
  QMetaObject::invokeMethod(
      this, [this, songPath, error, reason] { Q_EMIT songNotMeasured(songPath, error, reason); },
      Qt::QueuedConnection);
}

}  // namespace melvora
