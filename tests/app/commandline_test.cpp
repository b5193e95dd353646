// The command line without windows: what each line asks for (print, refuse
// or start, with which path), and what a path on it opens on the disk.
#include "app/commandline.h"
#include "common/appinfo.h"
#include "common/pathcodec.h"

#include "tests/support/rawnames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace melvora::app {
namespace {

using Action = CommandLine::Action;

// Builds the argument list as the program receives it, with the program's path first, so
// parseCommandLine sees the given words from the second slot on.
QStringList line(std::initializer_list<const char*> words) {
  QStringList arguments{QStringLiteral("/usr/bin/melvora")};
  for (const char* word : words) arguments << QString::fromUtf8(word);
  return arguments;
}

// One command line and what it must yield: path is checked only for Start, and mention only for
// Print and Refuse.
struct LineCase {
  std::initializer_list<const char*> words;
  Action action;
  int exitCode;
  const char* path;     // Start: the path handed on
  const char* mention;  // Print/Refuse: a piece the text must hold
};

TEST(CommandLineParse, EachLineAsksForItsAction) {
  // The version reply is exactly "melvora ", the version text and a newline, and each version case
  // must contain all of it.
  const QByteArray version = (QStringLiteral("melvora ") + versionText() + u'\n').toUtf8();
  // Start and Print end with exit code 0, and Refuse ends with kUsageExitCode. Help wins over a
  // file beside it, and the version still prints beside a file. Any unknown option turns the whole
  // line into a refusal, and "-platform" without its value and a second file are refused too.
  const LineCase cases[] = {
      {{}, Action::Start, 0, "", nullptr},
      {{"Songs/Blue Lantern.avi"}, Action::Start, 0, "Songs/Blue Lantern.avi", nullptr},
      {{"/media/karaoke"}, Action::Start, 0, "/media/karaoke", nullptr},
      // After "--" a name that looks like an option is a file.
      {{"--", "--help"}, Action::Start, 0, "--help", nullptr},
      {{"--", "-v"}, Action::Start, 0, "-v", nullptr},
      // The window system's own options pass to the application object.
      {{"-platform", "offscreen", "Songs"}, Action::Start, 0, "Songs", nullptr},
      {{"-style", "Fusion", "-reverse"}, Action::Start, 0, "", nullptr},
      {{"--help"}, Action::Print, 0, nullptr, "Usage: melvora [options] [file-or-folder]\n"},
      {{"-h"}, Action::Print, 0, nullptr, "Usage: melvora "},
      {{"-?"}, Action::Print, 0, nullptr, "Usage: melvora "},
      {{"Songs", "--help"}, Action::Print, 0, nullptr, "Usage: melvora "},
      {{"--version"}, Action::Print, 0, nullptr, version.constData()},
      {{"-v"}, Action::Print, 0, nullptr, version.constData()},
      {{"--version", "a.avi"}, Action::Print, 0, nullptr, version.constData()},
      {{"--frobnicate"}, Action::Refuse, kUsageExitCode, nullptr, "frobnicate"},
      {{"-x", "a.avi"}, Action::Refuse, kUsageExitCode, nullptr, "'x'"},
      // A known option is no excuse for an unknown one beside it.
      {{"--help", "--frobnicate"}, Action::Refuse, kUsageExitCode, nullptr, "frobnicate"},
      {{"--version=3"}, Action::Refuse, kUsageExitCode, nullptr, "version"},
      {{"-platform"}, Action::Refuse, kUsageExitCode, nullptr, "platform"},
      {{"a.avi", "b.avi"}, Action::Refuse, kUsageExitCode, nullptr, "one file or folder"},
  };
  for (const LineCase& c : cases) {
    const QStringList arguments = line(c.words);
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const CommandLine got = parseCommandLine(arguments);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.exitCode, c.exitCode);
    // Starting carries a path and no text; printing and refusing carry text that ends in a
    // newline, and no path.
    if (c.action == Action::Start) {
      EXPECT_EQ(got.path, QString::fromUtf8(c.path));
      EXPECT_TRUE(got.text.isEmpty());
    } else {
      EXPECT_TRUE(got.path.isEmpty());
      EXPECT_TRUE(got.text.contains(QString::fromUtf8(c.mention))) << got.text.toStdString();
      EXPECT_TRUE(got.text.endsWith(u'\n'));
    }
    // A refusal names the program first and points the user at the help option.
    if (c.action == Action::Refuse) {
      EXPECT_TRUE(got.text.startsWith(QStringLiteral("melvora: "))) << got.text.toStdString();
      EXPECT_TRUE(got.text.contains(QStringLiteral("melvora --help")));
    }
  }
}

// The help text names this program's options and argument, but none of the window system's options
// and none of the placeholders a generic help would print.
TEST(CommandLineParse, HelpNamesEveryOptionAndHidesTheWindowSystemOnes) {
  const QString help = parseCommandLine(line({"--help"})).text;
  for (const char* shown : {"--help", "--version", "file-or-folder", "karaoke"})
    EXPECT_TRUE(help.contains(QString::fromUtf8(shown))) << shown;
  for (const char* hidden : {"platform", "stylesheet", "<executable_name>", "help-all"})
    EXPECT_FALSE(help.contains(QString::fromUtf8(hidden))) << hidden;
}

