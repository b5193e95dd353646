/*
 * Sets up a QTreeView as a flat, read-only list that selects whole single rows, with design widths
 * turned from twips into pixels. Clicks, key moves of the current row and Enter all raise
 * itemClicked with a 1-based row; a double-click and Enter raise listDoubleClicked.
 * fitNumberColumn sizes the first column again after inserted rows, a model reset or a change of
 * font or style, and never below its design width.
 */
#include "widgets/reportlistview.h"

#include "widgets/placement.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace melvora {

namespace {

// Widths are taken in column order for the delegating constructor.
std::vector<int> widthsOf(const ReportListModel& model) {
  std::vector<int> widths;
  for (const ReportListModel::Column& column : model.columns()) widths.push_back(column.widthTwips);
  return widths;
}

}  // namespace

ReportListView::ReportListView(ReportListModel* model, QWidget* parent)
    : ReportListView(model, widthsOf(*model), parent) {}

ReportListView::ReportListView(QAbstractItemModel* model, const std::vector<int>& widthsTwips, QWidget* parent)
    : QTreeView(parent) {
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
  // A minimum of zero lets a column given width 0 shrink to nothing.
  header()->setMinimumSectionSize(0);
  // twips truncates: 1000 twips becomes 66 px.
  for (int i = 0; i < int(widthsTwips.size()); ++i) setColumnWidth(i, twips(widthsTwips[std::size_t(i)]));
  // This width is the floor fitNumberColumn keeps; with no widths it stays 0.
  if (!widthsTwips.empty()) numberColumnDesignWidth_ = twips(widthsTwips.front());
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    // A click on empty space gives an invalid index and no signal.
    if (index.isValid()) Q_EMIT itemClicked(index.row() + 1);
  });
  connect(model, &QAbstractItemModel::rowsInserted, this, &ReportListView::fitNumberColumn);
  connect(model, &QAbstractItemModel::modelReset, this, &ReportListView::fitNumberColumn);
}

void ReportListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Rows are chosen whole, so only the vertical move is wanted; the view
  // would otherwise bring the clicked cell's column to the left edge.
  QScrollBar* bar = horizontalScrollBar();
  const int sideways = bar->value();
  QTreeView::scrollTo(index, hint);
  bar->setValue(sideways);
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  Q_EMIT listDoubleClicked();
}

void ReportListView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad bit is masked out so keypad Enter counts, while Shift, Ctrl or Alt with Enter go to
  // the base handling.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
    // As a double-click, which always follows the click on its row.
    Q_EMIT itemClicked(currentIndex().row() + 1);
    Q_EMIT listDoubleClicked();
    event->accept();
    return;
  }
  // Held as persistent so it stays tied to its row if the model changes during the base handling.
  const QPersistentModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  const QModelIndex now = currentIndex();
  // Only a change of row is reported: Left or Right within the same row raise nothing.
  if (now.isValid() && (!before.isValid() || before.row() != now.row())) Q_EMIT itemClicked(now.row() + 1);
}

bool ReportListView::event(QEvent* event) {
  // The base runs first so that the new font or style is in effect when the column is measured.
  const bool handled = QTreeView::event(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitNumberColumn();
  return handled;
}

void ReportListView::fitNumberColumn() {
  if (model()->columnCount() == 0) return;
  int wanted = numberColumnDesignWidth_;
  // Rows are numbered in order, so the last row holds the longest number.
  if (const int rows = model()->rowCount(); rows > 0) {
    const QModelIndex last = model()->index(rows - 1, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // If the design width is 40 px and the last number needs 45 px, the column becomes 45; once
    // the rows are cleared it falls back to 40.
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(last))
      wanted = std::max(wanted, delegate->sizeHint(option, last).width());
  }
  // Set only on a change, so an unchanged width causes no new layout.
  if (columnWidth(0) != wanted) setColumnWidth(0, wanted);
}

}  // namespace melvora
