// The song list kept on disk: its file read back exactly (bytes that are not
// UTF-8 included), a second copy kept out by the lock, damaged files set
// aside, a child process killed at many moments of its writing, and the
// main window's questions and "Restore Last List".
#include "app/form1.h"
#include "queue/songliststore.h"
#include "widgets/reportlistview.h"
#include "tests/app/songlist_rows.h"
#include "tests/support/services.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

namespace melvora {

namespace queue {
// Two songs are the same entry of a list when what is kept of them is: ids
// and queueing times are this run's own.
bool operator==(const QueuedSong& a, const QueuedSong& b) {
  return a.table == b.table && a.title == b.title && a.path == b.path && a.played == b.played;
}
}  // namespace queue

namespace {

using queue::QueuedSong;
using queue::ReadProblem;
using queue::SavedSongList;
using queue::SongListStore;
using SavedSong = queue::QueuedSong;

SavedSong song(const QString& table, const QString& title, const QByteArray& path, bool played) {
  SavedSong s;
  s.table = table;
  s.title = title;
  s.path = path;
  s.played = played;
  return s;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

std::vector<SavedSong> someSongs(int count) {
  std::vector<SavedSong> songs;
  for (int i = 1; i <= count; ++i)
    songs.push_back(song(test::childTable(i), test::childTitle(i), test::childPathBytes(i), test::childPlays(i)));
  return songs;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString file() const { return dir.filePath(QStringLiteral("songlist.dat")); }
  QTemporaryDir dir;
};

TEST_F(StoreTest, AListComesBackExactlyByteForByte) {
  std::vector<SavedSong> songs = someSongs(4);
  songs.push_back(song(QStringLiteral("  12"), QString(), QByteArray(), false));  // empty texts
  songs.push_back(song(QString::fromUtf8("Tisch \u00e4 \U0001F3A4"), QStringLiteral("x"), "/a/b", true));
  {
    SongListStore store(dir.filePath(QStringLiteral("deeper/still")));  // made on first use
    ASSERT_EQ(store.open().start, SongListStore::Start::Saving);
    ASSERT_TRUE(store.save(songs)) << store.error().toStdString();
  }
  SongListStore again(dir.filePath(QStringLiteral("deeper/still")));
  const SongListStore::Opened opened = again.open();
  ASSERT_EQ(opened.start, SongListStore::Start::Saving);
  ASSERT_TRUE(opened.saved.has_value());
  EXPECT_FALSE(opened.saved->endedCleanly);  // never marked: a crash
  EXPECT_EQ(opened.saved->songs, songs);
  EXPECT_EQ(opened.saved->songs[0].path, test::childPathBytes(1));
  EXPECT_LE(std::abs(opened.saved->lastChange.secsTo(QDateTime::currentDateTimeUtc())), 60);
  ASSERT_TRUE(again.restorable().has_value());
  EXPECT_EQ(again.restorable()->songs.size(), songs.size());
}

TEST_F(StoreTest, ACleanEndMarksOnlyAListThisRunOwns) {
  const std::vector<SavedSong> songs = someSongs(3);
  QDateTime changed;
  {
    SongListStore store(dir.path());
    store.open();
    ASSERT_TRUE(store.save(songs));
    QTest::qWait(20);
    ASSERT_TRUE(store.endCleanly(songs));
  }
  {
    SongListStore store(dir.path());
    const auto opened = store.open();
    ASSERT_TRUE(opened.saved.has_value());
    EXPECT_TRUE(opened.saved->endedCleanly);
    EXPECT_EQ(opened.saved->songs, songs);
    changed = opened.saved->lastChange;
    // A run that changed nothing leaves the last run's list as it was.
    ASSERT_TRUE(store.endCleanly({}));
    EXPECT_TRUE(store.restorable().has_value());
  }
  {
    SongListStore store(dir.path());
    const auto opened = store.open();
    ASSERT_TRUE(opened.saved.has_value());
    EXPECT_EQ(opened.saved->songs, songs);
    EXPECT_EQ(opened.saved->lastChange, changed);
    // Clearing makes the cleared list the one to restore.
    store.save({});
    store.rememberCleared(someSongs(2));
    ASSERT_TRUE(store.restorable().has_value());
    EXPECT_EQ(store.restorable()->songs.size(), 2u);
    // Declining removes the file and leaves nothing to restore.
    ASSERT_TRUE(store.discard());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(store.restorable().has_value());
  }
}

TEST_F(StoreTest, ASecondCopyNeitherReadsNorWrites) {
  SongListStore first(dir.path());
  ASSERT_EQ(first.open().start, SongListStore::Start::Saving);
  ASSERT_TRUE(first.save(someSongs(2)));
  const QByteArray before = readAll(file());
  {
    SongListStore second(dir.path());
    const auto opened = second.open();
    EXPECT_EQ(opened.start, SongListStore::Start::SecondCopy);
    EXPECT_FALSE(opened.saved.has_value());
    EXPECT_FALSE(second.restorable().has_value());
    EXPECT_FALSE(second.save(someSongs(5)));
    EXPECT_TRUE(second.endCleanly(someSongs(5)));  // nothing to do
    EXPECT_FALSE(second.discard());
  }
  EXPECT_EQ(readAll(file()), before);
  ASSERT_TRUE(first.save(someSongs(3)));  // the first keeps saving
}

TEST_F(StoreTest, ALeftoverTemporaryFileIsIgnored) {
  {
    SongListStore store(dir.path());
    store.open();
    ASSERT_TRUE(store.save(someSongs(2)));
  }
  writeAll(dir.filePath(QStringLiteral("songlist.dat.tmp")), readAll(file()).left(20));
  SongListStore store(dir.path());
  const auto opened = store.open();
  EXPECT_EQ(opened.problem, ReadProblem::None);
  ASSERT_TRUE(opened.saved.has_value());
  EXPECT_EQ(opened.saved->songs.size(), 2u);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("songlist.dat.tmp"))));
}

