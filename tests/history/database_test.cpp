// The program's database: a fresh file and its settings, upgrades from each
// released version, files that are newer or damaged set aside untouched and
// a fresh one made, a folder that cannot hold it, the loudness cache, and
// two copies opening and writing one file at once.
#include "history/database.h"
#include "history/historystore.h"
#include "history/sqlite.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace melvora::history {
namespace {

using Outcome = DatabaseOpened::Outcome;
using SetAside = DatabaseOpened::SetAside;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one read the
// same. The set-aside checks below compare against this, so they do not tell those two apart.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT inside a void helper returns only from this helper, not from the calling test, so the
// test keeps running after a failed write.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Runs SQL on a file with SQLite itself, as an older release (or damage) left it.
void runSql(const QString& path, const char* sql) {
  // Goes straight through the SQLite C API instead of Database, so the file holds exactly what the
  // SQL leaves and none of Database's settings or checks. sqlite3_open creates the file if it is
  // absent, but not its folder.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* error = nullptr;
  // On failure the error text is printed with the expectation. sqlite3_free does nothing when no
  // error text was set.
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  EXPECT_EQ(code, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

qint64 pragma(sql::Connection& db, const char* name) {
  qint64 value = -1;
  EXPECT_EQ(db.queryInt(name, value), SQLITE_OK);
  return value;
}

// The first release's schema, frozen as it shipped.
constexpr const char* kVersion1 =
    "CREATE TABLE history ("
    " id INTEGER PRIMARY KEY,"
    " table_name TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " path BLOB NOT NULL,"
    " started_ms INTEGER NOT NULL,"
    " played_ms INTEGER,"
    " key_semitones INTEGER NOT NULL DEFAULT 0 CHECK (key_semitones BETWEEN -6 AND 6));"
    "CREATE INDEX history_by_start ON history (started_ms);"
    "PRAGMA user_version=1;";

// Each test gets its own temporary folder. file() points into a data subfolder that does not yet
// exist, which lets tests check that the folder is made and what happens when something blocks it.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString file() const { return dir.filePath(QStringLiteral("data/melvora.db")); }
  // A current database holding `records` history rows, closed.
  void makeCurrent(int records) {
    // The folder must exist before runSql, because sqlite3_open does not create folders.
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    // Starting from the version 1 schema forces open() to upgrade, so the rows below go into the
    // current schema.
    runSql(file(), kVersion1);
    Database db(file());
    ASSERT_EQ(db.open().outcome, Outcome::Upgraded);
    std::unique_ptr<sql::Connection> c = db.connect();
    ASSERT_TRUE(c);
    // One transaction for all rows commits once instead of syncing on every insert, which matters
    // with synchronous FULL and thousands of rows.
    ASSERT_EQ(c->exec("BEGIN"), SQLITE_OK);
    for (int i = 0; i < records; ++i) {
      // Row i gets title "Song i" and started_ms i, so every row differs. The path blob is the
      // same in each.
      const QByteArray sql = "INSERT INTO history (table_name, title, path, started_ms) VALUES ('T', 'Song " +
                             QByteArray::number(i) + "', x'2f61', " + QByteArray::number(i) + ")";
      ASSERT_EQ(c->exec(sql.constData()), SQLITE_OK);
    }
    ASSERT_EQ(c->exec("COMMIT"), SQLITE_OK);
  }
  QTemporaryDir dir;
};

TEST_F(DatabaseTest, AFreshDatabaseIsCurrentDurableAndWriteAheadLogged) {
  Database db(file());  // the data folder is made on first use
  const DatabaseOpened opened = db.open();
  EXPECT_EQ(opened.outcome, Outcome::Created);
  EXPECT_EQ(opened.setAside, SetAside::None);
  EXPECT_EQ(opened.version, Database::kVersion);
  EXPECT_TRUE(opened.error.isEmpty());
  // A first start reports nothing to the user, even though a file was created.
  EXPECT_TRUE(openMessage(opened).isEmpty()) << "a first start tells nothing";
  std::unique_ptr<sql::Connection> c = db.connect();
  ASSERT_TRUE(c);
  QByteArray mode;
  ASSERT_EQ(c->queryText("PRAGMA journal_mode", mode), SQLITE_OK);
  EXPECT_EQ(mode, "wal");
  EXPECT_EQ(pragma(*c, "PRAGMA synchronous"), 2) << "FULL";
  EXPECT_EQ(pragma(*c, "PRAGMA foreign_keys"), 1);
  // A 5000 ms busy timeout lets a connection wait for a lock another connection holds instead of
  // failing at once.
  EXPECT_EQ(pragma(*c, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(pragma(*c, "PRAGMA user_version"), Database::kVersion);
  c.reset();
  EXPECT_EQ(db.open().outcome, Outcome::Created) << "later calls give the first answer";

  // A second Database object has no cached answer. It finds the now-current file, reports Opened,
  // and gives fromVersion equal to kVersion.
  Database again(file());
  EXPECT_EQ(again.open().outcome, Outcome::Opened);
  EXPECT_EQ(again.open().fromVersion, Database::kVersion);
}

// Each version the program has released, brought to the current one with
// what it held.
TEST_F(DatabaseTest, UpgradesFromEachVersion) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    Outcome outcome;
    int fromVersion;
    int historyRows;
  };
  // The first three cases all count as no earlier database: Created with fromVersion 0. This holds
  // for no file, for zero bytes, and for an SQLite file with user_version 0 and no tables. VACUUM
  // makes SQLite actually write that file.
  const Case cases[] = {
      {"no file", [](const QString&) {}, Outcome::Created, 0, 0},
      {"an empty file", [](const QString& p) { writeAll(p, {}); }, Outcome::Created, 0, 0},
      {"an empty database", [](const QString& p) { runSql(p, "PRAGMA user_version=0; VACUUM;"); }, Outcome::Created,
       0, 0},
      {"version 1 with songs",
       [](const QString& p) {
         runSql(p, kVersion1);
         runSql(p,
                "INSERT INTO history (table_name, title, path, started_ms, played_ms, key_semitones) VALUES"
                " ('Table 1', 'Alpha', x'2f736f6e67732f63616fe92e6d7034', 1765569600000, 201000, 2),"
                " ('Booth A', 'Bravo', x'2f62', 1765569900000, NULL, -3);");
       },
       Outcome::Upgraded, 1, 2},
  };
  // Each case has its own folder, so no case sees another's file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("melvora.db"));
    c.make(path);
    Database db(path);
    const DatabaseOpened opened = db.open();
    EXPECT_EQ(opened.outcome, c.outcome);
    EXPECT_EQ(opened.fromVersion, c.fromVersion);
    EXPECT_EQ(opened.version, Database::kVersion);
    EXPECT_EQ(opened.setAside, SetAside::None);
    std::unique_ptr<sql::Connection> conn = db.connect();
    ASSERT_TRUE(conn);
    EXPECT_EQ(pragma(*conn, "SELECT count(*) FROM history"), c.historyRows);
    EXPECT_EQ(pragma(*conn, "PRAGMA user_version"), Database::kVersion);
    // Version 2's cache works on the upgraded file.
    EXPECT_TRUE(db.storeLoudness("/a", 1, 2, -14.5, -1.5));
    EXPECT_TRUE(db.findLoudness("/a", 1, 2).has_value());
  }

  // Version 1's rows come back through the store exactly.
  QTemporaryDir here;
  const QString path = here.filePath(QStringLiteral("melvora.db"));
  // cases[3] is the version 1 file with two songs, so this depends on the order of the array
  // above.
  cases[3].make(path);
  HistoryStore store(std::make_shared<Database>(path));
  std::vector<HistoryRecord> loaded;
  bool done = false;
  // loadRecords answers asynchronously. The callback sets done, and qWaitFor runs the Qt event
  // loop for up to 10000 ms until it does. The QString argument is ignored here.
  store.loadRecords(&store, [&](std::vector<HistoryRecord> records, QString) {
    loaded = std::move(records);
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  // The rows are checked in insertion order, with "Table 1" first.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].table, QStringLiteral("Table 1"));
  EXPECT_EQ(loaded[0].path, QByteArray("/songs/cao\xe9.mp4"));
  EXPECT_EQ(loaded[0].startedUtc.toMSecsSinceEpoch(), 1765569600000);
  EXPECT_EQ(loaded[0].playedMs, 201000);
  EXPECT_EQ(loaded[0].key, 2);
  // A NULL played_ms in version 1 comes back as nullopt, not 0.
  EXPECT_EQ(loaded[1].playedMs, std::nullopt);
  EXPECT_EQ(loaded[1].key, -3);
  EXPECT_FALSE(loaded[0].failed) << "a song of before was no failure";
  EXPECT_FALSE(loaded[1].failed);
}

// Every kind of file that must not be trusted: set aside byte for byte,
// with its log, and a fresh database made in its place.
TEST_F(DatabaseTest, NewerAndDamagedFilesAreSetAsideUntouched) {
  // 3000 rows push the file past 64 KiB, as the next line checks. That leaves room to overwrite
  // one whole page in the middle, and makes half the file cut through real pages.
  makeCurrent(3000);
  const QByteArray valid = readAll(file());
  ASSERT_GT(valid.size(), 64 * 1024);
  QByteArray garbage(8192, '\0');
  // A fixed seed gives the same garbage on every run, so a failure can be repeated.
  QRandomGenerator random(20261212);
  for (char& ch : garbage) ch = char(random.bounded(256));
  QByteArray badPage = valid;
  // Assuming 4096-byte pages, bytes 32768 to 36863 are the ninth page. The header and the first
  // pages are left intact.
  for (qsizetype i = 8 * 4096; i < 9 * 4096; ++i) badPage[i] = char(0xA5);  // a page in the middle
  QByteArray badHeader = valid;
  // Byte 16 is the high byte of the big-endian page size field in the SQLite file header.
  badHeader[16] = char(0x7F);  // page size 32512: not a power of two
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    SetAside setAside;
    const char* suffix;
  };
  const Case cases[] = {
      {"random bytes", [&](const QString& p) { writeAll(p, garbage); }, SetAside::Damaged, ".broken"},
      {"text", [](const QString& p) { writeAll(p, "<html>not a database</html>\n"); }, SetAside::Damaged,
       ".broken"},
      {"a header only", [&](const QString& p) { writeAll(p, valid.left(60)); }, SetAside::Damaged, ".broken"},
      {"truncated", [&](const QString& p) { writeAll(p, valid.left(valid.size() / 2)); }, SetAside::Damaged,
       ".broken"},
      {"a page of garbage", [&](const QString& p) { writeAll(p, badPage); }, SetAside::Damaged, ".broken"},
      {"a damaged header", [&](const QString& p) { writeAll(p, badHeader); }, SetAside::Damaged, ".broken"},
      {"a malformed schema",
       [](const QString& p) {
         runSql(p, kVersion1);
         // writable_schema lets the stored CREATE statement be replaced with an incomplete one.
         // The file still starts as SQLite, but its schema cannot be parsed.
         runSql(p, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE TABLE history(' "
                   "WHERE name='history';");
       },
       SetAside::Damaged, ".broken"},
      {"another program's tables", [](const QString& p) { runSql(p, "CREATE TABLE songs (x);"); },
       SetAside::Damaged, ".broken"},
      {"a table without its columns",
       [](const QString& p) { runSql(p, "CREATE TABLE history (id INTEGER PRIMARY KEY); PRAGMA user_version=1;"); },
       SetAside::Damaged, ".broken"},
      {"a negative version", [](const QString& p) { runSql(p, "PRAGMA user_version=-4;"); }, SetAside::Damaged,
       ".broken"},
      {"a newer version",
       [](const QString& p) {
         runSql(p, kVersion1);
         // A user_version far above kVersion with an unknown table is set aside as newer, under
         // the ".newer" suffix instead of ".broken".
         runSql(p, "CREATE TABLE singers (name TEXT); PRAGMA user_version=1000;");
       },
       SetAside::Newer, ".newer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("melvora.db"));
    c.make(path);
    // The bytes are captured before open(), so the set-aside copy can be compared byte for byte.
    const QByteArray before = readAll(path);
    Database db(path);
    const DatabaseOpened opened = db.open();
    // Every case ends Created because a fresh file replaces the one set aside. The error is filled
    // in, and the user message must name where the old file went.
    EXPECT_EQ(opened.outcome, Outcome::Created);
    EXPECT_EQ(opened.setAside, c.setAside);
    EXPECT_EQ(opened.setAsideAs, path + QLatin1StringView(c.suffix));
    EXPECT_EQ(readAll(opened.setAsideAs), before) << "set aside as it was found";
    EXPECT_FALSE(opened.error.isEmpty());
    EXPECT_TRUE(openMessage(opened).contains(opened.setAsideAs)) << openMessage(opened).toStdString();
    // The fresh one works.
    EXPECT_TRUE(db.storeLoudness("/x", 1, 1, -20, -3));
    EXPECT_TRUE(db.findLoudness("/x", 1, 1).has_value());
    // A second object reports Opened, so the replacement is accepted as current and not set aside
    // in turn.
    Database again(path);
    EXPECT_EQ(again.open().outcome, Outcome::Opened);
  }
}

// ".broken" is already taken, so the damaged file moves to ".broken-2". Its -wal log moves with it
// to ".broken-2-wal" instead of staying beside the fresh database.
TEST_F(DatabaseTest, ASecondBrokenFileTakesTheNextNameAndItsLogGoesAlong) {
  QDir().mkpath(dir.filePath(QStringLiteral("data")));
  writeAll(file() + QStringLiteral(".broken"), "an older one");
  writeAll(file(), "garbage that is not SQLite at all, long enough to be read as a header ....................");
  writeAll(file() + QStringLiteral("-wal"), "a log that must not be applied to the fresh file");
  Database db(file());
  const DatabaseOpened opened = db.open();
  EXPECT_EQ(opened.outcome, Outcome::Created);
  EXPECT_EQ(opened.setAsideAs, file() + QStringLiteral(".broken-2"));
  EXPECT_EQ(readAll(file() + QStringLiteral(".broken")), "an older one");
  EXPECT_EQ(readAll(file() + QStringLiteral(".broken-2-wal")), "a log that must not be applied to the fresh file");
  EXPECT_TRUE(db.storeLoudness("/x", 1, 1, -20, -3));
}

TEST_F(DatabaseTest, AFolderThatCannotHoldItLeavesTheDatabaseUnavailable) {
  // A plain file named data stands where the folder must be made, so the database cannot be
  // created.
  writeAll(dir.filePath(QStringLiteral("data")), "a file where the folder should be");
  HistoryStore store(std::make_shared<Database>(file()));
  // HistoryStore opens in the background. The test waits until both the open result and the keys
  // are available.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.opened().has_value() && store.keysReady(); }, 10000));
  const DatabaseOpened opened = *store.opened();
  EXPECT_EQ(opened.outcome, Outcome::Unavailable);
  EXPECT_EQ(opened.setAside, SetAside::None);
  EXPECT_FALSE(openMessage(opened).isEmpty());
  // The night goes on: keys of this run are remembered, nothing crashes.
  const auto id = store.recordStart({QStringLiteral("7"), QStringLiteral("Song"), "/s", {}, 3});
  // With no database, the key given at the end of this run still has to be remembered in memory.
  store.recordEnd(id, 1000, 4);
  EXPECT_TRUE(store.waitForWrites(10000));
  EXPECT_EQ(store.lastKey(QStringLiteral(" 7"), "/s"), 4);
  // The file blocking the folder is left exactly as it was.
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("data"))), "a file where the folder should be");
}

TEST_F(DatabaseTest, TheLoudnessCacheAnswersOnlyForTheSameFile) {
  Database db(file());
  const QByteArray path("/songs/caf\xe9.mp4");  // not UTF-8
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1765569600123, QTimeZone::utc());
  // An empty cache answers nothing before any store.
  EXPECT_FALSE(db.findLoudness(path, 100, 5).has_value());
  ASSERT_TRUE(db.storeLoudness(path, 100, 5, -14.25, -0.75, when));
  const auto found = db.findLoudness(path, 100, 5);
  ASSERT_TRUE(found.has_value());
  // Exact equality is sound here because -14.25 and -0.75 are exact in binary floating point.
  EXPECT_EQ(found->integratedLufs, -14.25);
  EXPECT_EQ(found->truePeakDbtp, -0.75);
  // The millisecond part, 123, survives the round trip.
  EXPECT_EQ(found->measuredUtc, when);
  // The cache key is the raw path bytes plus size plus time. Any difference is a miss, and the
  // path is compared as bytes, not as text.
  EXPECT_FALSE(db.findLoudness(path, 101, 5)) << "another size";
  EXPECT_FALSE(db.findLoudness(path, 100, 6)) << "another time";
  EXPECT_FALSE(db.findLoudness("/songs/caf\xc3\xa9.mp4", 100, 5)) << "the UTF-8 spelling is another file";
  // A measure again replaces the old one.
  ASSERT_TRUE(db.storeLoudness(path, 200, 7, -9, 0.5, when));
  EXPECT_FALSE(db.findLoudness(path, 100, 5));
  EXPECT_EQ(db.findLoudness(path, 200, 7)->integratedLufs, -9);
  // Silence measures minus infinity; a NaN is no measure.
  const double inf = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(db.storeLoudness("/silence", 1, 1, -inf, -inf, when));
  EXPECT_EQ(db.findLoudness("/silence", 1, 1)->integratedLufs, -inf);
  // NaN is refused, and nothing is stored for that path.
  EXPECT_FALSE(db.storeLoudness("/nan", 1, 1, std::nan(""), 0, when));
  EXPECT_FALSE(db.findLoudness("/nan", 1, 1));
}