TEST(CommandLineParse, ANameThatIsNotUtf8ReachesTheDiskByteForByte) {
  // The file name holds a byte that is not valid UTF-8, so it goes in as raw argv bytes and must
  // come back out of pathToBytes unchanged.
  const char* argv[] = {"melvora", "/songs/Caf\xe9 Ol\xe9.avi"};
  const CommandLine got = parseCommandLine(argumentsFromBytes(2, argv));
  ASSERT_EQ(got.action, Action::Start);
  EXPECT_EQ(pathToBytes(got.path), QByteArray("/songs/Caf\xe9 Ol\xe9.avi"));
}

// Each test gets a fresh temporary root holding Songs/Duets and an empty Songs/Blue Lantern.avi.
class OpenTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Songs/Duets")));
    QFile song(root + QStringLiteral("/Songs/Blue Lantern.avi"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
  }
  void TearDown() override {
    // The current folder belongs to the whole process, so a test that moves it sets
    // previousFolder, and the folder is put back here before the temporary root goes away.
    if (!previousFolder.isEmpty()) {
      ASSERT_TRUE(QDir::setCurrent(previousFolder));
    }
    // TearDown runs before the members are destroyed, so this happens while dir still exists.
    test::removeRawNames(root);
  }

  QTemporaryDir dir;
  QString root;
  QString previousFolder;
};

TEST_F(OpenTargetTest, FoldersAndFilesOpenWhereTheyAre) {
  using Kind = OpenTarget::Kind;
  const QString songs = root + QStringLiteral("/Songs");
  // The link's target is relative, so it resolves from root to the song in Songs.
  ASSERT_EQ(::symlink("Songs/Blue Lantern.avi", pathToBytes(root + QStringLiteral("/Linked.avi")).constData()), 0);
  struct Case {
    QString path;
    Kind kind;
    QString folder;
    QString fileName;
  };
  // Trailing slashes, "." and ".." are cleaned away, and "/" stays "/". The link is reported in
  // root under its own name, not in Songs where it points. An empty path asks for nothing, and no
  // case here carries a message.
  const Case cases[] = {
      {songs, Kind::Folder, songs, QString()},
      {songs + QStringLiteral("/"), Kind::Folder, songs, QString()},
      {songs + QStringLiteral("/Duets/.."), Kind::Folder, songs, QString()},
      {QStringLiteral("/"), Kind::Folder, QStringLiteral("/"), QString()},
      {songs + QStringLiteral("/Blue Lantern.avi"), Kind::File, songs, QStringLiteral("Blue Lantern.avi")},
      {songs + QStringLiteral("/./Duets/../Blue Lantern.avi"), Kind::File, songs, QStringLiteral("Blue Lantern.avi")},
      // A link to a song is selected under its own name, as the list shows it.
      {root + QStringLiteral("/Linked.avi"), Kind::File, root, QStringLiteral("Linked.avi")},
      {QString(), Kind::Nothing, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const OpenTarget got = openTarget(c.path);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.folder, c.folder);
    EXPECT_EQ(got.fileName, c.fileName);
    EXPECT_TRUE(got.message.isEmpty());
  }
}

TEST_F(OpenTargetTest, ARelativePathStartsAtTheCurrentFolder) {
  // Saved before the change so that TearDown can return to it.
  previousFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/Songs/Duets")));
  const OpenTarget got = openTarget(QStringLiteral("../Blue Lantern.avi"));
  EXPECT_EQ(got.kind, OpenTarget::Kind::File);
  EXPECT_EQ(got.folder, root + QStringLiteral("/Songs"));
  EXPECT_EQ(got.fileName, QStringLiteral("Blue Lantern.avi"));
}

TEST_F(OpenTargetTest, AFileNamedInBytesThatAreNotUtf8) {
  // The \xe9 byte makes this name invalid as UTF-8, so only a byte-exact round trip passes.
  const QByteArray name("Caf\xe9.avi");
  ASSERT_TRUE(test::makeRawFile(root, name, "x"));
  const OpenTarget got = openTarget(root + u'/' + pathFromBytes(name));
  EXPECT_EQ(got.kind, OpenTarget::Kind::File);
  EXPECT_EQ(pathToBytes(got.fileName), name);
}

TEST_F(OpenTargetTest, WhatCannotBeOpenedIsRefusedWithTheReason) {
  const QString fifo = root + QStringLiteral("/Songs/pipe");
  // A named pipe exists on disk but is neither a regular file nor a folder, which is the reason
  // given in the fourth refusal.
  ASSERT_EQ(::mkfifo(pathToBytes(fifo).constData(), 0600), 0);
  struct Case {
    QString path;
    const char* reason;
  };
  // A missing file, a missing folder given with a trailing slash, and a path that goes through a
  // file all count as missing.
  const Case cases[] = {
      {root + QStringLiteral("/Songs/Missing Song.avi"), "missing"},
      {root + QStringLiteral("/No Folder/"), "missing"},
      {root + QStringLiteral("/Songs/Blue Lantern.avi/x"), "missing"},
      {fifo, "neither a song file nor a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const OpenTarget got = openTarget(c.path);
    EXPECT_EQ(got.kind, OpenTarget::Kind::Refused);
    EXPECT_TRUE(got.message.contains(QString::fromUtf8(c.reason))) << got.message.toStdString();
    // The message names what was asked for, so the user sees which one.
    EXPECT_TRUE(got.message.contains(QDir::cleanPath(c.path))) << got.message.toStdString();
  }
}

}  // namespace
}  // namespace melvora::app
