// How long a change of a song list of 1,000 rows takes to be on the disk:
// the list read from its entries, written to a temporary file, flushed,
// renamed over the old one and the folder flushed. Measured in a folder on
// the same file system as the user's data folder, against a plain write and
// flush of the same bytes into one file in the same run.
//
//   songlist_rows: rows in the list
//   songlist_file_bytes: size of the saved file
//   songlist_save_ms: median time of one change (a title turning red) to disk
//   songlist_plain_fsync_ms: median write + fsync of the same bytes, in place
//   songlist_save_vs_plain_fsync: ratio of the two
#include "bench/support/measure.h"
#include "common/pathcodec.h"
#include "queue/songliststore.h"
#include "queue/songqueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kRuns = 41;

double medianMs(const std::function<bool(int)>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    if (!work(i)) return -1;
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return melvora::bench::median(std::move(times));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QDir().mkpath(base);
  QTemporaryDir dir(base + QStringLiteral("/melvora-bench-XXXXXX"));
  if (!dir.isValid()) return 1;

  using namespace melvora;
  queue::SongQueue songs;
  for (int i = 1; i <= kRows; ++i) {
    songs.add({QStringLiteral("Table %1").arg(i % 40),
               QStringLiteral("%1 - A Song Title Of Usual Length.avi").arg(20000 + i),
               QStringLiteral("/media/karaoke/Collection %1/%2 - A Song Title Of Usual Length.avi")
                   .arg(i % 12)
                   .arg(20000 + i)
                   .toUtf8()});
  }
  queue::SongListStore store(dir.path());
  if (store.open().start != queue::SongListStore::Start::Saving) return 1;

  const double saveMs = medianMs([&](int i) {
    songs.markPlayed(i);
    return store.save(songs.songs());
  });

  queue::SavedSongList saved;
  saved.songs = songs.songs();
  const QByteArray bytes = queue::encodeSongList(saved);
  const QByteArray plain = pathToBytes(dir.filePath(QStringLiteral("plain.dat")));
  const double plainMs = medianMs([&](int) {
    const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  });
  if (saveMs < 0 || plainMs < 0) return 1;

  std::printf("songlist_rows: %d\n", kRows);
  std::printf("songlist_file_bytes: %lld\n", static_cast<long long>(bytes.size()));
  std::printf("songlist_save_ms: %.3f\n", saveMs);
  std::printf("songlist_plain_fsync_ms: %.3f\n", plainMs);
  std::printf("songlist_save_vs_plain_fsync: %.2f\n", plainMs > 0 ? saveMs / plainMs : 0.0);
  return 0;
}