// Worker threads of one program, and two programs opening a fresh file at
// the same moment: one schema, every write kept.
TEST_F(DatabaseTest, ManyThreadsAndTwoCopiesShareOneFile) {
  // 4 threads × 150 stores each must leave 600 rows.
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  // Two Database objects on one file act as two copies of the program. Neither is opened before
  // the threads start, so the first stores race to create the schema.
  Database first(file());
  Database second(file());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads use second and even threads use first, so both copies write at once.
      Database& db = t % 2 ? second : first;
      for (int i = 0; i < kEach; ++i) {
        // Each path is unique to its thread and index, so no store replaces another and the count
        // must reach exactly 600.
        const QByteArray path = "/t" + QByteArray::number(t) + "/" + QByteArray::number(i);
        EXPECT_TRUE(db.storeLoudness(path, i, t, -t, -i));
        EXPECT_TRUE(db.findLoudness(path, i, t).has_value());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(first.opened()->ready());
  EXPECT_TRUE(second.opened()->ready());
  EXPECT_EQ(first.opened()->version, Database::kVersion);
  EXPECT_EQ(second.opened()->version, Database::kVersion);
  std::unique_ptr<sql::Connection> c = first.connect();
  EXPECT_EQ(pragma(*c, "SELECT count(*) FROM loudness"), kThreads * kEach);
  // Exactly two tables, history and loudness, show that both racing copies ended on one schema.
  EXPECT_EQ(pragma(*c, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 2);
}

}  // namespace
}  // namespace melvora::history
