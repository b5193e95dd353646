/*
 * Configures a QTreeView as a flat, read-only list with whole-row single selection, sets each
 * column's width from the model's twips widths through twips(), and re-emits clicks and
 * double-clicks as the class's own signals.
 */
#include "platform/controls/reportlistview.h"

#include "common/appinfo.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace melvora {

ReportListView::ReportListView(ReportListModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
  setModel(model);
  setRootIsDecorated(false);
  // Uniform rows let the view place a million rows without measuring them.
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setMinimumSectionSize(0);
  const auto& columns = model->columns();
  for (int i = 0; i < int(columns.size()); ++i) setColumnWidth(i, twips(columns[i].widthTwips));
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    // Row 0 is reported as 1; a click on empty space gives an invalid index and no signal.
    if (index.isValid()) Q_EMIT itemClicked(index.row() + 1);
  });
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // Emitted for every double-click, on a row or not.
  Q_EMIT listDoubleClicked();
}

}  // namespace melvora