// The window's saves go to the store's thread: changes that come faster
// than the disk are written as one, the latest; what was handed over is on
// the disk once finishWriting() returns, and at the latest when the store
// goes; a write that fails is told by a signal.
TEST_F(StoreTest, SavesHandedOverReachTheDiskTheLatestWinning) {
  {
    SongListStore store(dir.path());
    ASSERT_EQ(store.open().start, SongListStore::Start::Saving);
    for (int n = 1; n <= 40; ++n) ASSERT_TRUE(store.saveLater(someSongs(n)));
    EXPECT_TRUE(store.finishWriting());
    SavedSongList onDisk;
    ASSERT_EQ(queue::decodeSongList(readAll(file()), onDisk), ReadProblem::None);
    EXPECT_EQ(onDisk.songs, someSongs(40));
    for (int n = 41; n <= 60; ++n) store.saveLater(someSongs(n));
    store.saveShow("{\"format\":1}");
  }  // gone at once after its last change
  SongListStore again(dir.path());
  const SongListStore::Opened opened = again.open();
  ASSERT_TRUE(opened.saved.has_value());
  EXPECT_EQ(opened.saved->songs, someSongs(60));
  EXPECT_EQ(opened.show, QByteArray("{\"format\":1}"));

  // The folder gone under the running store.
  QSignalSpy failed(&again, &SongListStore::writeFailed);
  ASSERT_TRUE(dir.remove());
  EXPECT_TRUE(again.saveLater(someSongs(1)));
  EXPECT_FALSE(again.finishWriting());
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 10000));
  EXPECT_TRUE(failed.at(0).at(0).toString().contains(QStringLiteral("cannot be written")));
  EXPECT_FALSE(again.error().isEmpty());
}

// What the list keeps beside its songs: when each was queued, the key set
// for it, and the rotation of the tables.
TEST_F(StoreTest, TheRotationAndEachSongsKeyAndTimeComeBack) {
  SavedSongList list;
  list.lastChange = QDateTime::currentDateTimeUtc();
  list.songs = someSongs(3);
  list.songs[0].queuedAt = QDateTime::fromMSecsSinceEpoch(1765650000123, Qt::UTC);
  list.songs[1].key = -3;
  list.songs[2].key = 6;
  list.rotation.used = true;
  list.rotation.tables = {{QStringLiteral("t2"), QStringLiteral("T2"), false, true},
                          {QStringLiteral("booth a"), QStringLiteral("Booth A"), true, false},
                          {QStringLiteral("t1"), QStringLiteral("T1"), true, true}};
  SavedSongList read;
  ASSERT_EQ(queue::decodeSongList(queue::encodeSongList(list), read), ReadProblem::None);
  EXPECT_EQ(read.songs, list.songs);
  EXPECT_EQ(read.songs[0].queuedAt, list.songs[0].queuedAt);
  EXPECT_FALSE(read.songs[1].queuedAt.isValid());
  EXPECT_EQ(read.songs[0].key, std::nullopt);
  EXPECT_EQ(read.songs[1].key, -3);
  EXPECT_EQ(read.songs[2].key, 6);
  EXPECT_EQ(read.rotation, list.rotation);
}

