// How long the tables' fair order takes to be made again after one change,
// for a long night: 200 tables with 2,000 songs queued. Each run changes
// one thing as the host would (a song played and its table's turn taken, a
// table held or moved) and reads the order of the tables waiting, with
// their next songs. The reference, in the same run: one plain pass over
// the 2,000 songs that only recognises each song's table, the least any
// order must do.
//
//   rotation_ms: median time of one change and the new order
//   rotation_reference_ms: median time of the plain pass
//   rotation_vs_reference: ratio of the two
#include "bench/support/measure.h"
#include "common/textrules.h"
#include "queue/rotation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kTables = 200;
constexpr int kSongs = 2000;
constexpr int kRuns = 201;

double medianMs(const std::function<std::size_t(int)>& work, std::size_t& sink) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    sink += work(i);
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return melvora::bench::median(std::move(times));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace melvora::queue;
  SongQueue songs;
  Rotation rotation(songs);
  for (int i = 0; i < kSongs; ++i)
    songs.add({QStringLiteral("Table %1").arg((i * 7) % kTables + 1), QStringLiteral("SC%1 - Artist - Title.cdg").arg(i),
               QByteArray("/media/karaoke/SC") + QByteArray::number(i) + ".cdg"});

  std::size_t sink = 0;
  const double changeMs = medianMs(
      [&](int i) {
        switch (i % 3) {
          case 0: {
            const std::optional<Turn> next = rotation.next();
            if (next) {
              songs.markPlayed(next->nextSong);
              rotation.tableSang(next->name);
            }
            break;
          }
          case 1: rotation.hold(melvora::tableKey(QStringLiteral("Table %1").arg(i % kTables + 1)), (i / 3) % 2 == 0); break;
          default: rotation.move(melvora::tableKey(QStringLiteral("Table %1").arg(i % kTables + 1)), rotation::Move::Up);
        }
        return rotation.turns().size();
      },
      sink);
  const double referenceMs = medianMs(
      [&](int) {
        QSet<QString> tables;
        for (const QueuedSong& song : songs.songs()) tables.insert(melvora::tableKey(song.table));
        return std::size_t(tables.size());
      },
      sink);

  std::printf("rotation_tables: %d\n", kTables);
  std::printf("rotation_songs: %d\n", kSongs);
  std::printf("rotation_ms: %.3f\n", changeMs);
  std::printf("rotation_reference_ms: %.3f\n", referenceMs);
  std::printf("rotation_vs_reference: %.2f\n", referenceMs > 0 ? changeMs / referenceMs : 0.0);
  return sink == 0 ? 1 : 0;
}
