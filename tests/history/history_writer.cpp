// Child process of the history tests.
//
//   history_writer kill <db>          records history rows one after another
//                                     (tests/history/historyrows.h) and
//                                     prints "written <i>" once record i is
//                                     committed, "ended <i>" once its end
//                                     is, until it is killed
//   history_writer copy <db> <n> <tag>  records n rows for table <tag> as
//                                     fast as it can, then ends cleanly
#include "history/database.h"
#include "history/historystore.h"
#include "tests/history/historyrows.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace melvora;
using history::HistoryStore;

namespace {

void report(const char* what, long long i) {
  std::printf("%s %lld\n", what, i);
  std::fflush(stdout);
}

int runKill(const QString& path) {
  HistoryStore store(std::make_shared<history::Database>(path));
  int next = 0;
  QObject::connect(&store, &HistoryStore::recorded, [&](const history::HistoryRecord& record) {
    // The number is in the path: "/songs/café/<i>.mp4 ".
    const QByteArray name = record.path.mid(record.path.lastIndexOf('/') + 1);
    const int i = name.left(name.indexOf('.')).toInt();
    report(record.playedMs ? "ended" : "written", i);
  });
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    ++next;
    const HistoryStore::RecordId id = store.recordStart(
        {test::historyTable(next), test::historyTitle(next), test::historyPath(next), test::historyStart(next),
         test::historyKey(next)});
    if (test::historyEnds(next)) store.recordEnd(id, test::historyPlayedMs(next), test::historyKey(next));
  });
  QObject::connect(&store, &HistoryStore::databaseOpened, [&](const history::DatabaseOpened& opened) {
    if (!opened.ready()) QCoreApplication::exit(2);
    step.start(1);
  });
  return QCoreApplication::exec();
}

int runCopy(const QString& path, int count, const QString& tag) {
  HistoryStore store(std::make_shared<history::Database>(path));
  for (int i = 1; i <= count; ++i) {
    const HistoryStore::RecordId id =
        store.recordStart({tag, QStringLiteral("Song %1").arg(i), QByteArray("/songs/") + QByteArray::number(i),
                           QDateTime::currentDateTimeUtc(), 0});
    store.recordEnd(id, i, 1);
  }
  return store.waitForWrites(60000) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 1;
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "kill") == 0) return runKill(path);
  if (std::strcmp(argv[1], "copy") == 0 && argc >= 5)
    return runCopy(path, std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
  return 1;
}
