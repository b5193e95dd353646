// The rows of a report-style list, stored compactly: a million rows of a
// file search must stay small. No Qt model and no widgets; the model in
// rows/reportlistmodel.h shows a store, searches append to it through
// rows/rowappender.h, and a scan (the result filter) reads it as a const
// RowStore.
//
// Rows are only appended or all removed. Rows are 1-based, columns
// 0-based; column 0 is the row's own text, columns 1.. its sub-items.
// Every text comes back exactly as it was given, whichever kind holds it.
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <initializer_list>
#include <memory>

namespace melvora {

// How one stored cell holds its text. Every row holds a cell for each of
// its columns.
enum class CellKind : unsigned {
  Empty = 0,           // the empty text; nothing else stored
  Latin1 = 1,          // a length and that many Latin-1 bytes
  Utf16 = 2,           // a length and that many UTF-16 code units (2-byte aligned)
  RowNumber = 3,       // the decimal text of the row's own 1-based index; nothing stored
  FolderPlusName = 4,  // a folder id and an earlier column of the same row: the
                       // folder's text (ending "/") followed by that column's text
  SourceRow = 5,       // in column 1 only: columns 1.. are those of a row of another
                       // store, which this store keeps alive and which never
                       // changes those rows for it
};

// A cell changed after its row was appended (setText) is kept aside and
// stands for the stored cell; a change never moves a derived text, so a
// path built on a name keeps the name it was built on.
//
// Appending texts stores each in the smallest kind that gives it back, in
// these steps, each a named function in rowstore.cpp:
//  - isOwnRowNumber:   a text equal to the row's own number -> RowNumber
//  - sharedFolderName: a text that is a folder (ending "/") followed by an
//                      earlier non-empty column (from column 1) -> FolderPlusName
//  - putPlainText:     anything else -> Empty, Latin1 or Utf16
// Copying a row to another store (appendNumberedCopy) re-encodes only in
// these named steps:
//  - putCopiedRowNumber: a RowNumber cell gets its source row's number as
//                        text unless that text is the copy's own number
//  - a trimmed name (trimName) is stored as plain text without trailing
//    spaces, and a FolderPlusName path built on it as its full plain text
//    (putExpandedPath), so the path keeps its spaces.
class RowStore {
 public:
  explicit RowStore(int columnCount);
  ~RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  int columnCount() const { return columnCount_; }
  // Number of rows (a 32-bit count: appends stop at INT_MAX rows).
  int count() const;

  // Appends a row with the given cell texts (missing cells stay empty,
  // extra ones are ignored); returns its 1-based index, 0 when full.
  int append(std::initializer_list<QStringView> cells);
  // Changes one cell of an existing row; out of range is ignored.
  void setText(int row, int column, QStringView text);
  QString text(int row, int column) const;
  // Removes every row and every folder.
  void clear();

  // The kind holding a row's own cell (a changed text keeps the kind it
  // replaces); Empty out of range.
  CellKind kind(int row, int column) const;

  // Changes whenever stored texts change other than by appending rows
  // (clear, setText), so a reader may keep what it derived from earlier rows.
  quint64 contentGeneration() const;
  // Bytes held by the rows (for the memory benchmark).
  std::size_t storageBytes() const;

  // Rows of a file search, without building their texts: column 0 the
  // row's own number, column 1 a name, column 2 a folder path (ending "/")
  // followed by that name. addFolder registers a folder path once and gives
  // its id, valid until clear(); appendFileRow returns the new row's index
  // (0 for an unknown folder id).
  quint32 addFolder(QStringView folderPath);
  int appendFileRow(quint32 folder, QLatin1StringView name);
  int appendFileRow(quint32 folder, QStringView name);

  // Appends a row numbered with its own 1-based index in column 0 and the
  // texts of `from`'s row `fromRow` in the other columns, optionally with
  // the name (column 1) without trailing spaces (a path never loses its);
  // returns its index, 0 for a row `from` does not have. Without trimming,
  // between stores of the same shape, the new row is a SourceRow pointing
  // at the source row (whose texts stay readable here even after `from` is
  // cleared or changed).
  int appendNumberedCopy(const RowStore& from, int fromRow, bool trimName);
  // Untrimmed numbered copies of many rows of `from` (1-based), in order:
  // the match list of a filter run, built in one pass. Rows `from` does
  // not have are left out.
  void appendNumberedCopies(const RowStore& from, const int* fromRows, std::size_t count);

  // Reads for scans over many rows, without building texts.
  //
  // Zero-copy read of a plain stored cell (Empty, Latin1 or Utf16, also
  // through a SourceRow): either 8-bit Latin-1 or UTF-16 code units. False
  // for a derived or changed cell; use text() for those.
  struct TextView {
    const void* data = nullptr;
    qsizetype size = 0;
    bool latin1 = true;
  };
  bool textView(int row, int column, TextView& view) const;
  // Whether a cell's text ends with a space.
  bool endsWithSpace(int row, int column) const;

 private:
  struct Storage;
  bool inRange(int row, int column) const;
  bool sameShapeAs(const RowStore& from) const;
  int columnCount_;
  std::shared_ptr<Storage> storage_;  // shared with stores that point at its rows
};

}  // namespace melvora
