// The three report lists on real windows (the song list of the main window,
// the search window's result and match lists), driven by real key presses
// and mouse clicks: the keyboard chooses rows as the mouse does, a click
// never scrolls a list sideways, and the "NO" column shows long numbers whole.
#include "app/form1.h"
#include "widgets/dirlistbox.h"
#include "widgets/reportlistview.h"
#include "search/form2.h"

#include "tests/support/services.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace melvora {
namespace {

using test::FakeDialogs;
using test::FakePlayerHost;

// A point inside the visible part of a cell.
QPoint cellPoint(ReportListView* view, int row, int column) {
  const QRect cell = view->visualRect(view->model()->index(row, column));
  const int left = std::max(cell.left(), 0);
  const int right = std::min(cell.right(), view->viewport()->width() - 1);
  return {(left + right) / 2, cell.center().y()};
}

void clickCell(ReportListView* view, int row, int column) {
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellPoint(view, row, column));
}

bool showAndFocus(QWidget* window, QWidget* focus) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return false;
  window->activateWindow();
  focus->setFocus();
  return true;
}

// Whether a number is shown whole in the list's first column: its text and
// the margins the style keeps on either side.
bool numberFits(ReportListView* view, const QString& number) {
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return view->fontMetrics().horizontalAdvance(number) + 2 * margin <= view->columnWidth(0);
}

// Columns of a list whose cells can be clicked without scrolling.
std::vector<int> visibleColumns(ReportListView* view) {
  std::vector<int> columns;
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    const int x = view->header()->sectionViewportPosition(c);
    if (view->columnWidth(c) > 0 && x < view->viewport()->width()) columns.push_back(c);
  }
  return columns;
}

// The colour a row's title is drawn in (invalid: the list's own).
QColor titleColour(ReportListView* view, int row) {
  return view->model()->index(row - 1, 2).data(Qt::ForegroundRole).value<QColor>();
}

class SongListWindowTest : public ::testing::Test {
 protected:
  void addSongs(int count) {
    for (int i = 1; i <= count; ++i)
      formServices.songs.add({QStringLiteral("T%1").arg(i), QStringLiteral("Song %1.avi").arg(i),
                              QStringLiteral("/s/Song %1.avi").arg(i).toUtf8()});
  }
  // The fields above the list show the current row, as a click on it would.
  void expectShowsCurrentRow() {
    const int row = form.ListView1->currentIndex().row() + 1;
    ASSERT_GE(row, 1);
    EXPECT_EQ(form.SelectedSongIndex, row);
    EXPECT_EQ(form.Text7->text(), QStringLiteral("T%1").arg(row));
    EXPECT_EQ(form.Text8->text(), QStringLiteral("Song %1.avi").arg(row));
    EXPECT_EQ(form.Text9->text(), QStringLiteral("/s/Song %1.avi").arg(row));
  }

  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form{formServices.with(dialogs, host)};
};

