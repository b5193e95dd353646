// The library builder on real temporary trees: a build with its progress
// and report, a refresh, files added, removed and renamed while it follows
// the folders (by inotify, and by rescans when the tree is over the watch
// budget), an unreadable folder, and builds stopped half way; and songs'
// ids from one start of the program to the next (each start a process).
#include "library/librarybuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace melvora {
namespace {

class Tree {
 public:
  Tree() {
    EXPECT_TRUE(dir_.isValid());
    chmod(QFile::encodeName(dir_.path()).constData(), 0755);
  }
  QString root() const { return dir_.path(); }
  QString at(const QString& relative) const { return dir_.path() + u'/' + relative; }
  void file(const QString& relative) const {
    QDir().mkpath(QFileInfo(at(relative)).path());
    QFile f(at(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void remove(const QString& relative) const { ASSERT_TRUE(QFile::remove(at(relative))); }
  void rename(const QString& from, const QString& to) const { ASSERT_TRUE(QFile::rename(at(from), at(to))); }

 private:
  QTemporaryDir dir_;
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

QSet<QString> displaysOf(const SongCatalog& catalog) {
  QSet<QString> out;
  for (std::size_t i = 0; i < catalog.size(); ++i) out.insert(catalog.displayText(i));
  return out;
}

QString shown(const char* artist, const char* title) {
  return QString::fromUtf8(artist) + QStringLiteral(" \u2013 ") + QString::fromUtf8(title);
}

LibraryBuilder::Options quick(std::size_t watchBudget) {
  LibraryBuilder::Options options;
  options.watchBudget = watchBudget;
  options.settleMs = 100;
  options.burstMs = 1000;
  options.rescanMs = 3600 * 1000;
  options.progressEveryMs = 0;
  // On a machine busy with other work an idle thread may wait for seconds;
  // what is checked here does not depend on the priority.
  options.idlePriority = false;
  return options;
}

// A small karaoke collection: a pair, a zip, songs in nested folders, a
// picture without its sound, a link back to a folder of the library, a
// stick's trash and macOS's companion files.
void fill(const Tree& t) {
  t.file(QStringLiteral(".Trash-1000/files/Deleted - Song.mp4"));
  t.file(QStringLiteral("Pop/._ABBA - Waterloo.mp4"));
  t.file(QStringLiteral("Pop/Queen - Bohemian Rhapsody.cdg"));
  t.file(QStringLiteral("Pop/Queen - Bohemian Rhapsody.mp3"));
  t.file(QStringLiteral("Pop/ABBA - Waterloo.mp4"));
  t.file(QStringLiteral("Rock/SC8123-05 - AC-DC - Highway To Hell.zip"));
  t.file(QStringLiteral("Rock/cover.jpg"));
  t.file(QStringLiteral("Rock/Lone - Picture.cdg"));
  t.file(QStringLiteral("Rock/Deep/Lorde - Royals.mkv"));
  ASSERT_EQ(symlink(QFile::encodeName(t.at(QStringLiteral("Pop"))).constData(),
                    QFile::encodeName(t.at(QStringLiteral("Rock/again"))).constData()),
            0);
}

const QSet<QString> kFilled = {shown("Queen", "Bohemian Rhapsody"), shown("ABBA", "Waterloo"),
                               shown("AC-DC", "Highway To Hell"), shown("Lorde", "Royals")};

struct Watcher {
  explicit Watcher(LibraryBuilder& builder) {
    QObject::connect(&builder, &LibraryBuilder::built, [this](const LibraryBuildReport& report) {
      ++builds;
      last = report;
    });
    QObject::connect(&builder, &LibraryBuilder::progress, [this](qint64 files) { progress.push_back(files); });
  }
  int builds = 0;
  LibraryBuildReport last;
  std::vector<qint64> progress;
};

TEST(LibraryBuilder, BuildsInTheBackgroundWithProgressAndReport) {
  Tree t;
  fill(t);
  LibraryBuilder builder(quick(100000));
  Watcher seen(builder);
  ASSERT_TRUE(builder.catalog());
  EXPECT_EQ(builder.catalog()->size(), 0u);
  // A folder listed twice (once inside another) and a missing one.
  builder.setSources({t.root(), t.at(QStringLiteral("Pop")), t.at(QStringLiteral("gone"))}, defaultNamingPatterns());
  EXPECT_TRUE(builder.isBuilding());
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 1; }));
  EXPECT_FALSE(builder.isBuilding());
  EXPECT_EQ(displaysOf(*builder.catalog()), kFilled);
  EXPECT_EQ(builder.catalog()->size(), 4u);  // each real folder once
  const LibraryBuildReport& report = builder.lastReport();
  EXPECT_EQ(report.songs, 4u);
  EXPECT_EQ(report.files, 8);  // the trash left out
  EXPECT_EQ(report.lonePictures, 1u);
  ASSERT_EQ(report.problemCount, 1);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].folder, t.at(QStringLiteral("gone")));
  EXPECT_FALSE(report.problems[0].reason.isEmpty());
  // A missing folder may come later (a stick): rescans, not only inotify.
  EXPECT_FALSE(report.followingChanges);
  ASSERT_FALSE(seen.progress.empty());
  EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
  EXPECT_LE(seen.progress.back(), report.files);
  EXPECT_GT(seen.progress.back(), 0);
}

