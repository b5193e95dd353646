/*
 * Reads how long a song plays from its container's header, without decoding it. readSongLength
 * resolves the song to its sound source, opens it through SoundInput and a demuxer, and turns
 * FFmpeg's duration into seconds. SongLengths keeps known_ and asked_ on its own thread and hands
 * paths to one worker through a mutex-guarded deque. Each result is posted back to be stored in
 * known_, so the two hashes are only ever touched on that thread.
 */
#include "loudness/songlength.h"

#include "loudness/loudnessmeter.h"
#include "loudness/soundinput.h"
#include "platform/threadpriority.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace melvora {

std::optional<double> readSongLength(const QByteArray& songPath, const std::atomic_bool& cancelled) {
  const SongSound sound = songSound(songPath);
  if (sound.source.isEmpty()) return std::nullopt;
  QString whyNot;
  const std::unique_ptr<SoundInput> input = SoundInput::open(sound.source, cancelled, whyNot);
  // An empty file has no length; a size of -1 (unknown) still goes on.
  if (!input || input->size() == 0) return std::nullopt;
  int status = 0;
  AVFormatContext* format = input->openFormat(cancelled, status);
  if (!format) return std::nullopt;
  // Containers that state no length give one once their first packets are read.
  if (format->duration <= 0) avformat_find_stream_info(format, nullptr);
  std::optional<double> seconds;
  // FFmpeg counts in AV_TIME_BASE units (microseconds): 215 500 000 gives 215.5 seconds.
  if (format->duration > 0) seconds = double(format->duration) / AV_TIME_BASE;
  // The demuxer is closed before `input` is destroyed at the return, as openFormat requires.
  avformat_close_input(&format);
  return seconds;
}

SongLengths::SongLengths(QObject* parent) : QObject(parent) {}

SongLengths::~SongLengths() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  // Setting the flag also interrupts a read in progress; the worker then returns without posting
  // anything.
  cancelled_ = true;
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::optional<double> SongLengths::length(const QByteArray& songPath) {
  // A song that could not be read is stored as nullopt, so it answers nothing and is never queued
  // again.
  if (const auto found = known_.constFind(songPath); found != known_.constEnd()) return *found;
  // asked_ also covers songs queued but not yet answered.
  if (asked_.contains(songPath)) return std::nullopt;
  asked_.insert(songPath);
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(songPath);
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  wake_.notify_one();
  return std::nullopt;
}

void SongLengths::run() {
  lowerThisThreadPriority();
  for (;;) {
    QByteArray path;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      path = queue_.front();
      queue_.pop_front();
    }
    const std::optional<double> seconds = readSongLength(path, cancelled_);
    // A read cut short by the destructor is thrown away rather than stored as "no length".
    if (cancelled_) return;
    // With this object as context the lambda runs on its thread, the only one that writes known_
    // and then emits.
    QMetaObject::invokeMethod(
        this,
        [this, path, seconds] {
          known_.insert(path, seconds);
          Q_EMIT lengthKnown(path);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace melvora
