// The Song Library window on a real display over a real folder: a folder
// added and remembered, the library built while the window stays live, a
// hit added to the song list with the same question and rule as "&Add
// Song", and the naming patterns' errors shown where the host types.
#include "library/librarybuilder.h"
#include "library/librarywindow.h"
#include "common/pathcodec.h"
#include "queue/songqueue.h"
#include "tests/support/fakedialogs.h"
#include "widgets/queuesong.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace melvora {
namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

LibraryBuilder::Options quick() {
  LibraryBuilder::Options options = LibraryBuilder::Options::defaults();
  options.idlePriority = false;
  options.settleMs = 100;
  return options;
}

class LibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(songsDir.isValid());
    ASSERT_TRUE(config.isValid());
    for (const char* name : {"SC8123-05 - Queen - Bohemian Rhapsody.mp4", "Beyoncé - Halo.mp3", "ABBA - Dancing Queen.mkv",
                             "Halo - Beyoncé.cdg", "notes.txt"}) {
      QFile f(songsDir.filePath(QString::fromUtf8(name)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    window = std::make_unique<LibraryWindow>(LibraryWindow::Parts{builder, songs, dialogs, libraryFile(), QString()});
    window->showWindow();
  }
  QString libraryFile() const { return config.filePath(QStringLiteral("library.conf")); }
  void addSongsFolder() {
    dialogs.folderAnswers.push_back(songsDir.path());
    window->AddFolder_Click();
    ASSERT_TRUE(waitUntil([&] { return !builder.isBuilding() && builder.catalog()->size() == 3; }));
  }

  QTemporaryDir songsDir;
  QTemporaryDir config;
  LibraryBuilder builder{quick()};
  queue::SongQueue songs;
  test::FakeDialogs dialogs;
  std::unique_ptr<LibraryWindow> window;
};

TEST_F(LibraryWindowTest, AddsAHitLikeAddSong) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Song Library"));
  EXPECT_EQ(window->parentWidget(), nullptr);
  addSongsFolder();
  EXPECT_TRUE(window->statusLabel->text().startsWith(QStringLiteral("3 songs")));

  QTest::keyClicks(window->searchText, QStringLiteral("bohem queen"));
  ASSERT_EQ(window->hitCount(), 1);
  EXPECT_EQ(window->hitText(0), QStringLiteral("Queen – Bohemian Rhapsody"));
  window->searchText->clear();
  QTest::keyClicks(window->searchText, QStringLiteral("beyonce"));
  ASSERT_EQ(window->hitCount(), 1);
  EXPECT_EQ(window->hitText(0), QString::fromUtf8("Beyoncé – Halo"));

  // The question first, then the list's one rule.
  dialogs.inputAnswers.push_back(QStringLiteral("12  "));
  window->AddSong_Click();
  ASSERT_EQ(dialogs.inputsAsked.size(), 1u);
  EXPECT_EQ(dialogs.inputsAsked[0].prompt, tableQuestionPrompt());
  EXPECT_EQ(dialogs.inputsAsked[0].title, tableQuestionTitle());
  ASSERT_EQ(songs.count(), 1);
  EXPECT_EQ(songs.at(0).table, QStringLiteral("12"));
  EXPECT_EQ(songs.at(0).title, QString::fromUtf8("Beyoncé – Halo"));
  EXPECT_EQ(songs.at(0).path, pathToBytes(songsDir.filePath(QString::fromUtf8("Beyoncé - Halo.mp3"))));

  // Cancel adds nothing; a full list is told after the question.
  window->AddSong_Click();
  EXPECT_EQ(songs.count(), 1);
  EXPECT_TRUE(dialogs.messages.empty());
  queue::QueuedSong filler;
  filler.table = QStringLiteral("1");
  filler.title = QStringLiteral("x");
  filler.path = "/x";
  std::vector<queue::QueuedSong> full(queue::kMaxSongs, filler);
  songs.replaceAll(std::move(full));
  dialogs.inputAnswers.push_back(QStringLiteral("5"));
  window->AddSong_Click();
  EXPECT_EQ(dialogs.inputsAsked.size(), 3u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, songListFullMessage());
}

