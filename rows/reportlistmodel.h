// The rows of a report-style list (the song list, the search results, the
// matches): columns with header and width, rows of a text and sub-items,
// 1-based row indexes, a text colour per cell. Rows are only appended or
// all removed, which lets them be stored compactly: a million rows must
// stay responsive and small.
//
// Column 0 is the row's own text, columns 1.. its sub-items.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace melvora {

class ReportListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    QString header;
    int widthTwips = 0;  // 0 hides the column but keeps its texts
  };

  explicit ReportListModel(std::vector<Column> columns, QObject* parent = nullptr);
  ~ReportListModel() override;

  const std::vector<Column>& columns() const { return columns_; }

  // Number of rows (the list's 32-bit row count).
  int count() const;
  // Appends a row with the given cell texts (missing cells stay empty);
  // returns its 1-based index.
  int addRow(std::initializer_list<QStringView> cells);
  // Sets one cell of an existing row (row 1-based, column 0-based).
  void setText(int row, int column, QStringView text);
  QString text(int row, int column) const;
  // Removes every row.
  void clear();

  // Text colour of one cell; invalid means the list's normal colour.
  void setCellColor(int row, int column, const QColor& color);
  QColor cellColor(int row, int column) const;

  // Batch appends: views are told once, at the end.
  void beginBatch();
  void endBatch();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Bytes held by the rows (for the memory benchmark).
  std::size_t storageBytes() const;

  // Zero-copy read of a stored cell for scans over many rows (the result
  // filter): either 8-bit Latin-1 or UTF-16 code units. False when the cell
  // is not stored as plain text (a derived or changed cell); use text().
  struct TextView {
    const void* data = nullptr;
    qsizetype size = 0;
    bool latin1 = true;
  };
  bool textView(int row, int column, TextView& view) const;

  // Changes whenever stored texts change other than by appending rows
  // (clear, setText), so a reader may keep what it derived from earlier rows.
  quint64 contentGeneration() const;

  // Appends a row numbered with its own 1-based index in column 0 and the
  // texts of `from`'s row `fromRow` in the other columns, optionally with
  // the name (column 1) without trailing spaces (a path never loses its);
  // cheaper than text() + addRow() on large lists. Without trimming the new
  // row only points at the source row (whose texts stay readable here even
  // after `from` is cleared or changed).
  int addNumberedCopy(const ReportListModel& from, int fromRow, bool trimName);
  // Untrimmed numbered copies of many rows of `from` (1-based), in order:
  // the match list of a filter run, built in one pass.
  void addNumberedCopies(const ReportListModel& from, const int* fromRows, std::size_t count);

  // Rows of a file search, without building their texts: column 0 the
  // row's own number, column 1 a name, column 2 a folder path (ending "/")
  // followed by that name. addFolder registers a folder path once and gives
  // its id, valid until clear(); addFileRow returns the new row's index
  // (0 for an unknown folder id).
  quint32 addFolder(QStringView folderPath);
  int addFileRow(quint32 folder, QLatin1StringView name);
  int addFileRow(quint32 folder, QStringView name);

  // Whether a cell's text ends with a space, without building the text.
  bool endsWithSpace(int row, int column) const;

 private:
  struct Storage;
  void appendRowData(const std::string& blob);
  std::vector<Column> columns_;
  std::shared_ptr<Storage> storage_;  // shared with lists that point at its rows
  int batchDepth_ = 0;
  int published_ = 0;  // rows the views have been told about
};

}  // namespace melvora
