// The compact report-list rows: every text comes back exactly as given,
// whatever shortcut stored it, and views hear about batches once.
#include "rows/reportlistmodel.h"
#include "rows/rowappender.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// Three columns, indexed by the tests as 0 for the number, 1 for the name and 2 for the path; the
// number paired with each title is handed to the model and not read back here.
std::vector<ReportListModel::Column> resultColumns() {
  return {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}};
}

// Each row aims at a different way the store may keep a cell, as the comments beside them say;
// whichever way a text was stored, text() must return it unchanged.
TEST(ReportListModel, TextsRoundTripWhateverTheirForm) {
  struct Row {
    QString no, name, path;
  };
  // QString(lone, 3) gives "a", a high surrogate with no partner, then "b": not valid UTF-16, so
  // it cannot survive a pass through UTF-8 unchanged.
  const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xD800)), QChar(u'b')};
  const std::vector<Row> rows = {
      {QStringLiteral("1"), QStringLiteral("Song.avi"), QStringLiteral("/music/Song.avi")},
      {QStringLiteral("02"), QStringLiteral("x.avi"), QStringLiteral("/music/x.avi")},       // not the row number
      {QStringLiteral("4"), QStringLiteral("y.avi"), QStringLiteral("/music/sub/y.avi")},    // another number
      {QString(), QString(), QString()},                                                     // all empty
      {QStringLiteral("5"), QStringLiteral("Café Déjà.mpg"), QStringLiteral("/müsic/Café Déjà.mpg")},
      {QStringLiteral("6"), QStringLiteral("月亮代表我的心.avi"), QStringLiteral("/歌/月亮代表我的心.avi")},
      {QStringLiteral("7"), QString(lone, 3), QStringLiteral("/odd/") + QString(lone, 3)},  // lone surrogate
      {QStringLiteral("8"), QStringLiteral("a.avi"), QStringLiteral("/elsewhere/b.avi")},  // path not ending with name
      {QStringLiteral("9"), QStringLiteral("same"), QStringLiteral("same")},               // no folder part
      {QStringLiteral("10"), QStringLiteral("tail.avi  "), QStringLiteral("/music/tail.avi  ")},
      {QStringLiteral("11"), QStringLiteral("Song.avi"), QStringLiteral("/music/Song.avi")},  // shared folder again
      {QStringLiteral("12"), QStringLiteral("b"), QStringLiteral("ab")},                      // suffix, not a folder
  };
  ReportListModel model(resultColumns());
  for (const Row& row : rows) model.addRow({row.no, row.name, row.path});
  ASSERT_EQ(model.count(), int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    SCOPED_TRACE(r);
    // text() counts rows from 1 while index() counts from 0, so vector row r is text row r + 1 and
    // index row r.
    EXPECT_EQ(model.text(r + 1, 0), rows[r].no);
    EXPECT_EQ(model.text(r + 1, 1), rows[r].name);
    EXPECT_EQ(model.text(r + 1, 2), rows[r].path);
    // The display role of the path column must give the same string as text(), so views show
    // exactly what was stored.
    EXPECT_EQ(model.data(model.index(r, 2), Qt::DisplayRole).toString(), rows[r].path);
  }
  // Out of range reads are empty, not a crash.
  EXPECT_EQ(model.text(0, 0), QString());
  // Rows 0 and 99 lie outside the 12 stored rows and column 3 lies past the three columns; each
  // reads as an empty QString.
  EXPECT_EQ(model.text(99, 1), QString());
  EXPECT_EQ(model.text(1, 3), QString());
}

// A row shorter than the columns reads as empty in its missing cells; a fourth cell past the three
// columns is dropped without adding a column.
TEST(ReportListModel, MissingCellsAreEmptyAndExtraCellsIgnored) {
  ReportListModel model(resultColumns());
  model.addRow({u"1"});
  model.addRow({u"2", u"a", u"/a", u"extra"});
  EXPECT_EQ(model.text(1, 1), QString());
  EXPECT_EQ(model.text(1, 2), QString());
  EXPECT_EQ(model.text(2, 2), QStringLiteral("/a"));
}

TEST(ReportListModel, ChangingANameLeavesTheStoredPath) {
  ReportListModel model(resultColumns());
  model.addRow({u"1", u"Song.avi", u"/music/Song.avi"});
  // setText must emit exactly one dataChanged, and changing the name must not rebuild the path
  // from it.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.setText(1, 1, u"Other.avi");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model.text(1, 1), QStringLiteral("Other.avi"));
  EXPECT_EQ(model.text(1, 2), QStringLiteral("/music/Song.avi"));
  model.setText(1, 0, u"x");
  EXPECT_EQ(model.text(1, 0), QStringLiteral("x"));
  // Only one row exists, so a write to row 2 changes nothing and adds no row.
  model.setText(2, 0, u"nothing there");  // ignored
  EXPECT_EQ(model.count(), 1);
}