TEST_F(SongListWindowTest, EveryKeyThatMovesTheRowRunsTheClickAndEnterPlays) {
  addSongs(40);
  ASSERT_TRUE(showAndFocus(&form, form.ListView1));
  clickCell(form.ListView1, 0, 1);
  expectShowsCurrentRow();

  struct Press {
    const char* name;
    Qt::Key key;
    int row;  // expected current row (1-based); 0: just somewhere else
  };
  const Press presses[] = {{"Down", Qt::Key_Down, 2},       {"Down", Qt::Key_Down, 3},   {"Up", Qt::Key_Up, 2},
                           {"End", Qt::Key_End, 40},        {"Home", Qt::Key_Home, 1},   {"PageDown", Qt::Key_PageDown, 0},
                           {"PageUp", Qt::Key_PageUp, 1},
                           // Typing goes by the texts of the clicked column, "Table": T1, T2, ...
                           {"typing T", Qt::Key_T, 2}};
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    const int before = form.SelectedSongIndex;
    QTest::keyClick(form.ListView1, p.key);
    const int now = form.ListView1->currentIndex().row() + 1;
    if (p.row != 0) {
      EXPECT_EQ(now, p.row);
    }
    EXPECT_NE(now, before);
    expectShowsCurrentRow();
  }
  // Enter does what a double-click does: plays the row and turns it red.
  QTest::keyClick(form.ListView1, Qt::Key_End);
  QTest::keyClick(form.ListView1, Qt::Key_Return);
  EXPECT_EQ(host.fake.calls, (QStringList{QStringLiteral("setURL:/s/Song 40.avi"), QStringLiteral("play")}));
  EXPECT_EQ(titleColour(form.ListView1, 40), QColor(255, 0, 0));
  EXPECT_FALSE(titleColour(form.ListView1, 39).isValid());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SongListWindowTest, APathEndingInSpacesStaysWhole) {
  formServices.songs.add({QStringLiteral("4"), QStringLiteral("Trailing Space.avi  "), "/s/Trailing Space.avi  "});
  form.ListView1_ItemClick(1);
  EXPECT_EQ(form.Text8->text(), QStringLiteral("Trailing Space.avi"));  // the shown title may drop them
  form.ListView1_DblClick();
  EXPECT_EQ(host.fake.calls, (QStringList{QStringLiteral("setURL:/s/Trailing Space.avi  "), QStringLiteral("play")}));
}

TEST_F(SongListWindowTest, ClicksAndKeysNeverScrollSideways) {
  addSongs(30);
  ASSERT_TRUE(showAndFocus(&form, form.ListView1));
  ReportListView* view = form.ListView1;
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 0) << "the title column reaches past the list";
  const std::vector<int> columns = visibleColumns(view);
  ASSERT_EQ(columns, (std::vector<int>{0, 1, 2}));
  for (int column : columns) {
    SCOPED_TRACE(column);
    clickCell(view, 3, column);
    EXPECT_EQ(view->header()->sectionViewportPosition(0), 0);
    EXPECT_EQ(form.SelectedSongIndex, 4);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->header()->sectionViewportPosition(0), 0);
  }
  // Scrolled by hand, the list stays where the user put it.
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  const int byHand = view->horizontalScrollBar()->value();
  clickCell(view, 5, 2);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->horizontalScrollBar()->value(), byHand);
  EXPECT_EQ(form.SelectedSongIndex, 7);
}

TEST_F(SongListWindowTest, TheNumberColumnGrowsToItsWidestNumber) {
  ReportListView* view = form.ListView1;
  const int design = 500 / 15;
  EXPECT_EQ(view->columnWidth(0), design);
  addSongs(12);
  EXPECT_EQ(view->columnWidth(0), design);  // short numbers fit the design width
  for (int i = 13; i <= 12345; ++i) formServices.songs.add({QStringLiteral("T"), QStringLiteral("t"), "/t"});
  ASSERT_TRUE(showAndFocus(&form, view));
  view->scrollToBottom();
  QApplication::processEvents();
  EXPECT_GT(view->columnWidth(0), design);
  EXPECT_TRUE(numberFits(view, QStringLiteral("12345")));
  // The next column follows it, so nothing is hidden under it.
  EXPECT_EQ(view->header()->sectionPosition(1), view->columnWidth(0));
  // Cleared, the column is back at its design width.
  dialogs.yesNoAnswers = {true};
  form.Command3_Click();
  EXPECT_EQ(view->columnWidth(0), design);
}

class SearchListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.isValid());
    for (int i = 1; i <= 25; ++i) {
      QFile f(tree.filePath(QStringLiteral("Love %1.avi").arg(i, 2, 10, QLatin1Char('0'))));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    form.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.Dir1->setPath(tree.path()));
    form.Command1_Click();
    ASSERT_EQ(form.ListView1->reportList()->count(), 25);
    form.Text5->setText(QStringLiteral("love"));
    form.Command2_Click();
    ASSERT_EQ(form.ListView2->reportList()->count(), 25);
  }
  void expectChosen(ReportListView* view) {
    const int row = view->currentIndex().row() + 1;
    ASSERT_GE(row, 1);
    EXPECT_EQ(form.Text3->text(), view->reportList()->text(row, 1));
    EXPECT_EQ(form.Text4->text(), view->reportList()->text(row, 2));
  }

  QTemporaryDir tree;
  queue::SongQueue songs;
  FakeDialogs dialogs;
  test::RealServices services;
  Form2 form{songs, dialogs, services.folders, services.volumes};
};

TEST_F(SearchListsTest, TheKeyboardChoosesTheFileToAdd) {
  for (ReportListView* view : {form.ListView1, form.ListView2}) {
    SCOPED_TRACE(view->objectName().toStdString());
    view->setFocus();
    clickCell(view, 0, 1);
    expectChosen(view);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown}) {
      const QString before = form.Text4->text();
      QTest::keyClick(view, key);
      EXPECT_NE(form.Text4->text(), before) << key;
      expectChosen(view);
    }
    // Typing in the clicked "FileName" column finds "Love 1..." again.
    QTest::keyClicks(view, QStringLiteral("Love 1"));
    expectChosen(view);
    EXPECT_TRUE(form.Text3->text().startsWith(QStringLiteral("Love 1")));
    // "Add To List" adds the highlighted row.
    QTest::keyClick(view, Qt::Key_Up);
    const int highlighted = view->currentIndex().row() + 1;
    dialogs.inputAnswers = {QStringLiteral("9")};
    form.Command3->click();
    EXPECT_EQ(songs.at(songs.count() - 1).title, view->reportList()->text(highlighted, 1));
    EXPECT_EQ(songs.at(songs.count() - 1).path, view->reportList()->text(highlighted, 2).toUtf8());
  }
}

TEST_F(SearchListsTest, ClicksAndKeysNeverScrollSideways) {
  for (ReportListView* view : {form.ListView1, form.ListView2}) {
    SCOPED_TRACE(view->objectName().toStdString());
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    view->setFocus();
    for (int column : visibleColumns(view)) {
      SCOPED_TRACE(column);
      clickCell(view, 2, column);
      EXPECT_EQ(view->header()->sectionViewportPosition(0), 0);
      QTest::keyClick(view, Qt::Key_Down);
      EXPECT_EQ(view->header()->sectionViewportPosition(0), 0);
    }
    // "FilePath" can be seen only by scrolling by hand; a click in it keeps
    // the list where the user scrolled it.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    const int byHand = view->horizontalScrollBar()->value();
    clickCell(view, 1, 2);
    EXPECT_EQ(view->horizontalScrollBar()->value(), byHand);
    view->horizontalScrollBar()->setValue(0);
  }
}

TEST_F(SearchListsTest, TheNumberColumnsGrowToTheirWidestNumber) {
  ReportListModel& results = *form.ListView1->reportList();
  const int design = 500 / 15;
  EXPECT_EQ(form.ListView1->columnWidth(0), design);
  results.beginBatch();
  for (int i = 26; i <= 2000; ++i) results.addRow({QString::number(i), u"Love x.avi", u"/x/Love x.avi"});
  results.endBatch();
  form.Command2_Click();  // the match list numbers its own rows
  ASSERT_EQ(form.ListView2->reportList()->count(), 2000);
  for (ReportListView* view : {form.ListView1, form.ListView2}) {
    SCOPED_TRACE(view->objectName().toStdString());
    view->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(view->columnWidth(0), design);
    EXPECT_TRUE(numberFits(view, QStringLiteral("2000")));
  }
  form.Command4_Click();
  EXPECT_EQ(form.ListView1->columnWidth(0), design);
}

}  // namespace
}  // namespace melvora
