// The detached program start and the normal-file test, on real files.
#include "platform/process.h"
#include "tests/about/scripts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// normalFileExists counts a regular file, and a symlink to one, as existing. A dot-named file, a
// folder, a missing path, a dangling link and an empty path do not count.
TEST(NormalFileExists, OnlyVisibleRegularFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  // The temporary QFile creates an empty file and closes it when it is destroyed at the end of the
  // statement.
  QFile(path("plain.exe")).open(QIODevice::WriteOnly);
  QFile(path(".hidden")).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  ASSERT_TRUE(QFile::link(path("plain.exe"), path("link")));
  ASSERT_TRUE(QFile::link(path("gone"), path("dangling")));

  struct Case {
    QString path;
    bool exists;
  };
  const Case cases[] = {
      {path("plain.exe"), true}, {path("link"), true},      {path(".hidden"), false}, {path("folder"), false},
      {path("missing"), false},  {path("dangling"), false}, {QString(), false},
  };
  SystemProcessServices processes;
  for (const Case& c : cases) EXPECT_EQ(processes.normalFileExists(c.path), c.exists) << c.path.toStdString();
}

// The script's name holds ';', '$(...)' and quotes. A shell would split it and run the touch
// commands. Run directly, only the script runs, leaving exactly the script and its marker in the
// folder.
TEST(StartDetached, RunsTheNamedFileWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A name a shell would split, substitute and run twice over.
  const QString program = dir.filePath(QStringLiteral("run me; touch injected $(touch injected2) 'x'"));
  const QString marker = dir.filePath(QStringLiteral("ran"));
  ASSERT_TRUE(test::writeMarkerScript(program, marker));

  SystemProcessServices processes;
  EXPECT_TRUE(processes.startDetached(program));
  EXPECT_TRUE(test::waitForFile(marker));
  const QStringList entries = QDir(dir.path()).entryList(QDir::Files);
  EXPECT_EQ(entries.size(), 2) << entries.join(u',').toStdString();
  // A touch run by a shell would work in the test's current folder, not in dir, so that folder is
  // checked as well.
  EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("injected"))));
}

// An empty path, a missing file, a non-executable script and a folder must each be refused. The
// marker staying absent shows nothing ran.
TEST(StartDetached, FailsPlainlyWhenNothingCanRun) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath(QStringLiteral("ran"));
  const QString notExecutable = dir.filePath(QStringLiteral("plain"));
  ASSERT_TRUE(test::writeMarkerScript(notExecutable, marker, false));
  const QString folder = dir.filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

  SystemProcessServices processes;
  for (const QString& path : {QString(), dir.filePath(QStringLiteral("missing")), notExecutable, folder})
    EXPECT_FALSE(processes.startDetached(path)) << path.toStdString();
  EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
}  // namespace melvora
