/*
 * Lists one folder's files for single selection and turns selection changes into fileClicked.
 * While quiet_ is raised, around refills and selections made from code, onSelectionChanged stays
 * silent; setListIndex then emits fileClicked once itself.
 */
#include "platform/controls/filelistbox.h"

#include "platform/controls/folderentries.h"

#include <QDir>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace melvora {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::onSelectionChanged);
  setPath(QDir::currentPath());
}

QString FileListBox::path() const { return path_; }

bool FileListBox::setPath(const QString& path) {
  QString clean = QDir::cleanPath(path);
  if (clean.isEmpty()) clean = QStringLiteral("/");
  // The path is kept even when the folder cannot be read, leaving an empty list; only the return
  // value tells the caller.
  path_ = clean;
  std::optional<QStringList> names = readEntries(path_, EntryKind::Files);
  showNames(names.value_or(QStringList()));
  return names.has_value();
}

void FileListBox::refresh() { showNames(readEntries(path_, EntryKind::Files).value_or(QStringList())); }

void FileListBox::showNames(QStringList names) {
  // clear() and addItems() change the selection; the rollback keeps them from raising fileClicked
  // and restores the earlier flag on exit.
  const QScopedValueRollback quiet(quiet_, true);
  clear();
  addItems(names);
}

int FileListBox::listCount() const { return count(); }

int FileListBox::listIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

bool FileListBox::setListIndex(int index) {
  if (index < -1 || index >= count()) return false;
  {
    const QScopedValueRollback quiet(quiet_, true);
    // Clearing with -1 raises no fileClicked.
    if (index == -1) {
      clearSelection();
      return true;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
  // The quiet scope has closed here, so this emit is the only fileClicked of the call.
  scrollToItem(item(index));
  Q_EMIT fileClicked();
  return true;
}

QString FileListBox::fileName() const { return entry(listIndex()); }

QString FileListBox::entry(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr ? it->text() : QString();
}

void FileListBox::onSelectionChanged() {
  if (!quiet_ && listIndex() >= 0) Q_EMIT fileClicked();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first; a double-click on blank space, or with another button, raises
  // nothing.
  QListWidget::mouseDoubleClickEvent(event);
  const QListWidgetItem* hit = itemAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && hit != nullptr && hit->isSelected()) Q_EMIT fileDoubleClicked();
}

}  // namespace melvora