TEST(ReportListModel, CellColoursAreSparseAndResettable) {
  ReportListModel model(resultColumns());
  model.addRow({u"1", u"a", u"/a"});
  model.addRow({u"2", u"b", u"/b"});
  // cellColor takes 1-based rows like text(), so row 2 here is index row 1 below.
  model.setCellColor(2, 1, QColor(Qt::red));
  EXPECT_EQ(model.cellColor(2, 1), QColor(Qt::red));
  EXPECT_FALSE(model.cellColor(1, 1).isValid());
  EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  // An uncoloured cell gives an invalid QVariant for the foreground role, leaving the view's
  // default colour.
  EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
  // Setting an invalid QColor removes the cell's colour rather than storing one.
  model.setCellColor(2, 1, QColor());
  EXPECT_FALSE(model.cellColor(2, 1).isValid());
  model.setCellColor(2, 1, QColor(Qt::red));
  // clear() drops the colours along with the rows, so the new row 2 must not inherit red.
  model.clear();
  model.addRow({u"1", u"a", u"/a"});
  model.addRow({u"2", u"b", u"/b"});
  EXPECT_FALSE(model.cellColor(2, 1).isValid());  // colours go with their rows
}

TEST(ReportListModel, BatchTellsViewsOnceAndHidesRowsUntilThen) {
  ReportListModel model(resultColumns());
  model.addRow({u"1", u"a", u"/a"});
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.beginBatch();
  // Batches nest: only the outermost endBatch tells the views.
  model.beginBatch();  // nested
  // count() + 1 numbers the new rows 2 to 101, matching their positions.
  for (int i = 0; i < 100; ++i) model.addRow({QString::number(model.count() + 1), u"b", u"/x/b"});
  EXPECT_EQ(model.count(), 101);
  // count() and text() see appended rows at once, while rowCount(), which views read, stays at the
  // one row announced before the batch.
  EXPECT_EQ(model.rowCount(), 1);  // views still see what they were told
  EXPECT_EQ(model.text(101, 2), QStringLiteral("/x/b"));
  model.endBatch();
  EXPECT_EQ(inserted.count(), 0);
  model.endBatch();
  ASSERT_EQ(inserted.count(), 1);
  // rowsInserted carries parent, first and last as 0-based rows, so the 100 new rows are announced
  // as 1 to 100 in one signal.
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 100);
  EXPECT_EQ(model.rowCount(), 101);
  // The batch is announced as an insertion, never as a model reset.
  EXPECT_EQ(reset.count(), 0);
  // An endBatch with no batch open changes nothing, and a begin/end pair with no rows between
  // emits no signal.
  model.endBatch();  // unbalanced end: harmless
  model.beginBatch();
  model.endBatch();  // empty batch: no signal
  EXPECT_EQ(inserted.count(), 1);
  // Single appends are announced one by one.
  model.addRow({u"102", u"c", u"/c"});
  // Outside a batch each addRow emits its own rowsInserted and rowCount() follows at once.
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(model.rowCount(), 102);
}

TEST(ReportListModel, ClearRestartsNumberingAndFolders) {
  ReportListModel model(resultColumns());
  model.addRow({u"1", u"a.avi", u"/one/a.avi"});
  model.addRow({u"2", u"b.avi", u"/two/b.avi"});
  model.clear();
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(model.rowCount(), 0);
  // After clear() both counts are 0, and the new row 1 must read back its own number and folder,
  // not those of the cleared rows.
  model.addRow({u"1", u"c.avi", u"/three/c.avi"});
  EXPECT_EQ(model.text(1, 0), QStringLiteral("1"));
  EXPECT_EQ(model.text(1, 2), QStringLiteral("/three/c.avi"));
}