// A list saved before the rotation was kept (format 1) is read as it was.
TEST_F(StoreTest, AListOfTheFirstFormatIsReadAsItWas) {
  QByteArray v1("MLVSONGS");
  const auto put32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    v1.append(b, 4);
  };
  const auto putText = [&](const QByteArray& text) {
    put32(quint32(text.size()));
    v1.append(text);
  };
  put32(1);  // format
  put32(0);  // flags
  char when[8];
  qToLittleEndian<qint64>(1765650000000, when);
  v1.append(when, 8);
  put32(2);
  for (int i = 1; i <= 2; ++i) {
    v1.append(char(i == 2 ? 1 : 0));
    putText(QByteArray::number(i));
    putText(test::childTable(i).toUtf8());
    putText(pathToBytes(test::childTitle(i)));
    putText(test::childPathBytes(i));
  }
  put32(quint32(crc32(0, reinterpret_cast<const Bytef*>(v1.constData()), uInt(v1.size()))));
  SavedSongList read;
  ASSERT_EQ(queue::decodeSongList(v1, read), ReadProblem::None);
  ASSERT_EQ(read.songs.size(), 2u);
  EXPECT_EQ(read.songs[0], song(test::childTable(1), test::childTitle(1), test::childPathBytes(1), false));
  EXPECT_EQ(read.songs[1], song(test::childTable(2), test::childTitle(2), test::childPathBytes(2), true));
  EXPECT_EQ(read.rotation, queue::RotationState{});
  EXPECT_EQ(read.lastChange.toMSecsSinceEpoch(), 1765650000000);
}

