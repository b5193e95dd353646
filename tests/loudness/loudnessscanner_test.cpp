// The background scanner on real songs: results queued back to the thread
// it lives on, measured off it at idle priority, each sound file measured
// once until it changes, the cache seam, and stopping.
#include "common/pathcodec.h"
#include "loudness/loudnessscanner.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/loudsongs.h"
#include "tests/support/memoryloudnesscache.h"
#include "tests/support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/stat.h>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Paths in failure messages as text.
void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << '"' << bytes.toStdString() << '"';
}

namespace melvora {
namespace {

// Collects what the scanner's signals reported, in arrival order, so whole lists can be compared.
// allOnOwnThread starts true and is ANDed on each songMeasured, so one off-thread delivery keeps
// it false.
struct Heard {
  QList<QByteArray> measured;
  QList<LoudnessMeasure> measures;
  QList<QByteArray> failed;
  QList<LoudnessError> errors;
  int idles = 0;
  bool allOnOwnThread = true;
};

class LoudnessScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three 3-second songs at -10, -18 and -24 LUFS; songs_ keeps them in that order, and the
    // tests reach them by index (bravo is songs_[1]).
    for (const auto& [name, lufs] : {std::pair{"alpha", -10.0}, std::pair{"bravo", -18.0}, std::pair{"charlie", -24.0}}) {
      const QString song = test::makeLoudSong(dir_.path(), QString::fromLatin1(name), {lufs, 3.0});
      ASSERT_FALSE(song.isEmpty());
      songs_.append(pathToBytes(song));
    }
  }

  std::unique_ptr<LoudnessScanner> makeScanner(ILoudnessCache* cache) {
    auto scanner = std::make_unique<LoudnessScanner>(cache);
    // The scanner is the context object of each connection, so worker-side emissions are queued to
    // the thread the scanner lives on. Destroying the scanner also drops these connections.
    QObject::connect(scanner.get(), &LoudnessScanner::songMeasured, scanner.get(),
                     [this](const QByteArray& path, const LoudnessMeasure& measure) {
                       heard_.measured.append(path);
                       heard_.measures.append(measure);
                       // The scanner was made on the application's thread, so this checks that
                       // delivery happens there and not on the worker.
                       heard_.allOnOwnThread &= QThread::currentThread() == qApp->thread();
                     });
    QObject::connect(scanner.get(), &LoudnessScanner::songNotMeasured, scanner.get(),
                     [this](const QByteArray& path, LoudnessError error, const QString& reason) {
                       // Each failure report must carry a reason text.
                       EXPECT_FALSE(reason.isEmpty());
                       heard_.failed.append(path);
                       heard_.errors.append(error);
                     });
    QObject::connect(scanner.get(), &LoudnessScanner::idle, scanner.get(), [this] { ++heard_.idles; });
    return scanner;
  }

  // Waits for the next `idle` after what was queued so far.
  bool waitIdle(const LoudnessScanner& scanner) {
    // The count is taken before waiting, so an idle already counted does not end the wait. isIdle
    // also guards against an idle for an earlier batch while later work is still pending.
    const int before = heard_.idles;
    return test::waitFor([&] { return heard_.idles > before && scanner.isIdle(); }, 60000);
  }

  LoudnessMeasure measuredDirectly(const QByteArray& song) {
    // The cancel flag is never set, so this measures the whole song synchronously, giving the
    // reference the scanner's figures must equal.
    const std::atomic_bool never{false};
    return measureSongLoudness(song, never).measure;
  }

  QTemporaryDir dir_;
  QList<QByteArray> songs_;
  Heard heard_;
};

TEST_F(LoudnessScannerTest, MeasuresQueuedSongsOffTheGuiThreadAtIdlePriority) {
  test::MemoryLoudnessCache cache;
  const auto scanner = makeScanner(&cache);
  for (const QByteArray& song : songs_) scanner->enqueue(song);
  // Right after enqueue the worker has not finished, so nothing is known yet.
  EXPECT_FALSE(scanner->measured(songs_[0])) << "nothing known before the worker got to it";
  ASSERT_TRUE(waitIdle(*scanner));

  EXPECT_EQ(heard_.measured, songs_) << "one at a time, in order";
  EXPECT_TRUE(heard_.allOnOwnThread) << "signals arrive on the scanner's thread";
  for (qsizetype i = 0; i < songs_.size(); ++i) {
    SCOPED_TRACE(songs_[i].toStdString());
    EXPECT_EQ(heard_.measures[i], measuredDirectly(songs_[i]));
    EXPECT_EQ(scanner->measured(songs_[i]), heard_.measures[i]);
  }
  // One store per song: none was in the cache beforehand.
  ASSERT_EQ(cache.stores().size(), 3);
  struct stat info{};
  ASSERT_EQ(::stat(songs_[0].constData(), &info), 0);
  // The key is path, size and modification time in nanoseconds, e.g. 2 s and 500 ns gives
  // 2000000500.
  EXPECT_EQ(cache.stores()[0],
            (LoudnessKey{songs_[0], info.st_size, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec}));
  // The cache records the thread and scheduling policy it was called under, which shows the
  // measuring ran off the application thread at SCHED_IDLE.
  EXPECT_NE(cache.lastThread(), qApp->thread());
  EXPECT_EQ(cache.lastPolicy(), SCHED_IDLE);
  EXPECT_FALSE(scanner->measured("/nowhere/never queued.mp3"));
}

