// The no-overwrite rename within one folder, both ways it can be done.
#include "platform/filerename.h"

#include "common/pathcodec.h"
#include "folderharness.h"
#include "support/rawnames.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace melvora::test {
namespace {

struct RenamerCase {
  const char* label;
  QString oldName;  // relative to the folder
  QString newName;  // relative to the folder; starting with "/" means as it stands
  RenameError error;
  QStringList after;  // snapshot of the folder afterwards
};

// The folder holds the files a and b (each holding its own name) and an
// empty folder sub.
const QStringList kUntouched = {QStringLiteral("a:a"), QStringLiteral("b:b"), QStringLiteral("sub/")};

std::vector<RenamerCase> renamerCases() {
  return {
      {"renames", QStringLiteral("a"), QStringLiteral("c"), RenameError::None,
       {QStringLiteral("b:b"), QStringLiteral("c:a"), QStringLiteral("sub/")}},
      {"same name is no change", QStringLiteral("a"), QStringLiteral("a"), RenameError::None, kUntouched},
      {"longest name", QStringLiteral("a"), QString(255, u'x'), RenameError::None,
       {QStringLiteral("b:b"), QStringLiteral("sub/"), QString(255, u'x') + QStringLiteral(":a")}},
      {"existing name", QStringLiteral("a"), QStringLiteral("b"), RenameError::TargetExists, kUntouched},
      {"existing folder name", QStringLiteral("a"), QStringLiteral("sub"), RenameError::TargetExists, kUntouched},
      {"old file missing", QStringLiteral("gone"), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"old name empty", QString(), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"old is a folder", QStringLiteral("sub"), QStringLiteral("c"), RenameError::SourceMissing, kUntouched},
      {"slash in new name", QStringLiteral("a"), QStringLiteral("sub/a"), RenameError::InvalidName, kUntouched},
      {"up and out", QStringLiteral("a"), QStringLiteral("../a"), RenameError::InvalidName, kUntouched},
      {"empty new name", QStringLiteral("a"), QString(), RenameError::InvalidName, kUntouched},
      {"dot", QStringLiteral("a"), QStringLiteral("."), RenameError::InvalidName, kUntouched},
      {"dot dot", QStringLiteral("a"), QStringLiteral(".."), RenameError::InvalidName, kUntouched},
      {"NUL", QStringLiteral("a"), QString::fromUtf16(u"c\0d", 3), RenameError::InvalidName, kUntouched},
      {"too long", QStringLiteral("a"), QString(256, u'x'), RenameError::InvalidName, kUntouched},
      {"too long in UTF-8 bytes", QStringLiteral("a"), QString(128, QChar(0xe9)), RenameError::InvalidName,
       kUntouched},
      {"another folder", QStringLiteral("a"), QStringLiteral("/tmp/a"), RenameError::OutsideFolder, kUntouched},
  };
}

class RenamerTable : public ::testing::TestWithParam<PosixFileRenamer::Method> {};

TEST_P(RenamerTable, NeverOverwritesNeverLeavesTheFolder) {
  for (const RenamerCase& c : renamerCases()) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FolderHarness::makeFile(dir.path(), QStringLiteral("a"));
    FolderHarness::makeFile(dir.path(), QStringLiteral("b"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString folder = dir.path() + u'/';

    PosixFileRenamer renamer(GetParam());
    const QString newPath = c.newName.startsWith(u'/') ? c.newName : folder + c.newName;
    const RenameResult result = renamer.rename(folder + c.oldName, newPath);

    EXPECT_EQ(result.error, c.error) << result.reason.toStdString();
    EXPECT_EQ(result.ok(), result.reason.isEmpty()) << result.reason.toStdString();
    EXPECT_EQ(FolderHarness::snapshot(dir.path()), c.after);
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/sub")).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rename, RenamerTable,
                         ::testing::Values(PosixFileRenamer::Method::Auto, PosixFileRenamer::Method::LinkOnly),
                         [](const auto& info) {
                           return info.param == PosixFileRenamer::Method::Auto ? "Auto" : "LinkOnly";
                         });

// Names copied from Windows in Latin-1 reach the disk again byte for byte,
// as the old name and inside the new one.
TEST_P(RenamerTable, NamesThatAreNotUtf8StayByteExact) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(makeRawFile(dir.path(), "caf\xe9 song.avi", "song"));
  const QString folder = dir.path() + u'/';
  PosixFileRenamer renamer(GetParam());

  RenameResult result =
      renamer.rename(folder + pathFromBytes("caf\xe9 song.avi"), folder + pathFromBytes("20000 - caf\xe9 song.avi"));
  ASSERT_TRUE(result.ok()) << result.reason.toStdString();
  EXPECT_EQ(rawNames(dir.path()), QList<QByteArray>{"20000 - caf\xe9 song.avi"});
  EXPECT_EQ(rawContent(dir.path(), "20000 - caf\xe9 song.avi"), "song");

  // A clash names the file readably.
  ASSERT_TRUE(makeRawFile(dir.path(), "na\xefve.avi", "other"));
  result =
      renamer.rename(folder + pathFromBytes("20000 - caf\xe9 song.avi"), folder + pathFromBytes("na\xefve.avi"));
  EXPECT_EQ(result.error, RenameError::TargetExists);
  EXPECT_EQ(result.reason, QString::fromUtf8("a file named \"na\u00efve.avi\" exists already"));
  EXPECT_EQ(rawNames(dir.path()), (QList<QByteArray>{"20000 - caf\xe9 song.avi", "na\xefve.avi"}));
  removeRawNames(dir.path());
}

// Two names of one file (a hard link) are two files to the user: renaming
// one onto the other is a clash, not a change of spelling.
TEST_P(RenamerTable, AHardLinkIsNoChangeOfSpelling) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  FolderHarness::makeFile(dir.path(), QStringLiteral("a"));
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("b"))).constData()),
            0);
  PosixFileRenamer renamer(GetParam());
  const RenameResult result = renamer.rename(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b")));
  EXPECT_EQ(result.error, RenameError::TargetExists) << result.reason.toStdString();
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), QStringList({QStringLiteral("a:a"), QStringLiteral("b:a")}));
}