// Every way a file can be wrong: set aside, the list starts empty, the next
// save works.
TEST_F(StoreTest, FilesThatAreNotAListAreSetAside) {
  SavedSongList good;
  good.lastChange = QDateTime::currentDateTimeUtc();
  good.songs = someSongs(3);
  const QByteArray valid = queue::encodeSongList(good);
  QByteArray newer = valid;
  newer[8] = 3;  // format 3
  QByteArray flipped = valid;
  flipped[valid.size() - 30] = char(flipped[valid.size() - 30] ^ 0x10);  // in the last path
  struct Case {
    const char* name;
    QByteArray bytes;
    ReadProblem problem;
  };
  const Case cases[] = {
      {"empty", QByteArray(), ReadProblem::Truncated},
      {"half the magic", valid.left(4), ReadProblem::Truncated},
      {"header only", valid.left(20), ReadProblem::Truncated},
      {"cut in a row", valid.left(valid.size() - 30), ReadProblem::Truncated},
      {"no checksum", valid.left(valid.size() - 4), ReadProblem::Truncated},
      {"a flipped bit", flipped, ReadProblem::Damaged},
      {"something else", QByteArray("<html>not a list</html>"), ReadProblem::Damaged},
      {"trailing bytes", valid + "x", ReadProblem::Damaged},
      {"newer format", newer, ReadProblem::NewerFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedSongList read;
    EXPECT_EQ(queue::decodeSongList(c.bytes, read), c.problem);
    EXPECT_TRUE(read.songs.empty());

    writeAll(file(), c.bytes);
    QFile::remove(file() + QStringLiteral(".broken"));
    SongListStore store(dir.path());
    const auto opened = store.open();
    EXPECT_EQ(opened.start, SongListStore::Start::Saving);
    EXPECT_EQ(opened.problem, c.problem);
    EXPECT_FALSE(opened.saved.has_value());
    EXPECT_FALSE(store.restorable().has_value());
    EXPECT_EQ(opened.setAsideAs, file() + QStringLiteral(".broken"));
    EXPECT_EQ(readAll(file() + QStringLiteral(".broken")), c.bytes);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(store.save(someSongs(1)));
  }
  // A folder where the file should be is set aside as well.
  QFile::remove(file());
  ASSERT_TRUE(QDir().mkpath(file()));
  QFile::remove(file() + QStringLiteral(".broken"));
  SongListStore store(dir.path());
  const auto opened = store.open();
  EXPECT_EQ(opened.problem, ReadProblem::Unreadable);
  EXPECT_TRUE(QFileInfo(file() + QStringLiteral(".broken")).isDir());
  EXPECT_TRUE(store.save(someSongs(1)));
}

// Every prefix of a file and thousands of random damages: never a crash, never a list
// that is not the one written.
TEST_F(StoreTest, TruncatedAndFuzzedFilesNeverPassAsAList) {
  SavedSongList good;
  good.lastChange = QDateTime::currentDateTimeUtc();
  good.songs = someSongs(5);
  const QByteArray valid = queue::encodeSongList(good);
  SavedSongList read;
  ASSERT_EQ(queue::decodeSongList(valid, read), ReadProblem::None);
  for (qsizetype n = 0; n < valid.size(); ++n)
    EXPECT_NE(queue::decodeSongList(valid.left(n), read), ReadProblem::None) << n;
  QRandomGenerator random(20261213);
  for (int round = 0; round < 3000; ++round) {
    QByteArray bytes = valid;
    const int changes = 1 + int(random.bounded(4));
    for (int k = 0; k < changes; ++k) {
      const int at = int(random.bounded(int(bytes.size())));
      switch (random.bounded(3)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        case 1: bytes.remove(at, 1 + int(random.bounded(8))); break;
        default: bytes.insert(at, char(random.bounded(256))); break;
      }
    }
    const ReadProblem problem = queue::decodeSongList(bytes, read);
    if (bytes != valid) {
      EXPECT_NE(problem, ReadProblem::None) << round;
    }
  }
  // Lengths that claim more than the file holds.
  QByteArray huge = valid;
  huge[24] = char(0xFF);
  huge[25] = char(0x7F);  // a row count of 32767 with five rows behind it
  EXPECT_EQ(queue::decodeSongList(huge, read), ReadProblem::Truncated);
  huge[27] = char(0x7F);  // more rows than a list may hold
  EXPECT_EQ(queue::decodeSongList(huge, read), ReadProblem::Damaged);
}

// --- A child process killed while it writes ---

QString writerProgram() { return QStringLiteral(SONGLIST_WRITER); }

struct KillResult {
  int added = 0;   // songs the child reported saved
  int played = 0;  // the last song it reported played
};

// Runs the child until it reported `rows` songs, waits `extraUs` more, kills it.
KillResult runAndKill(const QString& mode, const QString& folder, int rows, int extraUs) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(writerProgram(), {mode, folder});
  EXPECT_TRUE(child.waitForStarted());
  KillResult result;
  QByteArray pending;
  auto readLines = [&] {
    pending += child.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> words = pending.left(end).split(' ');
      pending.remove(0, end + 1);
      if (words.size() != 2) continue;
      if (words[0] == "added") result.added = words[1].toInt();
      if (words[0] == "played") result.played = words[1].toInt();
    }
  };
  while (result.added < rows && child.state() == QProcess::Running) {
    child.waitForReadyRead(5000);
    readLines();
  }
  if (extraUs > 0) ::usleep(useconds_t(extraUs));
  child.kill();  // SIGKILL
  child.waitForFinished(10000);
  readLines();
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended before it was killed";
  return result;
}

// The saved list is complete: rows 1..n as the child added them, n at least
// what it reported saved and at most one more.
void expectCompleteList(const SavedSongList& list, const KillResult& killed) {
  const int n = int(list.songs.size());
  EXPECT_GE(n, killed.added);
  EXPECT_LE(n, killed.added + 1);
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE(i);
    const SavedSong& saved = list.songs[i - 1];
    EXPECT_EQ(saved.table, test::childTable(i));
    EXPECT_EQ(saved.title, test::childTitle(i));
    EXPECT_EQ(saved.path, test::childPathBytes(i));
    if (i < n || !test::childPlays(i)) {
      EXPECT_EQ(saved.played, test::childPlays(i));
    }
  }
  if (killed.played > 0 && killed.played <= n) {
    EXPECT_TRUE(list.songs[killed.played - 1].played);
  }
}

