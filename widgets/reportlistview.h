// A report-style list view over a table model (the report lists' own
// ReportListModel, or another such as the song list's): header texts from
// the model, column widths in twips, item-click with the clicked row's 1-based index, and
// double-click (also on an empty part of the list).
//
// The keyboard chooses rows as the mouse does: a move of the current row by
// a key (arrows, Home, End, Page Up/Down, typing) raises the item-click for
// the new row, and Enter on a row raises its item-click and the double-click.
// Choosing a row never scrolls the list sideways, so the first columns stay
// in view. The first column holds the rows' numbers: it keeps its design
// width as its least and grows to show its widest number whole.
#pragma once

#include "rows/reportlistmodel.h"

#include <QTreeView>

#include <vector>

namespace melvora {

class ReportListView : public QTreeView {
  Q_OBJECT

 public:
  // Column widths from the list's own columns.
  explicit ReportListView(ReportListModel* model, QWidget* parent = nullptr);
  // Any flat table model, its columns `widthsTwips` wide (0 hides one).
  ReportListView(QAbstractItemModel* model, const std::vector<int>& widthsTwips, QWidget* parent = nullptr);

  // The report list shown; null when the view shows another model.
  ReportListModel* reportList() const { return qobject_cast<ReportListModel*>(model()); }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 Q_SIGNALS:
  void itemClicked(int row);  // 1-based
  void listDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void fitNumberColumn();

  int numberColumnDesignWidth_ = 0;
};

}  // namespace melvora
