/*
 * Shows a list view over a private string-list model: Names holds the raw file names and shows
 * them through displayPath. setPath, refresh and followFolder read the folder's files through the
 * IFolderReader and hand the list to the model; the watcher's changed signal calls followFolder.
 * The quiet_ flag, raised with a scoped rollback around each change made by program code, keeps
 * onSelectionChanged from raising fileClicked. That signal therefore comes from user selection and
 * from setListIndex's own emit.
 */
#include "widgets/filelistbox.h"

#include "common/pathcodec.h"
#include "platform/folderreader.h"
#include "platform/folderwatcher.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace melvora {

class FileListBox::Names final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void set(QStringList names) {
    // A model reset also drops the view's selection.
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
  }
  const QStringList& names() const { return names_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(names_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= names_.size()) return {};
    // Display and tooltip get the readable form; the raw name stays in names_ for fileName and
    // entry.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return displayPath(names_[index.row()]);
    return {};
  }

 private:
  QStringList names_;
};

FileListBox::FileListBox(IFolderReader& folders, IFolderWatching& watching, QWidget* parent)
    : QListView(parent), folders_(folders), names_(new Names(this)), watcher_(watching.newWatcher(this)) {
  setModel(names_);
  connect(watcher_, &FolderWatcher::changed, this, &FileListBox::followFolder);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The selection model exists only once setModel has run.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListBox::onSelectionChanged);
}

FileListBox::~FileListBox() = default;

QString FileListBox::path() const { return path_; }

bool FileListBox::setPath(const QString& path) {
  // Kept even when reading fails, so refresh and followFolder go on reading this folder.
  path_ = cleanFolderPath(path);
  // Watched first, so nothing made between the reading and the watch is missed.
  watcher_->watch(path_);
  std::optional<QStringList> names = folders_.entries(path_, EntryKind::Files);
  showNames(names.value_or(QStringList()));
  return names.has_value();
}

void FileListBox::refresh() { showNames(folders_.entries(path_, EntryKind::Files).value_or(QStringList())); }

void FileListBox::followFolder() {
  QStringList names = folders_.entries(path_, EntryKind::Files).value_or(QStringList());
  // Unchanged names keep the view and selection untouched and raise nothing.
  if (names == names_->names()) return;
  const QString selected = fileName();
  const int scrolled = verticalScrollBar()->value();
  const QScopedValueRollback quiet(quiet_, true);
  names_->set(std::move(names));
  // With "b" selected in a, b, c and "a" removed, the new list is b, c, so at is 0 and
  // selectionMoved(0) follows; a removed selection gives -1 and nothing selected.
  const int at = selected.isEmpty() ? -1 : int(names_->names().indexOf(selected));
  if (at >= 0) selectionModel()->setCurrentIndex(names_->index(at), QItemSelectionModel::ClearAndSelect);
  // Restored after the reset, which moves the view.
  verticalScrollBar()->setValue(scrolled);
  // Raised only when something was selected before.
  if (!selected.isEmpty()) Q_EMIT selectionMoved(at);
}

void FileListBox::showNames(QStringList names) {
  const QScopedValueRollback quiet(quiet_, true);
  names_->set(std::move(names));
  scrollToTop();
}

int FileListBox::listCount() const { return names_->rowCount(); }

int FileListBox::listIndex() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  // Single selection, so at most one row.
  return selected.isEmpty() ? -1 : selected.front().row();
}

bool FileListBox::setListIndex(int index) {
  // Valid positions are -1 to listCount() - 1.
  if (index < -1 || index >= listCount()) return false;
  {
    const QScopedValueRollback quiet(quiet_, true);
    if (index == -1) {
      // Returns inside the quiet scope, so clearing raises no fileClicked.
      selectionModel()->clearSelection();
      return true;
    }
    const QModelIndex at = names_->index(index);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
  }
  // Raised after the rollback, exactly once, even when the entry was already selected.
  Q_EMIT fileClicked();
  return true;
}

QString FileListBox::fileName() const { return entry(listIndex()); }

QString FileListBox::entry(int index) const {
  return index >= 0 && index < listCount() ? names_->names()[index] : QString();
}

// An out-of-range index yields an invalid model index and so an empty rectangle.
QRect FileListBox::entryRect(int index) const { return visualRect(names_->index(index)); }

void FileListBox::onSelectionChanged() {
  // Clearing the selection raises nothing.
  if (!quiet_ && listIndex() >= 0) Q_EMIT fileClicked();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first so the click's selection is in place before the check.
  QListView::mouseDoubleClickEvent(event);
  const QModelIndex hit = indexAt(event->position().toPoint());
  // A double-click on empty space or an unselected row raises nothing.
  if (event->button() == Qt::LeftButton && hit.isValid() && selectionModel()->isSelected(hit))
    Q_EMIT fileDoubleClicked();
}

void FileListBox::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  // The toolkit parks the cursor on the first entry without selecting it,
  // so the first arrow press would skip that entry; with nothing selected
  // the first press selects the first entry instead.
  if (listIndex() < 0 && currentIndex().isValid()) {
    const QScopedValueRollback quiet(quiet_, true);
    // NoUpdate removes the current index without touching the selection.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

}  // namespace melvora