TEST(SongListKill, TheFileIsAlwaysACompleteList) {
  struct Moment {
    int rows;
    int extraUs;
  };
  // From before the first save to deep into a list, at odd offsets into a write.
  const Moment moments[] = {{0, 0},    {0, 3000},  {1, 0},     {1, 250},  {2, 700},  {5, 0},   {7, 1300},
                            {12, 90},  {20, 0},    {33, 2100}, {60, 450}, {90, 0},   {120, 3300}, {150, 777}};
  for (const Moment& m : moments) {
    SCOPED_TRACE(testing::Message() << "after " << m.rows << " rows + " << m.extraUs << " us");
    QTemporaryDir dir;
    const KillResult killed = runAndKill(QStringLiteral("store"), dir.path(), m.rows, m.extraUs);
    SongListStore store(dir.path());
    const SongListStore::Opened opened = store.open();
    EXPECT_EQ(opened.start, SongListStore::Start::Saving) << "the dead child's lock is gone";
    EXPECT_EQ(opened.problem, ReadProblem::None);
    if (!opened.saved) {
      EXPECT_EQ(killed.added, 0);
      continue;
    }
    EXPECT_FALSE(opened.saved->endedCleanly);
    expectCompleteList(*opened.saved, killed);
  }
}

// --- The main window ---

class WindowStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  static Services withSettings(Services services, const QString& file) {
    services.settingsFile = file;
    return services;
  }
  struct Run {
    explicit Run(const QString& folder, const QString& settings = QString()) : settingsFile(settings), store(folder) {
      form.quitApplication = [] {};
    }
    QString settingsFile;
    test::FakePlayerHost host;
    test::FakeDialogs dialogs;
    SongListStore store;
    test::RealServices formServices;
    Form1 form{withSettings(formServices.with(dialogs, host), settingsFile)};
    void add(int i) { form.songs().add({test::childTable(i), test::childTitle(i), test::childPathBytes(i)}); }
    int count() { return form.songs().count(); }
    bool red(int row) {
      return form.ListView1->model()->index(row - 1, 2).data(Qt::ForegroundRole).value<QColor>() == QColor(255, 0, 0);
    }
  };
  void expectRows(Form1& form, int n) {
    ASSERT_EQ(form.songs().count(), n);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(form.ListView1->model()->index(i - 1, 0).data().toString(), QString::number(i));
      EXPECT_EQ(form.songs().at(i - 1).table, test::childTable(i));
      EXPECT_EQ(form.songs().at(i - 1).path, test::childPathBytes(i));
    }
  }
  QTemporaryDir dir;
};

TEST_F(WindowStoreTest, RestoreAfterAKillThroughTheWindow) {
  const KillResult killed = runAndKill(QStringLiteral("window"), dir.path(), 25, 400);
  ASSERT_GE(killed.added, 25);

  Run run(dir.path());
  run.dialogs.yesNoAnswers = {true};
  run.form.useSongListStore(run.store);
  ASSERT_EQ(run.dialogs.questions.size(), 1u);
  EXPECT_EQ(run.dialogs.questionTitles[0], QStringLiteral("Restore Song List"));
  EXPECT_TRUE(run.dialogs.questionsYesByDefault[0]) << "Enter must not throw the list away";
  const int n = run.count();
  EXPECT_GE(n, killed.added);
  EXPECT_LE(n, killed.added + 1);
  const SavedSongList& saved = *run.store.restorable();
  EXPECT_EQ(run.dialogs.questions[0], QStringLiteral("Restore the song list from %1 (%2 songs)?")
                                          .arg(QLocale::system().toString(saved.lastChange.toLocalTime(),
                                                                          QLocale::ShortFormat))
                                          .arg(n));
  EXPECT_TRUE(run.dialogs.messages.empty());
  expectRows(run.form, n);
  for (int i = 1; i < n; ++i) EXPECT_EQ(run.red(i), test::childPlays(i)) << i;

  // The window shows the restored rows and goes on from them.
  run.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.form));
  run.form.ListView1->setFocus();
  QTest::keyClick(run.form.ListView1, Qt::Key_Home);
  QTest::keyClick(run.form.ListView1, Qt::Key_Down);
  EXPECT_EQ(run.form.Text7->text(), test::childTable(2));
  EXPECT_EQ(run.form.Text9->text(), displayPath(pathFromBytes(test::childPathBytes(2))));  // shown readably; played exactly below
  QTest::keyClick(run.form.ListView1, Qt::Key_Return);
  EXPECT_EQ(run.host.fake.calls.value(0), QStringLiteral("setURL:") + test::childPath(2));
  run.add(n + 1);
  EXPECT_EQ(run.form.ListView1->model()->index(n, 0).data().toString(), QString::number(n + 1));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("songlist.dat.broken"))));
}

