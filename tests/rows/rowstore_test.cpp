// The row store on its own: each appended text lands in the kind its
// compaction step names, and comes back exactly; copies re-encode only
// where their own steps say.
#include "rows/rowstore.h"

#include <gtest/gtest.h>

namespace melvora {
namespace {

TEST(RowStore, AppendedTextsTakeTheNamedKinds) {
  struct Case {
    const char16_t* no;
    const char16_t* name;
    const char16_t* path;
    CellKind noKind, nameKind, pathKind;
  };
  const std::vector<Case> cases = {
      {u"1", u"Song.avi", u"/music/Song.avi", CellKind::RowNumber, CellKind::Latin1, CellKind::FolderPlusName},
      {u"02", u"Café", u"/m/Café", CellKind::Latin1, CellKind::Latin1, CellKind::FolderPlusName},
      {u"9", u"歌", u"/歌/歌", CellKind::Latin1, CellKind::Utf16, CellKind::FolderPlusName},
      {u"4", u"", u"", CellKind::RowNumber, CellKind::Empty, CellKind::Empty},
      {u"", u"b", u"ab", CellKind::Empty, CellKind::Latin1, CellKind::Latin1},           // no "/" before the name
      {u"6", u"x", u"/a/y", CellKind::RowNumber, CellKind::Latin1, CellKind::Latin1},    // another name
      {u"7", u"same", u"same", CellKind::RowNumber, CellKind::Latin1, CellKind::Latin1},  // no folder part
  };
  RowStore store(3);
  for (const Case& c : cases) store.append({c.no, c.name, c.path});
  ASSERT_EQ(store.count(), int(cases.size()));
  for (int r = 1; r <= store.count(); ++r) {
    const Case& c = cases[std::size_t(r) - 1];
    SCOPED_TRACE(r);
    EXPECT_EQ(store.kind(r, 0), c.noKind);
    EXPECT_EQ(store.kind(r, 1), c.nameKind);
    EXPECT_EQ(store.kind(r, 2), c.pathKind);
    EXPECT_EQ(store.text(r, 0), QString::fromUtf16(c.no));
    EXPECT_EQ(store.text(r, 1), QString::fromUtf16(c.name));
    EXPECT_EQ(store.text(r, 2), QString::fromUtf16(c.path));
  }
  // A changed text stands for its cell without changing the cell's kind or
  // the path built on it.
  store.setText(1, 1, u"Other.avi");
  EXPECT_EQ(store.kind(1, 1), CellKind::Latin1);
  EXPECT_EQ(store.text(1, 1), QStringLiteral("Other.avi"));
  EXPECT_EQ(store.text(1, 2), QStringLiteral("/music/Song.avi"));
  EXPECT_EQ(store.kind(99, 0), CellKind::Empty);
}

TEST(RowStore, CopiesReEncodeOnlyByTheirSteps) {
  RowStore source(3);
  source.append({u"1", u"Song.avi", u"/music/Song.avi"});
  source.append({u"2", u"Spaced ", u"/music/Spaced "});
  RowStore copies(3);
  // Untrimmed: a pointing row.
  ASSERT_EQ(copies.appendNumberedCopy(source, 2, false), 1);
  EXPECT_EQ(copies.kind(1, 0), CellKind::RowNumber);
  EXPECT_EQ(copies.kind(1, 1), CellKind::SourceRow);
  EXPECT_EQ(copies.kind(1, 2), CellKind::SourceRow);
  EXPECT_EQ(copies.text(1, 2), QStringLiteral("/music/Spaced "));
  // Trimmed: the name becomes plain text without its spaces, the path built
  // on it its full plain text.
  ASSERT_EQ(copies.appendNumberedCopy(source, 2, true), 2);
  EXPECT_EQ(copies.kind(2, 1), CellKind::Latin1);
  EXPECT_EQ(copies.kind(2, 2), CellKind::Latin1);
  EXPECT_EQ(copies.text(2, 1), QStringLiteral("Spaced"));
  EXPECT_EQ(copies.text(2, 2), QStringLiteral("/music/Spaced "));
  // A name without spaces to trim keeps its kind and its shared folder.
  ASSERT_EQ(copies.appendNumberedCopy(source, 1, true), 3);
  EXPECT_EQ(copies.kind(3, 2), CellKind::FolderPlusName);
  EXPECT_EQ(copies.text(3, 0), QStringLiteral("3"));
  EXPECT_EQ(copies.text(3, 2), QStringLiteral("/music/Song.avi"));

  // A row-number cell in a sub-item copies as its source row's number.
  RowStore numbered(3);
  numbered.append({u"1", u"1", u"x"});
  numbered.append({u"2", u"2", u"y"});
  RowStore target(3);
  target.append({u"a", u"b", u"c"});
  ASSERT_EQ(target.appendNumberedCopy(numbered, 2, true), 2);
  EXPECT_EQ(target.kind(2, 1), CellKind::RowNumber);  // "2" in row 2 reads the same
  EXPECT_EQ(target.text(2, 1), QStringLiteral("2"));
  ASSERT_EQ(target.appendNumberedCopy(numbered, 1, true), 3);
  EXPECT_EQ(target.kind(3, 1), CellKind::Latin1);  // "1" in row 3 does not
  EXPECT_EQ(target.text(3, 1), QStringLiteral("1"));
}

}  // namespace
}  // namespace melvora
