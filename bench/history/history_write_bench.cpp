// How long a song's record takes to be on the disk: recordStart() on the
// GUI thread until the writer thread's commit returned (its log flushed
// with fsync), one record at a time, in a database that already holds
// 100,000 records, in a folder on the same file system as the user's data
// folder. Against a plain append and fsync of a record's bytes in the same
// run. Then how long the background reads of that database take.
//
//   history_write_ms: p95 of 1,000 records, each until it is on the disk
//   history_write_median_ms, history_write_max_ms: the same runs
//   history_plain_fsync_ms: median append + fsync of 200 bytes to a file
//   history_write_vs_plain_fsync: median record against median plain fsync
//   history_keys_load_ms: remembered keys of 100,000 records read at start
//   history_records_load_ms: every record read and shown in the model
#include "bench/support/measure.h"
#include "common/pathcodec.h"
#include "history/database.h"
#include "history/historymodel.h"
#include "history/historystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kStored = 100'000;
constexpr int kMeasured = 1000;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  using namespace melvora;
  using history::HistoryStore;
  QCoreApplication app(argc, argv);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QDir().mkpath(base);
  QTemporaryDir dir(base + QStringLiteral("/melvora-bench-XXXXXX"));
  if (!dir.isValid()) return 1;
  const QString path = dir.filePath(history::Database::fileName());

  auto startOf = [](int i) {
    return HistoryStore::PlayStart{QStringLiteral("Table %1").arg(i % 40),
                                   QStringLiteral("%1 - A Song Title Of Usual Length").arg(20000 + i % 30000),
                                   "/media/karaoke/Collection " + QByteArray::number(i % 12) + "/" +
                                       QByteArray::number(20000 + i % 30000) + " - A Song Title Of Usual Length.mp4",
                                   QDateTime::currentDateTimeUtc().addSecs(i - kStored), i % 13 - 6};
  };

  std::vector<double> writes;
  {
    HistoryStore store(std::make_shared<history::Database>(path));
    for (int i = 0; i < kStored; ++i) store.recordStart(startOf(i));
    if (!store.waitForWrites(600'000)) return 1;
    for (int i = 0; i < kMeasured; ++i) {
      QElapsedTimer t;
      t.start();
      store.recordStart(startOf(kStored + i));
      if (!store.waitForWrites(10'000)) return 1;
      writes.push_back(msSince(t));
    }
  }

  const QByteArray plain = pathToBytes(dir.filePath(QStringLiteral("plain.log")));
  const QByteArray bytes(200, 'r');
  std::vector<double> fsyncs;
  const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return 1;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) return 1;
    fsyncs.push_back(msSince(t));
  }
  ::close(fd);

  // Reads at start: a store's keys, and the model's records with its index.
  std::vector<double> keyLoads, recordLoads;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer t;
    t.start();
    HistoryStore store(std::make_shared<history::Database>(path));
    if (!bench::waitFor([&] { return store.keysReady(); }, 60'000)) return 1;
    keyLoads.push_back(msSince(t));
    history::HistoryModel model;
    t.restart();
    model.attach(store);
    if (!bench::waitFor([&] { return model.loaded(); }, 60'000) || model.totalCount() != kStored + kMeasured) return 1;
    recordLoads.push_back(msSince(t));
  }

  const double median = bench::median(writes);
  const double plainMedian = bench::median(fsyncs);
  std::printf("history_records_in_file: %d\n", kStored + kMeasured);
  std::printf("history_write_ms: %.3f\n", percentile(writes, 0.95));
  std::printf("history_write_median_ms: %.3f\n", median);
  std::printf("history_write_max_ms: %.3f\n", percentile(writes, 1.0));
  std::printf("history_plain_fsync_ms: %.3f\n", plainMedian);
  std::printf("history_write_vs_plain_fsync: %.2f\n", plainMedian > 0 ? median / plainMedian : 0.0);
  std::printf("history_keys_load_ms: %.1f\n", bench::median(keyLoads));
  std::printf("history_records_load_ms: %.1f\n", bench::median(recordLoads));
  return 0;
}