// Killed in the middle of a night with tables taking turns: Yes brings the
// list back with its rotation as it was, holds and moves included.
TEST_F(WindowStoreTest, TheRotationComesBackWithTheListAfterAKill) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(writerProgram(), {QStringLiteral("rotation"), dir.path()});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray line;
  while (!line.endsWith('\n') && child.state() == QProcess::Running && child.waitForReadyRead(10000))
    line += child.readAllStandardOutput();
  child.kill();  // SIGKILL
  child.waitForFinished(10000);
  ASSERT_TRUE(line.startsWith("turns ")) << line.toStdString();
  const QString before = QString::fromUtf8(line.mid(6).trimmed());
  EXPECT_TRUE(before.contains(QStringLiteral("(T4)")));

  Run run(dir.path());
  run.dialogs.yesNoAnswers = {true};
  run.form.useSongListStore(run.store);
  ASSERT_EQ(run.count(), 12);
  QStringList names;
  for (const queue::Turn& turn : run.formServices.rotation.turns())
    names << (turn.held ? u'(' + turn.name + u')' : turn.name);
  EXPECT_EQ(names.join(u','), before);
  EXPECT_TRUE(run.formServices.rotation.state().used);
  // "Clear &List" clears it too.
  run.dialogs.yesNoAnswers = {true};
  run.form.Command3_Click();
  EXPECT_TRUE(run.formServices.rotation.state().tables.empty());
}

TEST_F(WindowStoreTest, NoStartsEmptyAndDiscards) {
  {
    Run crashed(dir.path());
    crashed.form.useSongListStore(crashed.store);
    for (int i = 1; i <= 3; ++i) crashed.add(i);
  }  // gone without a clean end
  Run run(dir.path());
  run.dialogs.yesNoAnswers = {false};
  run.form.useSongListStore(run.store);
  ASSERT_EQ(run.dialogs.questions.size(), 1u);
  EXPECT_EQ(run.count(), 0);
  EXPECT_FALSE(run.form.mRestore->isEnabled());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("songlist.dat"))));
}

TEST_F(WindowStoreTest, ACleanEndStartsEmptyAndTheMenuRestores) {
  {
    Run first(dir.path());
    first.form.useSongListStore(first.store);
    EXPECT_FALSE(first.form.mRestore->isEnabled());
    for (int i = 1; i <= 4; ++i) first.add(i);
    first.form.ListView1_ItemClick(3);
    first.form.ListView1_DblClick();
    // The night is over: every song sung, none loaded.
    for (int i = 0; i < 4; ++i) first.form.songs().markPlayed(i);
    first.form.Command1_Click();  // "&Exit"
  }
  Run run(dir.path());
  run.form.useSongListStore(run.store);
  EXPECT_TRUE(run.dialogs.questions.empty());
  EXPECT_EQ(run.count(), 0);
  ASSERT_TRUE(run.form.mRestore->isEnabled());
  run.form.mRestore->trigger();  // an empty list: no question
  EXPECT_TRUE(run.dialogs.questions.empty());
  expectRows(run.form, 4);
  EXPECT_TRUE(run.red(3));

  // On a list that is not empty it asks first.
  run.dialogs.yesNoAnswers = {true};  // clear
  run.form.Command3_Click();
  run.add(1);
  run.dialogs.yesNoAnswers = {false};
  run.form.mRestore->trigger();
  ASSERT_EQ(run.dialogs.questions.size(), 2u);
  EXPECT_EQ(run.dialogs.questionTitles[1], QStringLiteral("Restore Song List"));
  EXPECT_TRUE(run.dialogs.questions[1].startsWith(QStringLiteral("Replace the 1 song in the song list with the list from ")));
  EXPECT_EQ(run.count(), 1);
  // The cleared list is now the last list; Yes brings it back, and it is saved.
  run.dialogs.yesNoAnswers = {true};
  run.form.mRestore->trigger();
  expectRows(run.form, 4);
  ASSERT_TRUE(run.store.finishWriting());
  SavedSongList onDisk;
  ASSERT_EQ(queue::decodeSongList(readAll(dir.filePath(QStringLiteral("songlist.dat"))), onDisk), ReadProblem::None);
  EXPECT_EQ(onDisk.songs.size(), 4u);
  EXPECT_TRUE(onDisk.songs[2].played);
}

