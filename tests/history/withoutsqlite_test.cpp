// A machine where SQLite cannot be loaded: the database says so through the
// message of a history that cannot be kept, leaves the file where it was,
// and the store, the loudness cache and the History window's loading go on
// without it. Its own program, as SQLite is loaded once per process.
#include "history/database.h"
#include "history/historystore.h"
#include "history/sqlite.h"
#include "history/sqlitelibrary.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace melvora::history {
namespace {

constexpr const char* kMissing = "libsqlite3-melvora-not-there.so.0";

class WithoutSqlite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { useSqliteLibraryFileForTesting(kMissing); }
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString file() const { return dir.filePath(QStringLiteral("melvora.db")); }
  QTemporaryDir dir;
};

TEST_F(WithoutSqlite, TheHistoryCannotBeKeptAndSaysWhy) {
  // Last night's file, whatever it holds, is for a start that has SQLite.
  const QByteArray kept("SQLite format 3\0 last night's songs", 35);
  {
    QFile old(file());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(kept);
  }
  Database database(file());
  const DatabaseOpened opened = database.open();
  EXPECT_FALSE(opened.ready());
  EXPECT_EQ(opened.setAside, DatabaseOpened::SetAside::None);
  EXPECT_TRUE(opened.error.startsWith(QStringLiteral("SQLite cannot be loaded ("))) << opened.error.toStdString();
  EXPECT_TRUE(opened.error.contains(QString::fromLatin1(kMissing))) << opened.error.toStdString();
  EXPECT_EQ(openMessage(opened), QStringLiteral("The history cannot be kept this time: %1. Songs played now are "
                                                "not kept.")
                                     .arg(opened.error));
  EXPECT_FALSE(loadSqliteLibrary());
  EXPECT_TRUE(opened.error.contains(sqliteLibraryError()));

  QFile old(file());
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), kept) << "left as it was";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("melvora.db")}) << "nothing set aside";

  QString why;
  EXPECT_EQ(database.connect(&why), nullptr);
  EXPECT_EQ(why, opened.error);
  EXPECT_FALSE(database.findLoudness("/songs/a.mp3", 1, 2).has_value());
  EXPECT_FALSE(database.storeLoudness("/songs/a.mp3", 1, 2, -14.0, -1.0));
}

TEST_F(WithoutSqlite, TheStoreRunsWithoutARecord) {
  HistoryStore store(std::make_shared<Database>(file()));
  QSignalSpy opened(&store, &HistoryStore::databaseOpened);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
  ASSERT_TRUE(store.opened().has_value());
  EXPECT_FALSE(store.opened()->ready());

  store.recordEnd(store.recordStart({QStringLiteral("12"), QStringLiteral("Alpha Song"), "/songs/a.mp3", {}, 2}),
                  1'000, 2);
  EXPECT_TRUE(store.waitForWrites(10000));
  EXPECT_EQ(store.lastKey(QStringLiteral("12"), "/songs/a.mp3"), 2) << "still known for the rest of the night";

  bool done = false;
  QString error;
  store.loadRecords(&store, [&](std::vector<HistoryRecord> records, QString why) {
    EXPECT_TRUE(records.empty());
    error = why;
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_TRUE(error.contains(QStringLiteral("SQLite cannot be loaded"))) << error.toStdString();
  EXPECT_FALSE(QFile::exists(file())) << "no file made";
}

}  // namespace
}  // namespace melvora::history