// The way a change of letter case is made on a volume that ignores case:
// through a temporary name, back under the old name when the new one is
// taken, and nothing left behind either way.
TEST(RenameThroughTemporary, ChangesTheSpellingOrGoesBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  FolderHarness::makeFile(dir.path(), QStringLiteral("love song.avi"));
  RenameResult result =
      renameThroughTemporary(dir.filePath(QStringLiteral("love song.avi")),
                             dir.filePath(QStringLiteral("Love Song.avi")));
  EXPECT_TRUE(result.ok()) << result.reason.toStdString();
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), QStringList{QStringLiteral("Love Song.avi:love song.avi")});

  FolderHarness::makeFile(dir.path(), QStringLiteral("LOVE SONG.avi"));
  result = renameThroughTemporary(dir.filePath(QStringLiteral("Love Song.avi")),
                                  dir.filePath(QStringLiteral("LOVE SONG.avi")));
  EXPECT_EQ(result.error, RenameError::TargetExists);
  EXPECT_EQ(result.reason, u"a file named \"LOVE SONG.avi\" exists already");
  EXPECT_EQ(FolderHarness::snapshot(dir.path()),
            QStringList({QStringLiteral("LOVE SONG.avi:LOVE SONG.avi"),
                         QStringLiteral("Love Song.avi:love song.avi")}));
}

// A real vfat volume, where the machine lets the test mount one: a change of
// letter case is a rename, not "exists already", and a real clash still is.
TEST(RenameOnVfat, ACaseOnlyRenameSucceeds) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a vfat image needs root";
  const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"),
                                                      {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  if (mkfs.isEmpty()) GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString image = dir.filePath(QStringLiteral("stick.img"));
  {
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(8 * 1024 * 1024));
  }
  ASSERT_EQ(QProcess::execute(mkfs, {QStringLiteral("-n"), QStringLiteral("SONGS"), image}), 0);
  const QString mount = dir.filePath(QStringLiteral("mnt"));
  ASSERT_TRUE(QDir().mkpath(mount));
  QProcess mounter;
  mounter.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mount});
  if (!mounter.waitForFinished(20000) || mounter.exitStatus() != QProcess::NormalExit || mounter.exitCode() != 0)
    GTEST_SKIP() << "this machine does not allow a loop mount of vfat: "
                 << mounter.readAllStandardError().trimmed().toStdString();
  struct Unmount {
    QString at;
    ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
  } unmount{mount};

  FolderHarness::makeFile(mount, QStringLiteral("love song.avi"));
  FolderHarness::makeFile(mount, QStringLiteral("other.avi"));
  const struct {
    PosixFileRenamer::Method method;
    QString from, to;
  } steps[] = {
      {PosixFileRenamer::Method::Auto, QStringLiteral("love song.avi"), QStringLiteral("Love Song.avi")},
      {PosixFileRenamer::Method::LinkOnly, QStringLiteral("Love Song.avi"), QStringLiteral("LOVE SONG.avi")},
  };
  for (const auto& step : steps) {
    const RenameResult result = PosixFileRenamer(step.method).rename(mount + u'/' + step.from, mount + u'/' + step.to);
    // vfat has no hard links, so the second way may refuse; it must never clash.
    if (step.method == PosixFileRenamer::Method::LinkOnly && result.error == RenameError::Failed) continue;
    EXPECT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_TRUE(rawNames(mount).contains(pathToBytes(step.to)));
  }
  const RenameResult clash =
      PosixFileRenamer().rename(mount + QStringLiteral("/other.avi"), mount + QStringLiteral("/LOVE song.AVI"));
  EXPECT_EQ(clash.error, RenameError::TargetExists);
  EXPECT_EQ(rawNames(mount).size(), 2);
}

}  // namespace
}  // namespace melvora::test