TEST_F(WindowStoreTest, EveryWayOfEndingMarksACleanEnd) {
  const std::pair<const char*, std::function<void(Form1&)>> ends[] = {
      {"&Exit button", [](Form1& f) { f.Command1->click(); }},
      {"&Exit menu item", [](Form1& f) { f.mExuit->trigger(); }},
      {"close box", [](Form1& f) { f.close(); }},
      {"none (a crash)", [](Form1&) {}},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    {
      Run run(dir.path());
      run.dialogs.yesNoAnswers = {false};
      run.form.useSongListStore(run.store);
      run.add(1);
      run.add(2);
      run.form.songs().markPlayed(0);
      run.form.songs().markPlayed(1);
      end(run.form);
    }
    SongListStore store(dir.path());
    const auto opened = store.open();
    ASSERT_TRUE(opened.saved.has_value());
    EXPECT_EQ(opened.saved->endedCleanly, std::string(name) != "none (a crash)");
    EXPECT_EQ(opened.saved->songs.size(), 2u);
  }
}

// "&Exit" in the middle of a song with songs waiting ends the program at
// once, and the next start offers the whole show back as after a crash:
// the list, the rotation, "Tables Take Turns" (a setting, kept whatever the
// end), and the player on the TV with its song where it stood.
TEST_F(WindowStoreTest, AnExitDuringTheShowOffersItAllBack) {
  const QString settings = dir.filePath(QStringLiteral("config/melvora.conf"));
  const QString data = dir.filePath(QStringLiteral("data"));
  {
    Run first(data, settings);
    first.form.useSongListStore(first.store);
    first.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.form));
    first.form.mTakeTurns->trigger();
    ASSERT_TRUE(first.form.mTakeTurns->isChecked());
    for (int i = 1; i <= 4; ++i) first.add(i);
    first.form.mPlayNext_Click();  // the first table's song plays
    first.host.now.url = test::childPath(1);
    first.host.now.position = 42.5;
    first.host.now.shown = true;
    first.host.now.fullScreen = true;
    QTest::mouseClick(first.form.Command1, Qt::LeftButton);  // "&Exit"
    EXPECT_TRUE(first.host.fake.calls.contains(QStringLiteral("close")));
  }
  {
    Run run(data, settings);
    EXPECT_TRUE(run.form.mTakeTurns->isChecked()) << "a setting, not part of the show";
    run.dialogs.yesNoAnswers = {true};
    run.form.useSongListStore(run.store);
    ASSERT_EQ(run.dialogs.questions.size(), 1u);
    EXPECT_TRUE(run.dialogs.questions[0].startsWith(QStringLiteral("Restore the song list from ")));
    expectRows(run.form, 4);
    EXPECT_TRUE(run.red(1));
    EXPECT_FALSE(run.red(2));
    EXPECT_TRUE(run.formServices.rotation.state().used);
    ASSERT_TRUE(run.formServices.rotation.next().has_value());
    EXPECT_EQ(run.formServices.rotation.next()->name, test::childTable(2));
    ASSERT_TRUE(run.host.restored.has_value());
    EXPECT_EQ(run.host.restored->url, test::childPath(1));
    EXPECT_EQ(run.host.restored->position, 42.5);
    EXPECT_TRUE(run.host.restored->shown);
    EXPECT_TRUE(run.host.restored->fullScreen);

    // Turned off, it stays off; a night that is over ends cleanly.
    run.form.mTakeTurns->trigger();
    for (int i = 0; i < 4; ++i) run.form.songs().markPlayed(i);
    run.host.now = NowPlaying{};
    run.form.Command1_Click();
  }
  Run after(data, settings);
  after.form.useSongListStore(after.store);
  EXPECT_FALSE(after.form.mTakeTurns->isChecked());
  EXPECT_TRUE(after.dialogs.questions.empty());
  EXPECT_EQ(after.count(), 0);
  EXPECT_TRUE(after.form.mRestore->isEnabled());
}

