// The program itself, started as a user starts it from a shell: --help and
// --version answer with no display at all, without even loading Qt's window
// system or the media engine, and print the version the About box shows; a
// refused command line ends with 2 and says why on standard error. The
// dynamic loader's own report (LD_DEBUG) tells what a run loaded; a real
// start with a song shows that it tells.
#include "about/frmabout.h"
#include "common/appinfo.h"

#include "tests/support/fakedialogs.h"
#include "tests/support/services.h"
#include "tests/support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace melvora {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.isValid()); }

  // The environment of a login without any display, the user's folders in
  // a temp folder, and the loader reporting every library it loads.
  QProcessEnvironment withoutDisplay() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), home.filePath(QStringLiteral("loaded")));
    return env;
  }
  // What the loader reported for every run so far.
  QString loaded() const {
    QString report;
    for (const QString& name : QDir(home.path()).entryList({QStringLiteral("loaded.*")}, QDir::Files)) {
      QFile file(home.filePath(name));
      if (file.open(QIODevice::ReadOnly)) report += QString::fromUtf8(file.readAll());
    }
    return report;
  }
  void expectNoWindowSystemNorEngine() const {
    const QString report = loaded();
    ASSERT_TRUE(report.contains(QStringLiteral("libQt6Core"))) << "the loader reported nothing";
    for (const char* library : {"libmpv", "libQt6Gui", "libQt6Widgets", "libQt6Network", "melvora-windows"})
      EXPECT_FALSE(report.contains(QString::fromLatin1(library))) << library;
  }

  struct Ended {
    int exitCode = -1;
    QString out;
    QString err;
  };
  Ended run(const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(MELVORA_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForFinished(60000)) << "no end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
  }

  QTemporaryDir home;
};

TEST_F(ProgramTest, VersionIsTheAboutBoxsAndNeedsNoDisplayNorEngine) {
  test::FakeDialogs dialogs;
  test::RealServices services;
  frmAbout box(dialogs, services.registry, services.processes);
  box.Form_Load();
  const QString shown = box.lblVersion->text();
  ASSERT_TRUE(shown.startsWith(QStringLiteral("Version "))) << shown.toStdString();
  const QString version = shown.mid(8);
  // The package is named after the build's version.
  EXPECT_EQ(version, QStringLiteral(MELVORA_PROJECT_VERSION));

  for (const char* option : {"--version", "-v"}) {
    SCOPED_TRACE(option);
    const Ended ended = run({QString::fromLatin1(option)}, withoutDisplay());
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, QStringLiteral("melvora ") + version + u'\n');
    EXPECT_EQ(ended.err, QString());
  }
  expectNoWindowSystemNorEngine();
}

TEST_F(ProgramTest, HelpAndRefusedLinesNeedNoDisplayNorEngine) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* out;  // what standard output starts with ("" for nothing at all)
    const char* err;  // a piece standard error holds ("" for nothing at all)
  };
  const Case cases[] = {
      {{QStringLiteral("--help")}, 0, "Usage: melvora [options] [file-or-folder]\n", ""},
      {{QStringLiteral("-h"), QStringLiteral("Songs")}, 0, "Usage: melvora ", ""},
      {{QStringLiteral("--frobnicate")}, 2, "", "Unknown option 'frobnicate'"},
      {{QStringLiteral("a.avi"), QStringLiteral("b.avi")}, 2, "", "one file or folder"},
      {{QStringLiteral("-platform")}, 2, "", "platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const Ended ended = run(c.arguments, withoutDisplay());
    EXPECT_EQ(ended.exitCode, c.exitCode);
    const QString out = QString::fromUtf8(c.out);
    const QString err = QString::fromUtf8(c.err);
    EXPECT_TRUE(out.isEmpty() ? ended.out.isEmpty() : ended.out.startsWith(out)) << ended.out.toStdString();
    EXPECT_TRUE(err.isEmpty() ? ended.err.isEmpty() : ended.err.contains(err)) << ended.err.toStdString();
    if (c.exitCode != 0) {
      EXPECT_TRUE(ended.err.contains(QStringLiteral("melvora --help")));
    }
  }
  expectNoWindowSystemNorEngine();
}

TEST_F(ProgramTest, ASongOnTheCommandLineLoadsTheWindowsAndTheEngine) {
  // Shows that the loader's report names them when they load, so that
  // their absence above means something: the program started with a song
  // on this test's display loads both.
  const QString clip = test::sharedClip();
  ASSERT_FALSE(clip.isEmpty());
  QProcessEnvironment env = withoutDisplay();
  env.insert(QStringLiteral("DISPLAY"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("DISPLAY")));
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(MELVORA_PROGRAM), {clip});
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return loaded().contains(QStringLiteral("melvora-windows")) && loaded().contains(QStringLiteral("libmpv")); },
      30000));
  program.terminate();
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished(10000);
  }
}

}  // namespace
}  // namespace melvora
