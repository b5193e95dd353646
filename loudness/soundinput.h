// The bytes of one sound file for FFmpeg's demuxers, read through an
// AVIOContext of our own: a file on the disk, or a member of a zip read in
// place with libarchive (never extracted). Which file or member that is
// comes from songfile/songsource.h; this only reads it.
//
// FFmpeg never opens anything by name here: the demuxer gets this context
// and nothing else, so a name that looks like a protocol ("concat:",
// "http://") is only ever a file name. Only regular files are read (a FIFO
// or a device would block or never end).
//
// Reads check `cancelled` and fail with AVERROR_EXIT once it is set, so a
// long read or a forward skip inside a zip stops within one buffer.
//
// Threads: one reader at a time; made, used and dropped on one thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

namespace melvora {

class SoundInput {
 public:
  // `source` is a path (bytes) or an archive member URL. nullptr with
  // `whyNot` set (a readable reason, no full stop) when it cannot be read.
  static std::unique_ptr<SoundInput> open(const QByteArray& source, const std::atomic_bool& cancelled,
                                          QString& whyNot);
  virtual ~SoundInput();

  SoundInput(const SoundInput&) = delete;
  SoundInput& operator=(const SoundInput&) = delete;

  AVIOContext* io() const { return io_; }
  // The length in bytes; -1 when unknown.
  virtual qint64 size() const = 0;
  // The name demuxers may take a hint from (its extension); never opened.
  const QByteArray& nameHint() const { return nameHint_; }

  // A demuxer over these bytes, stopping when `cancelled` is set, that
  // opens nothing else (a playlist or reference inside the file is
  // refused). Null with FFmpeg's error in `status` when it cannot be read;
  // close it with avformat_close_input before this input goes.
  AVFormatContext* openFormat(const std::atomic_bool& cancelled, int& status);

 protected:
  SoundInput(const std::atomic_bool& cancelled, QByteArray nameHint);
  // Fills `buffer` with up to `size` bytes: the count, 0 at the end, or a
  // negative AVERROR.
  virtual int read(unsigned char* buffer, int size) = 0;
  // The new position, or a negative AVERROR.
  virtual qint64 seekTo(qint64 position) = 0;
  virtual qint64 position() const = 0;
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  bool attach();
  static int readPacket(void* opaque, unsigned char* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);

  const std::atomic_bool& cancelled_;
  QByteArray nameHint_;
  AVIOContext* io_ = nullptr;
};

}  // namespace melvora