TEST_F(LoudnessScannerTest, EachSoundFileIsMeasuredOnceUntilItChanges) {
  test::MemoryLoudnessCache cache;
  const auto scanner = makeScanner(&cache);
  // Queued twice before the worker runs, and once more after idle: the song is still measured and
  // stored only once.
  scanner->enqueue(songs_[0]);
  scanner->enqueue(songs_[0]);
  ASSERT_TRUE(waitIdle(*scanner));
  scanner->enqueue(songs_[0]);
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_EQ(heard_.measured, QList<QByteArray>{songs_[0]});
  EXPECT_EQ(cache.stores().size(), 1);

  // A CD+G pair is one sound, whichever half is queued.
  const QString cdg = QDir(dir_.path()).filePath(QStringLiteral("bravo.cdg"));
  // bravo.cdg sits beside bravo's MP3, so both paths share one sound. Each queued path gets its
  // own signal, but with the same measure and only one new store (1 becomes 2).
  ASSERT_TRUE(test::writeCdg(cdg, {3.0}));
  scanner->enqueue(songs_[1]);
  scanner->enqueue(pathToBytes(cdg));
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_EQ(heard_.measured, (QList<QByteArray>{songs_[0], songs_[1], pathToBytes(cdg)}));
  EXPECT_EQ(heard_.measures[2], heard_.measures[1]);
  EXPECT_EQ(cache.stores().size(), 2);

  // Rewritten louder: measured again, and the new figure is the one known.
  const QString replacement = test::makeLoudSong(dir_.path(), QStringLiteral("replacement"), {-9.0, 5.0});
  ASSERT_FALSE(replacement.isEmpty());
  // Removing and renaming gives the path a file with a new size and time, so its key no longer
  // matches.
  ASSERT_TRUE(QFile::remove(pathFromBytes(songs_[0])));
  ASSERT_TRUE(QFile::rename(replacement, pathFromBytes(songs_[0])));
  scanner->enqueue(songs_[0]);
  ASSERT_TRUE(waitIdle(*scanner));
  ASSERT_EQ(heard_.measured.size(), 4);
  // The replacement lasts 5 s, so a 5-second figure shows it was measured anew rather than reused.
  EXPECT_NEAR(heard_.measures[3].seconds, 5.0, 0.1);
  EXPECT_EQ(scanner->measured(songs_[0]), heard_.measures[3]);

  // Only its time changed (copied back over itself): measured again too.
  QFile file(pathFromBytes(songs_[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The size stays the same and only the modification time moves back an hour; the key changes
  // anyway, making four stores: alpha, bravo, the replacement and this one.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  file.close();
  scanner->enqueue(songs_[0]);
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_EQ(heard_.measured.size(), 5);
  EXPECT_EQ(cache.stores().size(), 4);
}

TEST_F(LoudnessScannerTest, TakesWhatTheCacheKeeps) {
  struct stat info{};
  ASSERT_EQ(::stat(songs_[0].constData(), &info), 0);
  const qint64 mtime = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  const LoudnessMeasure kept{-33.3, -7.7, 123.0};
  test::MemoryLoudnessCache cache;
  cache.preload(LoudnessKey{songs_[0], info.st_size, mtime}, kept);
  // A size of 1 does not match the real file, so this entry must be missed.
  cache.preload(LoudnessKey{songs_[1], 1, mtime}, kept);  // another version of the file

  const auto scanner = makeScanner(&cache);
  scanner->enqueue(songs_[0]);
  scanner->enqueue(songs_[1]);
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_EQ(heard_.measured, (QList<QByteArray>{songs_[0], songs_[1]}));
  EXPECT_EQ(heard_.measures[0], kept) << "found, not measured";
  EXPECT_NE(heard_.measures[1], kept) << "the file changed since";
  // Only the miss is measured and stored; the hit is reported straight from the cache.
  EXPECT_EQ(cache.stores().size(), 1);
  EXPECT_EQ(cache.stores()[0].path, songs_[1]);
  EXPECT_EQ(scanner->measured(songs_[0]), kept);
}

TEST_F(LoudnessScannerTest, SongsThatCannotBeMeasuredAreToldOnce) {
  const QByteArray corrupt = pathToBytes(QDir(dir_.path()).filePath(QStringLiteral("corrupt.mp3")));
  QFile file(pathFromBytes(corrupt));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 5000 bytes of one letter: a file that exists but is no sound. The missing path is never
  // created.
  file.write(QByteArray(5000, 'x'));
  file.close();
  const QByteArray missing = pathToBytes(QDir(dir_.path()).filePath(QStringLiteral("missing.mp3")));

  test::MemoryLoudnessCache cache;
  const auto scanner = makeScanner(&cache);
  scanner->enqueue(corrupt);
  scanner->enqueue(missing);
  ASSERT_TRUE(waitIdle(*scanner));
  scanner->enqueue(corrupt);
  scanner->enqueue(missing);
  ASSERT_TRUE(waitIdle(*scanner));
  // The corrupt file is reported once; the missing one on both passes, since it is retried each
  // time.
  EXPECT_EQ(heard_.failed, (QList<QByteArray>{corrupt, missing, missing}))
      << "an unchanged bad file is not tried twice; a missing one may turn up";
  EXPECT_EQ(heard_.errors, (QList<LoudnessError>{LoudnessError::Corrupt, LoudnessError::Unreadable,
                                                 LoudnessError::Unreadable}));
  EXPECT_TRUE(heard_.measured.isEmpty());
  EXPECT_FALSE(scanner->measured(corrupt));
  EXPECT_TRUE(cache.stores().isEmpty());
}

// A song long enough that measuring it takes many times what stopping may.
class LongSongTest : public LoudnessScannerTest {
 protected:
  // The 240-second song is made once for the whole suite and kept behind a static pointer, freed
  // in TearDownTestSuite.
  static void SetUpTestSuite() {
    longSong_ = new QTemporaryDir;
    test::makeLoudSong(longSong_->path(), QStringLiteral("long"), {-14.0, 240.0});
  }
  static void TearDownTestSuite() {
    delete longSong_;
    longSong_ = nullptr;
  }
  void SetUp() override {
    LoudnessScannerTest::SetUp();
    long_ = pathToBytes(QDir(longSong_->path()).filePath(QStringLiteral("long.mp3")));
    // makeLoudSong's result is not checked at suite setup, so each test checks that the file
    // exists.
    ASSERT_TRUE(QFile::exists(pathFromBytes(long_)));
  }
  // The worker has looked the long song up and is measuring it.
  bool waitMeasuring(const test::MemoryLoudnessCache& cache) {
    // The long song is queued first, so the first cache lookup is for it; after the lookup comes
    // the measuring.
    return test::waitFor([&] { return cache.finds() >= 1; }, 10000);
  }
  static inline QTemporaryDir* longSong_ = nullptr;
  QByteArray long_;
};

TEST_F(LongSongTest, CancelAllStopsTheSongBeingMeasuredAndEmptiesTheQueue) {
  test::MemoryLoudnessCache cache;
  const auto scanner = makeScanner(&cache);
  scanner->enqueue(long_);
  scanner->enqueue(songs_[0]);
  scanner->enqueue(songs_[1]);
  ASSERT_TRUE(waitMeasuring(cache));
  scanner->cancelAll();
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_TRUE(heard_.measured.isEmpty());
  EXPECT_TRUE(heard_.failed.isEmpty()) << "cancelled is no failure";
  EXPECT_FALSE(scanner->measured(long_));
  // One lookup means the two songs queued behind the long one were dropped before the worker
  // looked them up.
  EXPECT_EQ(cache.finds(), 1) << "the queue was emptied";

  // After cancelAll the scanner still takes new work.
  scanner->enqueue(songs_[2]);
  ASSERT_TRUE(waitIdle(*scanner));
  EXPECT_EQ(heard_.measured, QList<QByteArray>{songs_[2]}) << "it goes on working";
}

TEST_F(LongSongTest, TheDestructorStopsTheWorkerWithinAPacket) {
  QElapsedTimer whole;
  whole.start();
  // Timing a full direct measure sets the limit: e.g. 8000 ms whole means stopping must finish
  // within 4000 ms.
  measuredDirectly(long_);
  const qint64 wholeMs = whole.elapsed();

  test::MemoryLoudnessCache cache;
  auto scanner = makeScanner(&cache);
  scanner->enqueue(long_);
  ASSERT_TRUE(waitMeasuring(cache));
  QElapsedTimer stopping;
  stopping.start();
  scanner.reset();
  EXPECT_LT(stopping.elapsed(), wholeMs / 2) << "whole measure: " << wholeMs << " ms";
  // Gives any queued signal time to arrive; the connections went with the scanner, and the
  // cancelled song was neither reported nor stored.
  test::settle(100);
  EXPECT_TRUE(heard_.measured.isEmpty());
  EXPECT_TRUE(cache.stores().isEmpty());
}

}  // namespace
}  // namespace melvora