TEST(LibraryBuilder, RefreshBuildsAgainAndKeepsIds) {
  Tree t;
  fill(t);
  LibraryBuilder builder(quick(0));  // no watching: only a refresh looks again
  Watcher seen(builder);
  builder.setSources({t.root()}, defaultNamingPatterns());
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 1; }));
  const std::shared_ptr<const SongCatalog> before = builder.catalog();
  EXPECT_FALSE(seen.last.followingChanges);
  const std::size_t queen = *before->search(QStringLiteral("queen"), 1).begin();
  t.file(QStringLiteral("Pop/Added - Song.mp4"));
  builder.refresh();
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 2; }));
  const std::shared_ptr<const SongCatalog> after = builder.catalog();
  EXPECT_EQ(displaysOf(*after), kFilled + QSet<QString>{shown("Added", "Song")});
  EXPECT_EQ(displaysOf(*before), kFilled);  // a reader keeps its catalog
  const std::optional<std::size_t> again = after->find(before->id(queen));
  ASSERT_TRUE(again);
  EXPECT_EQ(after->path(*again), before->path(queen));
  // A refresh during a build runs one more build after it.
  builder.refresh();
  builder.refresh();
  ASSERT_TRUE(waitUntil([&] { return seen.builds >= 3 && !builder.isBuilding(); }));
  EXPECT_LE(seen.builds, 4);
}

TEST(LibraryBuilder, FollowsFilesAddedRemovedAndRenamed) {
  Tree t;
  fill(t);
  LibraryBuilder builder(quick(100000));
  Watcher seen(builder);
  builder.setSources({t.root()}, defaultNamingPatterns());
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 1; }));
  EXPECT_TRUE(seen.last.followingChanges);
  const auto shows = [&](const QSet<QString>& wanted) {
    return waitUntil([&] { return displaysOf(*builder.catalog()) == wanted; });
  };
  QSet<QString> wanted = kFilled;

  t.file(QStringLiteral("Pop/Added - Song.mp4"));
  wanted.insert(shown("Added", "Song"));
  EXPECT_TRUE(shows(wanted)) << "added";

  t.remove(QStringLiteral("Pop/ABBA - Waterloo.mp4"));
  wanted.remove(shown("ABBA", "Waterloo"));
  EXPECT_TRUE(shows(wanted)) << "removed";

  t.rename(QStringLiteral("Rock/Deep/Lorde - Royals.mkv"), QStringLiteral("Rock/Deep/Lorde - Team.mkv"));
  wanted.remove(shown("Lorde", "Royals"));
  wanted.insert(shown("Lorde", "Team"));
  EXPECT_TRUE(shows(wanted)) << "renamed";

  // A pair's sound goes: its picture alone is no song.
  t.remove(QStringLiteral("Pop/Queen - Bohemian Rhapsody.mp3"));
  wanted.remove(shown("Queen", "Bohemian Rhapsody"));
  EXPECT_TRUE(shows(wanted)) << "pair broken";

  // A new folder, and songs put in it at once: the new folder is watched
  // from the next build, and what came before is caught too.
  t.file(QStringLiteral("New/Inner/One - First.mp4"));
  wanted.insert(shown("One", "First"));
  EXPECT_TRUE(shows(wanted)) << "new folder";
  t.file(QStringLiteral("New/Inner/Two - Second.mp4"));
  wanted.insert(shown("Two", "Second"));
  EXPECT_TRUE(shows(wanted)) << "into the new folder";
  EXPECT_TRUE(seen.last.followingChanges);
}

