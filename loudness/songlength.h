// How long a song plays, read from its sound's container without decoding
// it (what songfile/songsource.h says plays: the MP3 of a CD+G pair, the
// song inside a zip), for the rotation's estimate of each table's wait.
//
// SongLengths reads them in the background, one at a time on a thread of
// its own at low priority, never on the GUI thread: length() answers from
// what is known (nothing until read), lengthKnown() tells when one arrives.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace melvora {

// Seconds; nothing when the song cannot be read or tells no length.
std::optional<double> readSongLength(const QByteArray& songPath, const std::atomic_bool& cancelled);

class SongLengths final : public QObject {
  Q_OBJECT

 public:
  explicit SongLengths(QObject* parent = nullptr);
  ~SongLengths() override;

  // The length if known; otherwise nothing, and it is read (once).
  std::optional<double> length(const QByteArray& songPath);

 Q_SIGNALS:
  void lengthKnown(const QByteArray& songPath);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QByteArray> queue_;
  bool stopping_ = false;
  std::atomic_bool cancelled_{false};
  std::thread worker_;
  // GUI thread.
  QHash<QByteArray, std::optional<double>> known_;
  QSet<QByteArray> asked_;
};

}  // namespace melvora