TEST_F(LibraryWindowTest, FoldersAndPatternsAreRemembered) {
  addSongsFolder();
  dialogs.folderAnswers.push_back(songsDir.path());  // the same folder twice is one
  window->AddFolder_Click();
  EXPECT_EQ(window->foldersView->count(), 1);

  window->patternText->setText(QStringLiteral("{title} ({artist})"));
  window->AddPattern_Click();
  window.reset();
  const LibrarySettings kept = LibrarySettings::load(libraryFile());
  EXPECT_EQ(kept.folders, QStringList{songsDir.path()});
  EXPECT_EQ(kept.patterns.back(), (PatternChoice{QStringLiteral("{title} ({artist})"), true}));

  LibraryWindow again(LibraryWindow::Parts{builder, songs, dialogs, libraryFile(), QString()});
  EXPECT_EQ(again.foldersView->count(), 1);
  EXPECT_EQ(again.foldersView->item(0)->text(), songsDir.path());
  again.foldersView->setCurrentRow(0);
  again.RemoveFolder_Click();
  EXPECT_TRUE(LibrarySettings::load(libraryFile()).folders.isEmpty());
  EXPECT_TRUE(waitUntil([&] { return !builder.isBuilding() && builder.catalog()->size() == 0; }));

  // A folder whose name is not UTF-8 comes back byte for byte.
  LibrarySettings odd = LibrarySettings::defaults();
  odd.folders = {pathFromBytes("/media/caf\xe9")};
  odd.save(libraryFile());
  EXPECT_EQ(pathToBytes(LibrarySettings::load(libraryFile()).folders.value(0)), QByteArray("/media/caf\xe9"));
}

// The error line under the pattern box keeps its room whether it speaks or
// not: the Search box below stays where the host aims at it, and what is
// typed after a click there lands there.
TEST_F(LibraryWindowTest, ThePatternErrorMovesNothing) {
  window->resize(760, 560);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const auto searchAt = [&] { return window->searchText->mapTo(window.get(), QPoint(0, 0)); };
  window->patternText->setFocus();
  QTest::keyClicks(window->patternText, QStringLiteral("{artist} - {title}"));
  QPoint calm;
  ASSERT_TRUE(waitUntil([&] {
    // Settled: the window at its size, the layout done.
    const QPoint now = searchAt();
    QCoreApplication::processEvents();
    return window->size() == QSize(760, 560) && std::exchange(calm, now) == now;
  }));
  for (const char* text : {"{artist} - {nonsense} and a good many more words that make the message long",
                           "{artist} - {title}", "{artist} - {artist}", "", "{artist"}) {
    SCOPED_TRACE(text);
    window->patternText->clear();
    QTest::keyClicks(window->patternText, QString::fromUtf8(text));
    QCoreApplication::processEvents();
    EXPECT_EQ(searchAt(), calm);
  }
  // The pattern broken, then mended by a key: the click aimed at the Search
  // box while the error showed still reaches it.
  window->patternText->setText(QStringLiteral("{artist} - {title"));
  QCoreApplication::processEvents();
  ASSERT_FALSE(window->patternError->text().isEmpty());
  const QPoint aim = window->searchText->mapTo(window.get(), window->searchText->rect().center());
  QTest::keyClick(window->patternText, Qt::Key_BraceRight);
  ASSERT_TRUE(window->patternError->text().isEmpty());
  QCoreApplication::processEvents();
  QWidget* under = window->childAt(aim);
  ASSERT_NE(under, nullptr);
  QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), aim));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("halo"));
  EXPECT_EQ(window->searchText->text(), QStringLiteral("halo"));
  EXPECT_EQ(window->patternText->text(), QStringLiteral("{artist} - {title}"));
}

TEST_F(LibraryWindowTest, PatternErrorsWhereTheHostTypes) {
  const int before = window->patternsView->count();
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"{artist} - {title}", true},
      {"{artist} - {artist} - {title}", false},
      {"{artist} - {nonsense}", false},
      {"{artist}{title}", false},
      {"{artist} - ", false},
      {"{disc} {title", false},
  };
  for (const Case& c : cases) {
    window->patternText->clear();
    QTest::keyClicks(window->patternText, QString::fromUtf8(c.text));
    EXPECT_EQ(window->addPatternButton->isEnabled(), c.valid) << c.text;
    EXPECT_EQ(window->patternError->text().isEmpty(), c.valid) << c.text;
  }
  // Enter on a broken pattern adds nothing and puts the cursor on the fault.
  window->patternText->setText(QStringLiteral("{artist} - {artist}"));
  window->patternText->setCursorPosition(0);
  QTest::keyClick(window->patternText, Qt::Key_Return);
  EXPECT_EQ(window->patternsView->count(), before);
  EXPECT_TRUE(window->patternError->text().contains(QStringLiteral("at character")));
  EXPECT_GT(window->patternText->cursorPosition(), 0);

  // A pattern picked changes what the library reads.
  addSongsFolder();
  window->patternsView->setCurrentRow(before - 1);  // "{title} - {artist}", offered unused
  EXPECT_EQ(window->patternText->text(), QStringLiteral("{title} - {artist}"));
  for (int i = 0; i < before - 1; ++i) window->patternsView->item(i)->setCheckState(Qt::Unchecked);
  window->patternsView->item(before - 1)->setCheckState(Qt::Checked);
  ASSERT_TRUE(waitUntil([&] {
    window->Search_Change();
    return !builder.isBuilding() && builder.catalog()->size() == 3 &&
           builder.catalog()->displayText(0) == QStringLiteral("Dancing Queen – ABBA");
  }));
}

}  // namespace
}  // namespace melvora