TEST(LibraryBuilder, RescansWhenTheTreeIsOverTheWatchBudget) {
  Tree t;
  fill(t);
  LibraryBuilder::Options options = quick(2);  // five folders
  options.rescanMs = 300;
  LibraryBuilder builder(options);
  Watcher seen(builder);
  builder.setSources({t.root()}, defaultNamingPatterns());
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 1; }));
  EXPECT_FALSE(seen.last.followingChanges);
  t.file(QStringLiteral("Rock/Deep/Later - Song.mp4"));
  EXPECT_TRUE(waitUntil([&] { return displaysOf(*builder.catalog()).contains(shown("Later", "Song")); }));
}

// Permissions do not stop root, so as root the check runs in a child that
// has given up its privileges.
TEST(LibraryBuilder, UnreadableFolderIsReportedAndTheRestBuilt) {
  Tree t;
  fill(t);
  t.file(QStringLiteral("Locked/Hidden - Song.mp4"));
  ASSERT_EQ(chmod(QFile::encodeName(t.at(QStringLiteral("Locked"))).constData(), 0), 0);
  const auto check = [&] {
    LibraryBuilder builder(quick(100000));
    Watcher seen(builder);
    builder.setSources({t.root()}, defaultNamingPatterns());
    EXPECT_TRUE(waitUntil([&] { return seen.builds == 1; }));
    EXPECT_EQ(displaysOf(*builder.catalog()), kFilled);
    ASSERT_EQ(seen.last.problems.size(), 1u);
    EXPECT_EQ(seen.last.problems[0].folder, t.at(QStringLiteral("Locked")));
    EXPECT_EQ(seen.last.problems[0].reason, qt_error_string(EACCES));
  };
  if (geteuid() != 0) {
    check();
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      check();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged checks failed (see above)";
  }
  chmod(QFile::encodeName(t.at(QStringLiteral("Locked"))).constData(), 0755);
}

// New folders stop the running build; a builder destroyed while building
// leaves nothing behind.
TEST(LibraryBuilder, BuildsStoppedHalfWay) {
  Tree big;
  for (int i = 0; i < 300; ++i) big.file(QStringLiteral("Artist %1/Artist %1 - Song.mp4").arg(i));
  Tree small;
  small.file(QStringLiteral("Only - One.mp4"));
  {
    LibraryBuilder builder(quick(100000));
    Watcher seen(builder);
    builder.setSources({big.root()}, defaultNamingPatterns());
    builder.setSources({small.root()}, defaultNamingPatterns());
    ASSERT_TRUE(waitUntil([&] { return seen.builds >= 1 && !builder.isBuilding(); }));
    EXPECT_EQ(displaysOf(*builder.catalog()), QSet<QString>{shown("Only", "One")});
    EXPECT_EQ(seen.last.songs, 1u);
  }
  for (int round = 0; round < 3; ++round) {
    LibraryBuilder builder(quick(100000));
    builder.setSources({big.root()}, defaultNamingPatterns());
    QCoreApplication::processEvents();
  }
}

