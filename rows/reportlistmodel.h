// The Qt model of a report-style list (the song list, the search results,
// the matches) over its rows (rows/rowstore.h): columns with header and
// width, the texts as shown, a text colour per cell, and the signals that
// tell views of new, changed and removed rows. Many appends are announced
// once, at the end of a batch (beginBatch/endBatch, or rows/rowappender.h).
//
// Rows are 1-based, columns 0-based; column 0 is the row's own text,
// columns 1.. its sub-items.
#pragma once

#include "rows/rowstore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringView>

#include <initializer_list>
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
  // The rows, for reads that need no model (scans, copies, sizes).
  const RowStore& rows() const { return rows_; }

  // Number of rows (the list's 32-bit row count), announced or not.
  int count() const { return rows_.count(); }
  // Appends a row with the given cell texts (missing cells stay empty);
  // returns its 1-based index.
  int addRow(std::initializer_list<QStringView> cells);
  // Sets one cell of an existing row (row 1-based, column 0-based).
  void setText(int row, int column, QStringView text);
  QString text(int row, int column) const { return rows_.text(row, column); }
  // Removes every row and every colour.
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

 private:
  friend class RowAppender;  // appends to rows_ inside a batch
  // Tells the views of rows appended since they last heard, outside a batch.
  void announceAppended();

  std::vector<Column> columns_;
  RowStore rows_;
  QHash<quint64, QColor> colors_;  // rare: kept aside by cell
  int batchDepth_ = 0;
  int published_ = 0;  // rows the views have been told about
};

}  // namespace melvora
