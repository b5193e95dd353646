// A report-style list view over a ReportListModel: header texts, column
// widths in twips, item-click with the clicked row's 1-based index, and
// double-click (also on an empty part of the list).
#pragma once

#include "platform/controls/reportlistmodel.h"

#include <QTreeView>

namespace melvora {

class ReportListView : public QTreeView {
  Q_OBJECT

 public:
  explicit ReportListView(ReportListModel* model, QWidget* parent = nullptr);

  ReportListModel& list() const { return *model_; }

 Q_SIGNALS:
  void itemClicked(int row);  // 1-based
  void listDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ReportListModel* model_;
};

}  // namespace melvora