// One start of the program as far as songs' ids go, in a process of its
// own (run by the test below): the installation's key from the folder
// MELVORA_TEST_KEYS, the library built from MELVORA_TEST_SONGS, and a line
// "id path" per song written to MELVORA_TEST_IDS.
TEST(SongIdsOneStart, WritesTheIds) {
  const QString keys = qEnvironmentVariable("MELVORA_TEST_KEYS");
  if (keys.isEmpty()) GTEST_SKIP() << "a start that SongIds.KeptOverRestartsWhileTheFileIsThere makes";
  QString error;
  ASSERT_TRUE(useSongIdKey(songIdKeyIn(keys, &error)));
  EXPECT_EQ(error, QString());
  LibraryBuilder builder(quick(0));
  Watcher seen(builder);
  builder.setSources({qEnvironmentVariable("MELVORA_TEST_SONGS")}, defaultNamingPatterns());
  ASSERT_TRUE(waitUntil([&] { return seen.builds == 1; }));
  const std::shared_ptr<const SongCatalog> catalog = builder.catalog();
  QFile out(qEnvironmentVariable("MELVORA_TEST_IDS"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  for (std::size_t i = 0; i < catalog->size(); ++i)
    out.write(catalog->id(i).text() + ' ' + catalog->pathBytes(i) + '\n');
}

// A song keeps its id while its file is there, from one start to the next
// (they used to change at every start); a removed file's id names nothing;
// another installation's ids are others.
TEST(SongIds, KeptOverRestartsWhileTheFileIsThere) {
  Tree t;
  fill(t);
  QTemporaryDir data;
  QTemporaryDir otherData;
  ASSERT_TRUE(data.isValid() && otherData.isValid());
  int run = 0;
  const auto start = [&](const QString& keys) {
    const QString ids = data.filePath(QStringLiteral("ids-%1.txt").arg(++run));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELVORA_TEST_KEYS"), keys);
    env.insert(QStringLiteral("MELVORA_TEST_SONGS"), t.root());
    env.insert(QStringLiteral("MELVORA_TEST_IDS"), ids);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=SongIdsOneStart.*")});
    EXPECT_TRUE(child.waitForFinished(240000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    QMap<QByteArray, QByteArray> idOf;  // by path
    QFile file(ids);
    if (file.open(QIODevice::ReadOnly))
      for (const QByteArray& line : file.readAll().split('\n'))
        if (line.size() > 33) idOf.insert(line.mid(33), line.left(32));
    return idOf;
  };
  const auto first = start(data.path());
  ASSERT_EQ(first.size(), kFilled.size());
  EXPECT_EQ(QFile::permissions(data.filePath(QStringLiteral("song-ids.key"))),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  QByteArray waterloo;
  for (const QByteArray& path : first.keys())
    if (path.endsWith("/ABBA - Waterloo.mp4")) waterloo = path;
  ASSERT_FALSE(waterloo.isEmpty());
  t.remove(QStringLiteral("Pop/ABBA - Waterloo.mp4"));
  const auto second = start(data.path());
  ASSERT_EQ(second.size(), kFilled.size() - 1);
  for (auto song = second.constBegin(); song != second.constEnd(); ++song)
    EXPECT_EQ(song.value(), first.value(song.key())) << song.key().toStdString();
  const QList<QByteArray> secondIds = second.values();
  EXPECT_FALSE(secondIds.contains(first.value(waterloo)));
  const auto other = start(otherData.path());
  for (auto song = other.constBegin(); song != other.constEnd(); ++song)
    EXPECT_NE(song.value(), first.value(song.key()));

  // A folder that cannot keep a key: one for this run alone, and why.
  QString error;
  const QByteArray once = songIdKeyIn(t.at(QStringLiteral("Rock/cover.jpg/keys")), &error);
  EXPECT_EQ(once.size(), 16);
  EXPECT_TRUE(error.contains(QStringLiteral("cover.jpg"))) << error.toStdString();
  EXPECT_NE(songIdKeyIn(t.at(QStringLiteral("Rock/cover.jpg/keys"))), once);
}

}  // namespace
}  // namespace melvora