// A copy may drop the trailing spaces of its name; its path keeps them.
TEST(ReportListModel, NumberedCopyRenumbersAndTrimsTheName) {
  ReportListModel source(resultColumns());
  source.addRow({u"1", u"Song.avi", u"/music/Song.avi"});
  source.addRow({u"2", u"Spaced.avi  ", u"/music/Spaced.avi  "});
  source.addRow({u"3", u"歌.avi ", u"/歌/歌.avi "});
  source.addRow({u"9", u"odd", u"/plain text "});
  ReportListModel matches(resultColumns());
  // matches already holds one row, so the copies below take the numbers 2 to 7 in order.
  matches.addRow({u"1", u"x", u"/x"});
  struct Case {
    int from;
    bool trim;
    QString no, name, path;
  };
  // from is the 1-based source row and trim says whether the copied name loses its trailing
  // spaces; the path always keeps them.
  const std::vector<Case> cases = {
      {1, true, QStringLiteral("2"), QStringLiteral("Song.avi"), QStringLiteral("/music/Song.avi")},
      {2, true, QStringLiteral("3"), QStringLiteral("Spaced.avi"), QStringLiteral("/music/Spaced.avi  ")},
      {2, false, QStringLiteral("4"), QStringLiteral("Spaced.avi  "), QStringLiteral("/music/Spaced.avi  ")},
      {3, true, QStringLiteral("5"), QStringLiteral("歌.avi"), QStringLiteral("/歌/歌.avi ")},
      {4, true, QStringLiteral("6"), QStringLiteral("odd"), QStringLiteral("/plain text ")},
      {1, false, QStringLiteral("7"), QStringLiteral("Song.avi"), QStringLiteral("/music/Song.avi")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no.toStdString());
    // addNumberedCopy returns the new row's 1-based position, which is also its number text; e.g.
    // the fourth case copies source row 4 numbered "9" and gets "6".
    const int row = RowAppender(matches).addNumberedCopy(source, c.from, c.trim);
    EXPECT_EQ(matches.text(row, 0), c.no);
    EXPECT_EQ(matches.text(row, 1), c.name);
    EXPECT_EQ(matches.text(row, 2), c.path);
  }
  // The source holds four rows, so row 5 is not copied and the return value 0 says so.
  EXPECT_EQ(RowAppender(matches).addNumberedCopy(source, 5, true), 0);
  // The source refilled after a clear: folder ids must not be mixed up.
  source.clear();
  source.addRow({u"1", u"New.avi", u"/other/New.avi"});
  const int row = RowAppender(matches).addNumberedCopy(source, 1, true);
  EXPECT_EQ(matches.text(row, 2), QStringLiteral("/other/New.avi"));
  // The copies outlive the source.
  source.clear();
  // Row 2 of matches is the first copy; it still reads its path after the source is emptied, so
  // copies do not depend on the source's storage.
  EXPECT_EQ(matches.text(2, 2), QStringLiteral("/music/Song.avi"));
}

// Untrimmed copies point at their source rows; the source may change or be
// cleared afterwards without the copies noticing.
TEST(ReportListModel, PointingCopiesKeepTheirTexts) {
  ReportListModel source(resultColumns());
  source.addRow({u"1", u"Song.avi", u"/music/Song.avi"});
  source.addRow({u"2", u"歌 ", u"/歌/歌 "});
  // The name is changed before any copy is made, so the copy must take the changed text.
  source.setText(1, 1, u"Changed before.avi");
  ReportListModel matches(resultColumns());
  ReportListModel second(resultColumns());
  RowAppender(matches).addNumberedCopy(source, 1, false);
  RowAppender(matches).addNumberedCopy(source, 2, false);
  // matches row 2 is itself a copy of source row 2, so this copies a copy.
  RowAppender(second).addNumberedCopy(matches, 2, false);  // a copy of a copy
  // Changed after copying: neither matches nor second may see this text.
  source.setText(2, 1, u"Changed after");
  EXPECT_EQ(source.text(2, 1), QStringLiteral("Changed after"));
  EXPECT_EQ(matches.text(1, 0), QStringLiteral("1"));
  EXPECT_EQ(matches.text(1, 1), QStringLiteral("Changed before.avi"));
  EXPECT_EQ(matches.text(1, 2), QStringLiteral("/music/Song.avi"));
  EXPECT_EQ(matches.text(2, 1), QStringLiteral("歌 "));
  // endsWithSpace(row, column) on the path column: row 2's path ends with a space, row 1's does
  // not.
  EXPECT_TRUE(matches.rows().endsWithSpace(2, 2));
  EXPECT_FALSE(matches.rows().endsWithSpace(1, 2));
  RowStore::TextView view;
  // textView fails for a cell whose text came from setText, even through a copy; for row 2 it
  // exposes the stored UTF-16 characters directly.
  EXPECT_FALSE(matches.rows().textView(1, 1, view));  // a changed text
  ASSERT_TRUE(matches.rows().textView(2, 1, view));
  EXPECT_EQ(QString(static_cast<const QChar*>(view.data), view.size), QStringLiteral("歌 "));
  // Clearing the first source must leave the copy of a copy readable.
  source.clear();
  EXPECT_EQ(second.text(1, 0), QStringLiteral("1"));
  EXPECT_EQ(second.text(1, 2), QStringLiteral("/歌/歌 "));
  // Trimmed copies of pointing rows hold their own texts.
  const int row = RowAppender(second).addNumberedCopy(matches, 2, true);
  matches.clear();
  EXPECT_EQ(second.text(row, 1), QStringLiteral("歌"));
  EXPECT_EQ(second.text(row, 2), QStringLiteral("/歌/歌 "));
}

