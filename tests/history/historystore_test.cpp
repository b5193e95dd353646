// The history store: records come back exactly (bytes that are not UTF-8
// included), remembered keys by table and song, a child process killed
// while it records, and two copies of the program writing at once.
#include "history/database.h"
#include "history/historystore.h"
#include "tests/history/historyrows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

namespace melvora::history {
namespace {

using RecordId = HistoryStore::RecordId;

// Each test gets a fresh folder. openStore waits until remembered keys are loaded, so lastKey
// answers from the file, and load waits until loadRecords calls back with the records and an empty
// error text.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString file() const { return dir.filePath(QStringLiteral("melvora.db")); }
  std::unique_ptr<HistoryStore> openStore() {
    auto store = std::make_unique<HistoryStore>(std::make_shared<Database>(file()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->keysReady(); }, 10000));
    return store;
  }
  std::vector<HistoryRecord> load(HistoryStore& store) {
    std::vector<HistoryRecord> loaded;
    bool done = false;
    store.loadRecords(&store, [&](std::vector<HistoryRecord> records, QString error) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      loaded = std::move(records);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return loaded;
  }
  // Builds the same start as the child writer for record i, so loaded fields can be compared
  // against historyrows.h.
  static HistoryStore::PlayStart row(int i) {
    return {test::historyTable(i), test::historyTitle(i), test::historyPath(i), test::historyStart(i),
            test::historyKey(i)};
  }
  QTemporaryDir dir;
};

TEST_F(StoreTest, RecordsComeBackExactlyAndAreToldAsTheyAreWritten) {
  std::vector<HistoryRecord> told;
  {
    auto store = openStore();
    QObject::connect(store.get(), &HistoryStore::recorded,
                     [&](const HistoryRecord& record) { told.push_back(record); });
    const RecordId a = store->recordStart(row(1));
    const RecordId b = store->recordStart(row(2));
    // Both starts must be committed and reported before the key and the ends are sent.
    ASSERT_TRUE(store->waitForWrites(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 10000));
    store->recordKey(a, 5);
    store->recordEnd(a, 215'500, 4);
    store->recordEnd(b, 1'000, 99);  // out of range: kept at the top of the range
    // The two ends are also reported through recorded, which brings the count to at least four.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() >= 4; }, 10000));
    // The third (never ended) stays without a length, as after a kill.
    store->recordStart(row(3));
    // The fourth did not start: kept as such, not as sung for 0:00.
    store->recordFailed(store->recordStart(row(4)));
  }  // written before the store goes
  EXPECT_EQ(told[0].title, test::historyTitle(1));
  EXPECT_FALSE(told[0].playedMs.has_value());
  EXPECT_GT(told[1].id, told[0].id);
  // The last record reported is the end of b: its length is kept at 1 000 ms and its key is
  // clamped.
  EXPECT_EQ(told.back().playedMs, 1'000);
  EXPECT_EQ(told.back().key, kMaxKey);

  auto store = openStore();
  const std::vector<HistoryRecord> loaded = load(*store);
  ASSERT_EQ(loaded.size(), 4u);
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const HistoryRecord& r = loaded[std::size_t(i - 1)];
    // Even records have spaces around an upper-case table name, and these are stored unchanged.
    EXPECT_EQ(r.table, test::historyTable(i)) << "as typed, spaces and all";
    EXPECT_EQ(r.title, test::historyTitle(i));
    EXPECT_EQ(r.path, test::historyPath(i));
    EXPECT_EQ(r.startedUtc, test::historyStart(i));
  }
  EXPECT_EQ(loaded[0].id, told[0].id);
  // The key 4 given with the end replaces the 5 set by recordKey before it.
  EXPECT_EQ(loaded[0].playedMs, 215'500);
  EXPECT_EQ(loaded[0].key, 4);
  EXPECT_EQ(loaded[1].key, kMaxKey);
  EXPECT_FALSE(loaded[2].playedMs.has_value());
  // Record 3 never ended, so it keeps the key it started with.
  EXPECT_EQ(loaded[2].key, test::historyKey(3));
  EXPECT_FALSE(loaded[2].failed);
  EXPECT_TRUE(loaded[3].failed);
  EXPECT_FALSE(loaded[3].playedMs.has_value());
  EXPECT_EQ(playedText(loaded[3]), QStringLiteral("did not play"));
  // 215 500 ms is 215 s, shown as 3:35.
  EXPECT_EQ(playedText(loaded[0]), QStringLiteral("3:35"));
}

TEST_F(StoreTest, AStoreOpenedAtStartKeepsWhatIsRecordedUntilThen) {
  {
    // With AtStart, recordStart and recordEnd are queued and the file is neither opened nor
    // created until start().
    HistoryStore store(std::make_shared<Database>(file()), nullptr, HistoryStore::Opening::AtStart);
    const RecordId a = store.recordStart(row(1));
    store.recordEnd(a, 1'000, 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.opened().has_value());
    EXPECT_FALSE(QFileInfo::exists(file())) << "nothing is opened before start()";
    store.start();
    ASSERT_TRUE(store.waitForWrites(10000));
    // Recorded after start() and written before the store is destroyed.
    store.recordStart(row(2));
  }
  {
    // Never started: what it holds is written as it goes.
    HistoryStore store(std::make_shared<Database>(file()), nullptr, HistoryStore::Opening::AtStart);
    store.recordStart(row(3));
  }
  auto store = openStore();
  const std::vector<HistoryRecord> loaded = load(*store);
  ASSERT_EQ(loaded.size(), 3u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(loaded[std::size_t(i - 1)].title, test::historyTitle(i));
  EXPECT_EQ(loaded[0].playedMs, 1'000);
  EXPECT_EQ(loaded[0].key, 2);
}

// A song cut by a crash and finished after the restart: its end lands on
// the record its start made, not on a new one; a record the crash kept from
// the disk is written then.
TEST_F(StoreTest, ASongTakenUpAfterACrashEndsOnItsRecord) {
  {
    // Both starts are committed, then the store is destroyed without ending either song.
    auto store = openStore();
    store->recordStart(row(1));
    store->recordStart(row(2));
    ASSERT_TRUE(store->waitForWrites(10000));
  }  // the program "crashed": neither song ended
  {
    auto store = openStore();
    // recordResumed with the same start as record 2 returns that record's id, so the key and the
    // end below update it.
    const RecordId resumed = store->recordResumed(row(2));
    store->recordKey(resumed, -2);
    store->recordEnd(resumed, 200'000, -2);
    // Never written before the crash: written now, then ended.
    store->recordEnd(store->recordResumed(row(3)), 90'000, 1);
    ASSERT_TRUE(store->waitForWrites(10000));
  }
  auto store = openStore();
  const std::vector<HistoryRecord> loaded = load(*store);
  ASSERT_EQ(loaded.size(), 3u) << "no record twice";
  EXPECT_FALSE(loaded[0].playedMs.has_value());
  EXPECT_EQ(loaded[1].title, test::historyTitle(2));
  EXPECT_EQ(loaded[1].playedMs, 200'000);
  EXPECT_EQ(loaded[1].key, -2);
  EXPECT_EQ(loaded[2].title, test::historyTitle(3));
  EXPECT_EQ(loaded[2].startedUtc, test::historyStart(3));
  EXPECT_EQ(loaded[2].playedMs, 90'000);
  // The key −2 from the resumed song is what is remembered for its table and path.
  EXPECT_EQ(store->lastKey(test::historyTable(2), test::historyPath(2)), -2);
}

TEST_F(StoreTest, ATableGetsTheKeyItLastSangASongIn) {
  const QByteArray alpha("/songs/alpha.mp4");
  const QByteArray bravo("/songs/bravo.mp4");
  {
    auto store = openStore();
    // Before any record, no key is known for this pair.
    EXPECT_EQ(store->lastKey(QStringLiteral("Table 7"), alpha), std::nullopt);
    const RecordId first = store->recordStart({QStringLiteral("Table 7"), QStringLiteral("Alpha"), alpha, {}, 0});
    store->recordEnd(first, 200'000, 2);
    const RecordId other = store->recordStart({QStringLiteral("Booth A"), QStringLiteral("Alpha"), alpha, {}, 0});
    store->recordEnd(other, 200'000, -5);
    // Known at once in this run.
    EXPECT_EQ(store->lastKey(QStringLiteral("Table 7"), alpha), 2);
  }
  auto store = openStore();
  struct Case {
    const char* name;
    QString table;
    QByteArray path;
    std::optional<int> key;
  };
  // Table names are compared after trimming and ignoring case, but as whole names: "Table" does
  // not match "Table 7". Paths are compared byte for byte, so a difference in letter case is a
  // different song.
  const Case cases[] = {
      {"same table, same song", QStringLiteral("Table 7"), alpha, 2},
      {"spaces around and letter case", QStringLiteral("  tABLE 7 "), alpha, 2},
      {"a name as a table", QStringLiteral("booth a"), alpha, -5},
      {"another table", QStringLiteral("Table 8"), alpha, std::nullopt},
      {"a table inside another's name", QStringLiteral("Table"), alpha, std::nullopt},
      {"another song", QStringLiteral("Table 7"), bravo, std::nullopt},
      {"the path's bytes, not a look-alike", QStringLiteral("Table 7"), QByteArray("/songs/Alpha.mp4"),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(store->lastKey(c.table, c.path), c.key) << c.name;

  // The latest time wins, also over what an earlier run left.
  const RecordId again = store->recordStart({QStringLiteral("TABLE 7"), QStringLiteral("Alpha"), alpha, {}, 2});
  EXPECT_EQ(store->lastKey(QStringLiteral("Table 7"), alpha), 2);
  store->recordKey(again, -1);
  EXPECT_EQ(store->lastKey(QStringLiteral("Table 7"), alpha), -1);
  store->recordEnd(again, 10'000, -2);
  EXPECT_EQ(store->lastKey(QStringLiteral("Table 7"), alpha), -2);
}

TEST_F(StoreTest, KeysRecordedBeforeTheLoadFinishesWinOverTheLoadedOnes) {
  const QByteArray song("/s.mp4");
  {
    auto store = openStore();
    store->recordEnd(store->recordStart({QStringLiteral("1"), QStringLiteral("S"), song, {}, 0}), 1, 3);
  }
  HistoryStore store(std::make_shared<Database>(file()));
  // The store is not waited for, so its keys from the file are still loading.
  EXPECT_FALSE(store.keysReady());
  // The file holds 3 for this pair, but nothing is answered before the load is done.
  EXPECT_EQ(store.lastKey(QStringLiteral("1"), song), std::nullopt) << "nothing until loaded";
  store.recordEnd(store.recordStart({QStringLiteral("1"), QStringLiteral("S"), song, {}, 0}), 1, -4);
  QSignalSpy loaded(&store, &HistoryStore::keysLoaded);
  ASSERT_TRUE(loaded.wait(10000));
  // The −4 recorded during the load wins over the 3 that the load brought in.
  EXPECT_EQ(store.lastKey(QStringLiteral("1"), song), -4);
}

// --- A child process killed while it records ---

struct Killed {
  int written = 0;  // the last record the child reported committed
  int ended = 0;    // the last end it reported committed
};

// Starts the writer in kill mode, waits until it has reported at least `records` committed starts,
// waits another extraUs microseconds, then sends SIGKILL. The loop also stops if the child is no
// longer running.
Killed runAndKill(const QString& path, int records, int extraUs) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(HISTORY_WRITER), {QStringLiteral("kill"), path});
  EXPECT_TRUE(child.waitForStarted());
  Killed result;
  QByteArray pending;
  // pending keeps a partial line until its newline arrives in a later read.
  auto readLines = [&] {
    pending += child.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> words = pending.left(end).split(' ');
      pending.remove(0, end + 1);
      // Lines that are not a word and a number are skipped.
      if (words.size() != 2) continue;
      const int i = words[1].toInt();
      result.written = std::max(result.written, i);  // an end committed with its start counts as both
      if (words[0] == "ended") result.ended = std::max(result.ended, i);
    }
  };
  while (result.written < records && child.state() == QProcess::Running) {
    child.waitForReadyRead(5000);
    readLines();
  }
  // The extra wait moves the kill to different points inside the writes that follow.
  if (extraUs > 0) ::usleep(useconds_t(extraUs));
  child.kill();  // SIGKILL
  child.waitForFinished(10000);
  // Collects lines the child printed before it died.
  readLines();
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before it was killed";
  return result;
}

TEST_F(StoreTest, EveryCommittedRecordSurvivesAKill) {
  struct Moment {
    int records;
    int extraUs;
  };
  // Each moment is a count and an extra delay, so the kill falls at different stages of the
  // writing.
  const Moment moments[] = {{1, 0}, {3, 500}, {20, 0}, {57, 1300}, {150, 90}};
  for (const Moment& m : moments) {
    SCOPED_TRACE(testing::Message() << "after " << m.records << " records + " << m.extraUs << " us");
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("melvora.db"));
    const Killed killed = runAndKill(path, m.records, m.extraUs);
    ASSERT_GE(killed.written, m.records);

    // The file is opened directly first, so a file left unusable by the kill fails here with its
    // own message.
    auto db = std::make_shared<Database>(path);
    EXPECT_EQ(db->open().outcome, DatabaseOpened::Outcome::Opened) << "a killed writer leaves a sound file";
    HistoryStore store(db);
    const std::vector<HistoryRecord> loaded = load(store);
    // Records 1..n in order, n at least what the child was told was written.
    ASSERT_GE(int(loaded.size()), killed.written);
    // Every record found, including ones written after the last report, must match historyrows.h
    // field for field, and they must be in order with no gaps.
    for (int i = 1; i <= int(loaded.size()); ++i) {
      SCOPED_TRACE(i);
      const HistoryRecord& r = loaded[std::size_t(i - 1)];
      EXPECT_EQ(r.path, test::historyPath(i));
      EXPECT_EQ(r.title, test::historyTitle(i));
      EXPECT_EQ(r.table, test::historyTable(i));
      EXPECT_EQ(r.startedUtc, test::historyStart(i));
      EXPECT_EQ(r.key, test::historyKey(i));
      // Lengths are checked only for ends the child reported. Later ends may or may not have
      // reached the file.
      if (test::historyEnds(i) && i <= killed.ended) {
        EXPECT_EQ(r.playedMs, test::historyPlayedMs(i));
      }
    }
    // Its keys are remembered by the next run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.keysReady(); }, 10000));
    // Record 1 never ends (1 % 3 ≠ 0), so its key is the one from its start: 1 % 13 − 6 = −5.
    EXPECT_EQ(store.lastKey(test::historyTable(1), test::historyPath(1)), test::historyKey(1));
  }
}

// Two running copies of the program share the file: neither loses a write.
TEST_F(StoreTest, TwoCopiesWritingAtOnceLoseNothing) {
  // The child writes 300 ended records for table "other" while this process writes 300 for "this".
  // A 5 ms pause every 50 records lets the two writers interleave.
  constexpr int kEach = 300;
  QProcess other;
  other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  other.start(QStringLiteral(HISTORY_WRITER),
              {QStringLiteral("copy"), file(), QString::number(kEach), QStringLiteral("other")});
  ASSERT_TRUE(other.waitForStarted());
  {
    HistoryStore store(std::make_shared<Database>(file()));
    for (int i = 1; i <= kEach; ++i) {
      const RecordId id = store.recordStart({QStringLiteral("this"), QStringLiteral("Song %1").arg(i),
                                             QByteArray("/songs/") + QByteArray::number(i), {}, 0});
      store.recordEnd(id, i, 1);
      if (i % 50 == 0) QTest::qWait(5);
    }
    // Waits until all of this process's writes are committed, and the store is destroyed at the
    // end of the block.
    EXPECT_TRUE(store.waitForWrites(60000));
  }
  // Exit code 0 means the child's own waitForWrites succeeded.
  ASSERT_TRUE(other.waitForFinished(60000));
  EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(other.exitCode(), 0);

  auto store = openStore();
  std::map<QString, int> ended;
  // Each end carries a length i ≥ 1, so every ended record is counted under its table.
  for (const HistoryRecord& r : load(*store))
    if (r.playedMs && *r.playedMs > 0) ++ended[r.table];
  EXPECT_EQ(ended[QStringLiteral("this")], kEach);
  EXPECT_EQ(ended[QStringLiteral("other")], kEach);
}

}  // namespace
}  // namespace melvora::history