TEST_F(WindowStoreTest, ASecondCopySaysSoOnceAndSavesNothing) {
  Run first(dir.path());
  first.form.useSongListStore(first.store);
  first.add(1);
  ASSERT_TRUE(first.store.finishWriting());
  const QByteArray before = readAll(dir.filePath(QStringLiteral("songlist.dat")));
  Run second(dir.path());
  second.form.useSongListStore(second.store);
  ASSERT_EQ(second.dialogs.messages.size(), 1u);
  EXPECT_TRUE(second.dialogs.messages[0].text.contains(QStringLiteral("Another copy")));
  EXPECT_TRUE(second.dialogs.questions.empty());
  EXPECT_FALSE(second.form.mRestore->isEnabled());
  for (int i = 1; i <= 3; ++i) second.add(i);
  second.form.Command1_Click();
  QCoreApplication::processEvents();
  EXPECT_EQ(second.dialogs.messages.size(), 1u);
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("songlist.dat"))), before);
}

TEST_F(WindowStoreTest, ABrokenFileIsSetAsideWithAMessage) {
  writeAll(dir.filePath(QStringLiteral("songlist.dat")), QByteArray("MLVSONGS\x01\x00"));
  Run run(dir.path());
  run.form.useSongListStore(run.store);
  ASSERT_EQ(run.dialogs.messages.size(), 1u);
  EXPECT_TRUE(run.dialogs.messages[0].text.contains(QStringLiteral("set aside")));
  EXPECT_TRUE(run.dialogs.messages[0].text.contains(QStringLiteral("songlist.dat.broken")));
  EXPECT_TRUE(run.dialogs.questions.empty());
  EXPECT_EQ(run.count(), 0);
  run.add(1);
  ASSERT_TRUE(run.store.finishWriting());
  SavedSongList onDisk;
  EXPECT_EQ(queue::decodeSongList(readAll(dir.filePath(QStringLiteral("songlist.dat"))), onDisk), ReadProblem::None);
}

TEST_F(WindowStoreTest, AFailedSaveIsToldOnceAndTheListStillWorks) {
  const QString folder = dir.filePath(QStringLiteral("data"));
  Run run(folder);
  run.form.useSongListStore(run.store);
  run.add(1);
  ASSERT_TRUE(QDir(folder).removeRecursively());  // the folder is gone under the running program
  run.add(2);
  run.add(3);
  EXPECT_FALSE(run.store.finishWriting());
  // Told on the GUI thread once the store's thread found it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !run.dialogs.messages.empty(); }, 10000));
  run.add(4);
  run.store.finishWriting();
  QTest::qWait(50);
  ASSERT_EQ(run.dialogs.messages.size(), 1u);
  EXPECT_TRUE(run.dialogs.messages[0].text.startsWith(QStringLiteral("The song list could not be saved")));
  EXPECT_EQ(run.count(), 4);
}

TEST_F(WindowStoreTest, AFolderThatCannotBeMadeSaysSoAndTheListStillWorks) {
  writeAll(dir.filePath(QStringLiteral("plainfile")), "x");
  Run run(dir.filePath(QStringLiteral("plainfile/data")));
  run.form.useSongListStore(run.store);
  ASSERT_EQ(run.dialogs.messages.size(), 1u);
  EXPECT_TRUE(run.dialogs.messages[0].text.contains(QStringLiteral("cannot be saved")));
  run.add(1);
  EXPECT_EQ(run.count(), 1);
  EXPECT_FALSE(run.form.mRestore->isEnabled());

  // No data folder at all (no home to put it in).
  Run nowhere{QString()};
  nowhere.form.useSongListStore(nowhere.store);
  ASSERT_EQ(nowhere.dialogs.messages.size(), 1u);
  EXPECT_TRUE(nowhere.dialogs.messages[0].text.contains(QStringLiteral("no data folder")));
}

}  // namespace
}  // namespace melvora