// Many copies in one call give what one copy at a time gives; rows that do
// not exist are left out, and views outside a batch hear of the copies once.
TEST(ReportListModel, ManyCopiesAtOnceEqualOneByOne) {
  ReportListModel source(resultColumns());
  for (int i = 1; i <= 300; ++i)
    source.addRow({QString::number(i), QStringLiteral("song %1.avi").arg(i), QStringLiteral("/m/song %1.avi").arg(i)});
  std::vector<int> rows;
  // 7 and 300 share no factor, so 1 + (i * 7) % 300 visits every source row once per 300 steps,
  // e.g. i = 0 gives 1, i = 1 gives 8, i = 43 gives 2.
  for (int i = 0; i < 5000; ++i) rows.push_back(1 + (i * 7) % 300);
  // Rows 0 and 301 do not exist and are skipped; row 200 ends the list, so the last copy is song
  // 200.
  rows.push_back(0);
  rows.push_back(301);
  rows.push_back(200);
  ReportListModel many(resultColumns());
  ReportListModel single(resultColumns());
  many.addRow({u"1", u"first", u"/first"});
  single.addRow({u"1", u"first", u"/first"});
  QSignalSpy inserted(&many, &QAbstractItemModel::rowsInserted);
  // addNumberedCopies takes a pointer and a count, and must give the same rows as the
  // one-at-a-time loop below, which also skips 0 and 301.
  RowAppender(many).addNumberedCopies(source, rows.data(), rows.size());
  for (int row : rows) RowAppender(single).addNumberedCopy(source, row, false);
  // 1 first row + 5000 + the final row 200 = 5002; the two missing rows add nothing.
  ASSERT_EQ(many.count(), 5002);
  ASSERT_EQ(single.count(), many.count());
  for (int r = 1; r <= many.count(); ++r)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(many.text(r, c), single.text(r, c)) << r << ' ' << c;
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  // One rowsInserted for all 5001 copies, announced as index rows 1 to 5001 after the existing row
  // 0.
  EXPECT_EQ(inserted[0][2].toInt(), 5001);
  source.clear();
  EXPECT_EQ(many.text(5002, 2), QStringLiteral("/m/song 200.avi"));  // the copies outlive the source
}

TEST(ReportListModel, TextViewGivesStoredPlainTexts) {
  ReportListModel model(resultColumns());
  model.addRow({u"1", u"Café", u"/m/Café"});
  model.addRow({u"2", u"歌", u"/m/歌"});
  RowStore::TextView view;
  ASSERT_TRUE(model.rows().textView(1, 1, view));
  // Every character of "Café" fits in one byte, so the view holds Latin-1 bytes read as char; "歌"
  // does not, so its view holds QChar units.
  EXPECT_TRUE(view.latin1);
  EXPECT_EQ(QString::fromLatin1(static_cast<const char*>(view.data), view.size), QStringLiteral("Café"));
  ASSERT_TRUE(model.rows().textView(2, 1, view));
  EXPECT_FALSE(view.latin1);
  EXPECT_EQ(QString(static_cast<const QChar*>(view.data), view.size), QStringLiteral("歌"));
  // The number and path cells are built from the row number and from folder plus name, so no
  // stored text exists to view.
  EXPECT_FALSE(model.rows().textView(1, 0, view));  // derived number
  EXPECT_FALSE(model.rows().textView(1, 2, view));  // derived path
  model.setText(1, 1, u"x");
  // After setText, and for the absent row 3, textView returns false as well.
  EXPECT_FALSE(model.rows().textView(1, 1, view));
  EXPECT_FALSE(model.rows().textView(3, 1, view));
}

TEST(ReportListModel, ManyRowsStaySmall) {
  ReportListModel model(resultColumns());
  model.beginBatch();
  QString name, path;
  for (int i = 1; i <= 100000; ++i) {
    // Names repeat every 977 rows and each folder holds ten rows, so many texts can share storage.
    name = QStringLiteral("Artist %1 - Some Song Title.avi").arg(i % 977);
    path = QStringLiteral("/media/karaoke/Folder %1/").arg(i / 10) + name;
    model.addRow({QString::number(i), name, path});
  }
  model.endBatch();
  // Worked: 54321 / 10 = 5432 gives the folder, 54321 % 977 = 586 gives the artist.
  EXPECT_EQ(model.text(54321, 2), QStringLiteral("/media/karaoke/Folder 5432/Artist 586 - Some Song Title.avi"));
  // Below 100 bytes per row on average, though that path alone is 59 characters, 118 bytes in
  // UTF-16.
  EXPECT_LT(model.rows().storageBytes() / 100000, 100u);
}

}  // namespace
}  // namespace melvora
